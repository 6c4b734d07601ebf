/*
 * Holds a finished colour table and turns it into cube text, which writeCube() saves, reporting a
 * write error as false instead of throwing.
 */
#include "editor/LookFilter.h"

#include "platform/core/AtomicFile.h"

LookFilter::LookFilter(int dimension, std::vector<float> table)
    : m_dimension(dimension)
    , m_table(std::move(table))
{
}

QByteArray LookFilter::cubeText() const
{
    QByteArray text;
    // Only a starting capacity: the buffer grows when needed, since "0.5000000" with its separator
    // already takes ten characters.
    text.reserve(qsizetype(m_table.size()) * 9 + 32);
    text += "LUT_3D_SIZE " + QByteArray::number(m_dimension) + '\n';
    // QByteArray::number ignores the locale, so the decimal point is always '.'.
    for (std::size_t i = 0; i + 2 < m_table.size(); i += 3) {
        text += QByteArray::number(m_table[i], 'f', 7) + ' ' + QByteArray::number(m_table[i + 1], 'f', 7) + ' '
            + QByteArray::number(m_table[i + 2], 'f', 7) + '\n';
    }
    return text;
}

bool LookFilter::writeCube(const QString& path, QString* error) const
{
    try {
        AtomicFile::write(path, cubeText());
        return true;
    } catch (const AtomicFile::WriteError& failure) {
        if (error)
            *error = failure.cause();
        return false;
    }
}
