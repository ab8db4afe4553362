/*
 * Draws and redraws one status line on standard error during a long headless run. start_progress
 * arms the file's shared state only for long runs on a terminal. report_progress then redraws at
 * most every quarter second, building the line through progress_text. end_progress, which also
 * runs at exit, clears the line and disarms the rest.
 */
#include "headless_progress.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "program_messages.h"
#include "status_line.h"
#include "video_recorder.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRedrawInterval = std::chrono::milliseconds(250);

bool showing = false;
std::int64_t total_frames = 0;
Clock::time_point started;
Clock::time_point last_shown;

// Rounds up to whole seconds and keeps the two largest units: 3725.4 becomes 3726, which is 3726 /
// 3600 = 1 h and 3726 / 60 % 60 = 2 min, so "1 h 2 min".
std::string time_left(double seconds) {
  const auto whole = static_cast<long long>(std::ceil(seconds));
  char text[48];
  if (whole < 60) {
    std::snprintf(text, sizeof text, "%lld s", whole);
  } else if (whole < 3600) {
    std::snprintf(text, sizeof text, "%lld min %lld s", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld h %lld min", whole / 3600, whole / 60 % 60);
  }
  return text;
}

void show(std::int64_t done) {
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  const std::optional<std::int64_t> in_video =
      video_recording() ? std::optional(video_frames_encoded()) : std::nullopt;
  show_status_line(stderr, progress_text(done, total_frames, seconds, in_video));
}

}  // namespace

std::string progress_text(std::int64_t done, std::int64_t total, double seconds,
                          std::optional<std::int64_t> in_video) {
  char text[160];
  int length = std::snprintf(text, sizeof text, "%s: frame %lld of %lld", kProgramName.data(),
                             static_cast<long long>(done), static_cast<long long>(total));
  if (done > 0 && seconds > 0) {
    const double rate = static_cast<double>(done) / seconds;
    // Below 10 frames a second the rate keeps one decimal. The time left divides the frames still
    // to run by that rate: 100 of 400 frames in 40 s gives 2.5 frames/s, and 300 / 2.5 = 120 gives
    // "2 min 0 s".
    std::snprintf(text + length, sizeof text - length, ", %.*f frames/s, %s left",
                  rate < 10 ? 1 : 0, rate,
                  time_left(static_cast<double>(total - done) / rate).c_str());
    length = static_cast<int>(std::strlen(text));
  }
  if (in_video) {
    std::snprintf(text + length, sizeof text - length, ", %lld in the video",
                  static_cast<long long>(*in_video));
  }
  return text;
}

void start_progress(std::int64_t total) {
  if (total <= kFramesBeforeProgress || !::isatty(STDERR_FILENO)) return;
  // The static makes end_progress register as an exit routine only once, however many runs start.
  static const bool cleared_at_exit = std::atexit(end_progress) == 0;
  (void)cleared_at_exit;
  showing = true;
  total_frames = total;
  started = last_shown = Clock::now();
  show(0);
}

void report_progress(std::int64_t done) {
  if (!showing) return;
  const Clock::time_point now = Clock::now();
  if (now - last_shown < kRedrawInterval) return;
  last_shown = now;
  show(done);
}

void end_progress() {
  if (!showing) return;
  showing = false;
  clear_status_line();
}
