#pragma once

// The crash record file, written by FatalSignalCapture and read back by CrashRecord.
//
// A header of "key value" lines written at start-up, then, only after a fatal signal, the crash
// lines written by the signal handler:
//
//   tavro-crash-record 1
//   build <build number>
//   version <version>
//   os <operating-system name>
//   model <hardware model>
//   signal <number>
//   code <si_code>
//   address 0x<fault address>
//   time <seconds>.<nanoseconds, 9 digits>
//   pc 0x<interrupted program counter>
//   frame 0x<return address>          (callers, innermost first; at most 128)
//   maps <byte count>\n<bytes of /proc/self/maps>\n
//   attachment <byte count>\n<bytes of the attached file>\n
//   end
//
// Numbers are written by hand in the handler (no formatting library may run there).
namespace CrashRecordFormat {

inline constexpr char magic[] = "tavro-crash-record 1";
inline constexpr char build[] = "build";
inline constexpr char version[] = "version";
inline constexpr char os[] = "os";
inline constexpr char model[] = "model";
inline constexpr char signal[] = "signal";
inline constexpr char code[] = "code";
inline constexpr char address[] = "address";
inline constexpr char time[] = "time";
inline constexpr char pc[] = "pc";
inline constexpr char frame[] = "frame";
inline constexpr char maps[] = "maps";
inline constexpr char attachment[] = "attachment";
inline constexpr char end[] = "end";

inline constexpr char fileSuffix[] = ".record";

inline constexpr int maxFrames = 128;
inline constexpr long maxMapsBytes = 1024 * 1024;
inline constexpr long maxAttachmentBytes = 64 * 1024;

// Reading is bounded whatever a damaged or foreign file holds: frame lines beyond maxReadFrames
// are ignored (the writer keeps maxFrames), and no more than maxRecordBytes are read, room for
// 64 KiB of lines beside the largest maps and attachment sections the writer keeps.
inline constexpr int maxReadFrames = 256;
inline constexpr long maxLineBytes = 64 * 1024;
inline constexpr long maxRecordBytes = maxLineBytes + maxMapsBytes + maxAttachmentBytes;

} // namespace CrashRecordFormat
