/*
 * Narrows a begin and end index from both sides past blanks, then copies what lies between.
 */
#include "platform/core/Blanks.h"

bool Blanks::isBlank(QChar character)
{
    return character == QLatin1Char('\t') || character.category() == QChar::Separator_Space;
}

QString Blanks::trimmed(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Text made of blanks alone is used up here, so the second loop does nothing and the result is
    // empty.
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}
