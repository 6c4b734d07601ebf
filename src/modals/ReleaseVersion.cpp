/*
 * Orders version strings by splitting them at the dots and comparing the parts pairwise until two
 * differ. Each pair is walked in step, with digit runs taken as whole numbers without converting
 * them, so their length cannot overflow an integer.
 */
#include "modals/ReleaseVersion.h"

#include <QStringList>

namespace {

qsizetype digitRunEnd(const QString& text, qsizetype from)
{
    while (from < text.size() && text[from].isDigit())
        ++from;
    return from;
}

// Digit runs by numeric value (any length: leading zeros dropped, then longer is larger),
// everything else by character value; a prefix orders first.
int compareNumeric(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype endA = digitRunEnd(a, i);
            const qsizetype endB = digitRunEnd(b, j);
            // Stops before the last digit, so "000" is reduced to "0" and not to an empty run.
            while (i + 1 < endA && a[i] == u'0')
                ++i;
            while (j + 1 < endB && b[j] == u'0')
                ++j;
            const qsizetype lengthA = endA - i;
            const qsizetype lengthB = endB - j;
            // With leading zeros gone, the longer run is the larger number: "10" beats "9" by
            // length 2 against 1. Equal lengths can then be compared as text.
            if (lengthA != lengthB)
                return lengthA < lengthB ? -1 : 1;
            if (const int order = QStringView(a).mid(i, lengthA).compare(QStringView(b).mid(j, lengthB)); order != 0)
                return order < 0 ? -1 : 1;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j])
            return a[i].unicode() < b[j].unicode() ? -1 : 1;
        ++i;
        ++j;
    }
    // One string ran out with all before it equal, so the one with text left is later: "1b" comes
    // after "1".
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

} // namespace

namespace ReleaseVersion {

int compare(const QString& a, const QString& b)
{
    const QStringList partsA = a.split(u'.');
    const QStringList partsB = b.split(u'.');
    const QString zero = QStringLiteral("0");
    for (qsizetype index = 0; index < std::max(partsA.size(), partsB.size()); ++index) {
        const QString& partA = index < partsA.size() ? partsA[index] : zero;
        const QString& partB = index < partsB.size() ? partsB[index] : zero;
        if (const int order = compareNumeric(partA, partB); order != 0)
            return order;
    }
    return 0;
}

} // namespace ReleaseVersion
