#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A 3D colour table over gamma-encoded RGB (0…1): size³ nodes of three floats (red, green, blue),
// red varying fastest, then green, then blue, the order of a ".cube" file.
struct ColorCube {
    int size = 0;
    std::vector<float> rgb;
    // The nodes as the vector kernel reads them, made once by ColorCubePass::prepare after the last
    // change to `rgb`; empty: the pass packs them again for each frame.
    std::vector<uint32_t> packed{};
};

// Asked on the drawing thread once per frame for the table to grade that frame with; null grades
// nothing. It must be cheap and thread-safe: it runs while a frame waits.
using ColorCubeSource = std::function<std::shared_ptr<const ColorCube>()>;
