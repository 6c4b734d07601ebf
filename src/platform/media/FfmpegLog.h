#pragma once

// FFmpeg's own messages ("[swscaler @ 0x…] …") go to the media log category instead of straight to
// stderr, as "[swscaler] …" (the context's class name, or "ffmpeg" without a context): errors and
// warnings as warnings, everything else (information included) as debug. A warning that comes again
// within a minute of being said (a damaged file's, at every pass of its loop) is held back and said
// again after that minute with the number of times it came. FFmpeg's level (av_log_set_level) still
// decides what is sent at all. A message may arrive in pieces; each context's pieces become one line.
// At exit FFmpeg's own printer takes the log back before the state behind it goes.
namespace FfmpegLog {

// Takes FFmpeg's log over. Idempotent and thread-safe. libmpv takes it over while its first
// instance lives and gives it back to stderr when that instance ends: call it again after both.
void install();

} // namespace FfmpegLog
