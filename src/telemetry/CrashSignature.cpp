#include "telemetry/CrashSignature.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace {

// Spaces (every Unicode space separator) and tabs; line breaks stay.
bool isBlank(QChar character)
{
    return character == QLatin1Char('\t') || character.category() == QChar::Separator_Space;
}

QString trimmedBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString CrashSignature::normalised(const QString& frame)
{
    static const QRegularExpression hexLiteral(QStringLiteral("0x[0-9a-fA-F]+"));
    QString text = frame;
    text.replace(hexLiteral, QStringLiteral("0x"));
    return trimmedBlanks(text);
}

QString CrashSignature::make(const QString& exceptionType, const QStringList& frames, int topN)
{
    QStringList lines{exceptionType};
    for (const QString& frame : frames.mid(0, qMax(topN, 0)))
        lines.append(normalised(frame));
    const QByteArray digest = QCryptographicHash::hash(lines.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}
