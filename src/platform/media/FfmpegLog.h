#pragma once

// FFmpeg's own messages ("[swscaler @ 0x…] …") go to the media log category instead of straight to
// stderr, as "[swscaler] …" (the context's class name, or "ffmpeg" without a context): errors and
// warnings as warnings, information as info, the rest as debug. FFmpeg's level (av_log_set_level)
// still decides what is sent at all. A message may arrive in pieces; each context's pieces become
// one line.
namespace FfmpegLog {

// Takes FFmpeg's log over. Idempotent and thread-safe. libmpv takes it over while its first
// instance lives and gives it back to stderr when that instance ends: call it again after both.
void install();

} // namespace FfmpegLog
