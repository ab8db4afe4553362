/*
 * Wraps the recording and video starters, which print any refusal on a stream, by capturing that
 * output as text; each start first checks the path against the session's other files. A nullopt
 * result means the action succeeded.
 */
#include "panel_actions.h"

#include <cstdio>

#include "captured_message.h"
#include "session_files.h"
#include "session_recorder.h"
#include "video_recorder.h"

namespace {

// Frames a second of a video started in the panel, as --video-fps's default.
constexpr int kPanelVideoRate = 30;

}  // namespace

std::optional<std::string> start_recording_from_panel(const std::string& path, bool overwrite) {
  if (const auto clash = clash_with_session_files(path)) return "recording " + path + ": " + *clash;
  bool started = false;
  // The output is captured even when the start succeeds, but it is returned only when the start
  // fails.
  const std::string refusal = captured_message([&](std::FILE* err) {
    started = start_recording(path, overwrite, err, "recording");
  });
  if (started) return std::nullopt;
  return refusal;
}

void stop_recording_from_panel() { stop_recording(); }

std::optional<std::string> start_video_from_panel(const std::string& path, bool overwrite) {
  if (const auto clash = clash_with_session_files(path)) return "video " + path + ": " + *clash;
  bool started = false;
  const std::string refusal = captured_message(
      [&](std::FILE* err) { started = start_video(path, kPanelVideoRate, overwrite, err); });
  if (started) return std::nullopt;
  return refusal;
}

std::optional<std::string> stop_video_from_panel() {
  bool stopped = false;
  const std::string trouble =
      captured_message([&](std::FILE* err) { stopped = stop_video(err); });
  // A stop that reports success but still printed something counts as trouble, and its text is
  // returned.
  if (stopped && trouble.empty()) return std::nullopt;
  return trouble;
}
