#include "panel_actions.h"

#include <cstdio>
#include <cstdlib>

#include "fluid_state.h"
#include "input_route.h"
#include "session_files.h"
#include "session_recorder.h"
#include "video_recorder.h"

namespace {

// Frames a second of a video started in the panel, as --video-fps's default.
constexpr int kPanelVideoRate = 30;

// What print_message would write, taken as text for the panel, without the program's name.
template <typename Write>
std::string captured_message(Write write) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&text, &size);
  if (stream == nullptr) return "the message could not be kept";
  write(stream);
  std::fclose(stream);
  std::string message(text, size);
  std::free(text);
  if (const std::size_t colon = message.find(": "); colon != std::string::npos) {
    message.erase(0, colon + 2);
  }
  while (!message.empty() && message.back() == '\n') message.pop_back();
  return message;
}

}  // namespace

void press_key_from_panel(unsigned char key) {
  post_live_input({.kind = InputKind::Key, .key = key, .x = fluid.mouse_x, .y = fluid.mouse_y});
}

SettingChange current_setting(SettingName name) {
  switch (name) {
    case SettingName::Grid:
      return {.name = name, .grid = fluid.N};
    case SettingName::Dt:
      return {.name = name, .rate = fluid.dt};
    case SettingName::Diff:
      return {.name = name, .rate = fluid.diff};
    case SettingName::Visc:
      return {.name = name, .rate = fluid.visc};
    case SettingName::Draw:
      return {.name = name, .drawing = view_drawing()};
  }
  return {};
}

void change_setting_from_panel(const SettingChange& change) {
  if (change == current_setting(change.name)) return;
  post_live_input({.kind = InputKind::Set, .setting = change});
}

std::optional<std::string> change_setting_from_text(SettingName name, std::string_view text) {
  auto change = read_setting_change(setting_word(name), text);
  if (auto* refusal = std::get_if<std::string>(&change)) return *refusal;
  change_setting_from_panel(std::get<SettingChange>(change));
  return std::nullopt;
}

std::optional<std::string> start_recording_from_panel(const std::string& path, bool overwrite) {
  if (const auto clash = clash_with_session_files(path)) return "recording " + path + ": " + *clash;
  bool started = false;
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
  if (stopped && trouble.empty()) return std::nullopt;
  return trouble;
}
