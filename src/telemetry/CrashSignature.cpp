/*
 * Reduces a crash to a digest that stays the same when only hexadecimal addresses differ, since
 * make() passes each frame through normalised() before hashing.
 */
#include "telemetry/CrashSignature.h"

#include "platform/core/Blanks.h"

#include <QCryptographicHash>
#include <QRegularExpression>

QString CrashSignature::normalised(const QString& frame)
{
    static const QRegularExpression hexLiteral(QStringLiteral("0x[0-9a-fA-F]+"));
    QString text = frame;
    text.replace(hexLiteral, QStringLiteral("0x"));
    return Blanks::trimmed(text);
}

QString CrashSignature::make(const QString& exceptionType, const QStringList& frames, int topN)
{
    QStringList lines{exceptionType};
    // Without the clamp, a topN of -1 would make mid() return every frame.
    for (const QString& frame : frames.mid(0, qMax(topN, 0)))
        lines.append(normalised(frame));
    const QByteArray digest = QCryptographicHash::hash(lines.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}
