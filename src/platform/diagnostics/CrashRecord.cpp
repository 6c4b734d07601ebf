/*
 * Turns the bytes of a crash record back into a CrashRecord in one forward pass. The line reader
 * and the section branch share one cursor into the bytes, so text lines and counted blocks of raw
 * bytes can follow each other. Unknown keys, the closing end line among them, are skipped, and a
 * result comes back only if both a signal and a time were parsed.
 */
#include "platform/diagnostics/CrashRecord.h"

#include "platform/diagnostics/CrashRecordFormat.h"

namespace {

quint64 hexValue(const QByteArray& text)
{
    bool ok = false;
    // The 0x prefix is required: "0x1f" gives 31, while "1f", an empty text or a value beyond 64
    // bits gives 0.
    const quint64 value = text.startsWith("0x") ? text.mid(2).toULongLong(&ok, 16) : 0;
    return ok ? value : 0;
}

} // namespace

std::optional<CrashRecord> CrashRecord::parse(const QByteArray& bytes)
{
    qsizetype position = 0;
    const auto nextLine = [&]() {
        qsizetype end = bytes.indexOf('\n', position);
        if (end < 0)
            end = bytes.size();
        const QByteArray line = bytes.mid(position, end - position);
        position = end + 1;
        return line;
    };
    if (nextLine() != CrashRecordFormat::magic)
        return std::nullopt;

    CrashRecord record;
    bool hasSignal = false;
    bool hasTime = false;
    while (position < bytes.size()) {
        const QByteArray line = nextLine();
        const qsizetype space = line.indexOf(' ');
        const QByteArray key = space < 0 ? line : line.left(space);
        const QByteArray value = space < 0 ? QByteArray() : line.mid(space + 1);
        if (key == CrashRecordFormat::maps || key == CrashRecordFormat::attachment) {
            // The count comes from the file, so it is clamped to what is left: with 100 bytes
            // remaining, "maps 500" takes 100, and a negative or unreadable count takes 0.
            const qsizetype size = qBound<qsizetype>(0, value.toLongLong(), bytes.size() - position);
            const qsizetype limit = key == CrashRecordFormat::maps ? CrashRecordFormat::maxMapsBytes
                                                                   : CrashRecordFormat::maxAttachmentBytes;
            const QByteArray content = bytes.mid(position, qMin(size, limit));
            // Skips the whole stated section even when the kept content was cut to the limit;
            // otherwise the rest would be parsed as key lines.
            position += size + 1; // the content, then its line break
            if (key == CrashRecordFormat::maps)
                record.maps = content;
            else
                record.attachment = content;
        } else if (key == CrashRecordFormat::build) {
            record.build = QString::fromUtf8(value);
        } else if (key == CrashRecordFormat::version) {
            record.version = QString::fromUtf8(value);
        } else if (key == CrashRecordFormat::os) {
            record.os = QString::fromUtf8(value);
        } else if (key == CrashRecordFormat::model) {
            record.model = QString::fromUtf8(value);
        } else if (key == CrashRecordFormat::signal) {
            record.signal = value.toInt(&hasSignal);
        } else if (key == CrashRecordFormat::code) {
            record.code = value.toInt();
        } else if (key == CrashRecordFormat::address) {
            record.faultAddress = hexValue(value);
        } else if (key == CrashRecordFormat::time) {
            record.time = value.toDouble(&hasTime);
        } else if (key == CrashRecordFormat::pc) {
            record.pc = hexValue(value);
        } else if (key == CrashRecordFormat::frame) {
            if (record.callers.size() < CrashRecordFormat::maxReadFrames)
                record.callers.append(hexValue(value));
        }
    }
    if (!hasSignal || !hasTime)
        return std::nullopt;
    return record;
}
