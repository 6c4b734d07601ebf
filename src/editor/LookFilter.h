#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// A look at a strength as a 3D table on gamma-encoded R′G′B′ (0…1): `dimension`³ nodes of three
// floats (red, green, blue), red varying fastest, then green, then blue. Video frames carry coded
// values while the look is defined in linear light, so every node holds
// encode(look(decode(node))) with the sRGB transfer curve.
class LookFilter
{
public:
    LookFilter(int dimension, std::vector<float> table);

    int dimension() const { return m_dimension; }
    // 3 × dimension³ floats.
    const std::vector<float>& table() const { return m_table; }

    // The table as the text of a ".cube" file (LUT_3D_SIZE, red fastest), as FFmpeg's lut3d reads it.
    QByteArray cubeText() const;
    // Writes cubeText() to the path atomically; false (with the reason in `error`) when it cannot.
    bool writeCube(const QString& path, QString* error = nullptr) const;

private:
    int m_dimension;
    std::vector<float> m_table;
};
