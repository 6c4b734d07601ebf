#pragma once

#include "editor/RenderError.h"
#include "support/AwaitTask.h"

#include <QString>

#include <algorithm>
#include <cmath>

// What the renderer tests share.
namespace RenderChecks {

// Runs a render to its end: an empty string on success, else the error's text (and its case).
template<typename ErrorType>
QString failureOf(QCoro::Task<void> task, RenderError::Kind* kind = nullptr)
{
    try {
        awaitTask(std::move(task));
    } catch (const ErrorType& error) {
        if (kind)
            *kind = error.kind();
        return error.message();
    }
    return {};
}

// The sRGB transfer curve, written out independently of the code under test.
inline double srgbDecode(double coded)
{
    coded = std::clamp(coded, 0.0, 1.0);
    return coded <= 0.04045 ? coded / 12.92 : std::pow((coded + 0.055) / 1.055, 2.4);
}

inline double srgbEncode(double linear)
{
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

} // namespace RenderChecks
