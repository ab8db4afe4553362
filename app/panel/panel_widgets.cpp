/*
 * Builds the control panel's window each frame from the simulation's state: a read-out of the
 * frame's measurements, then collapsible sections for controls, settings, recording and the key
 * list. Buttons and checkboxes act only by passing a key to press_key_from_panel, and settings go
 * through change_setting_from_panel or change_setting_from_text. Any refusal or message those
 * return is kept in the file-level PanelText, which outlives the frame, and shown until the next
 * action replaces or clears it. The controls and settings are disabled while a replay runs.
 * build_panel_widgets returns the window's rectangle as laid out this frame.
 */
#include "panel_widgets.h"

#include <imgui.h>

#include <cstdio>
#include <optional>
#include <string>

#include "fluid_state.h"
#include "frame_overlap.h"
#include "frame_step.h"
#include "input_route.h"
#include "panel_actions.h"
#include "panel_pictures.h"
#include "session_recorder.h"
#include "step_settings.h"
#include "video_recorder.h"

namespace {

// What the user typed or was told, kept from frame to frame.
struct PanelText {
  // One typed-entry buffer for each rate_control slot, indexed as show_settings passes them: 0 for
  // dt, 1 for diff, 2 for visc.
  char rate[3][32] = {"", "", ""};
  // The last refusal from a rate change; while empty, show_settings shows no red message.
  std::string refusal;
  char recording_path[256] = "session.rec";
  // One choice shared by recording and video, handed to both of their start calls.
  bool overwrite = false;
  std::string recording_message;
  char picture_path[256] = "fields.png";
  char video_path[256] = "session.mp4";
  std::string video_message;
};
// A single instance for the whole run, so typed paths and messages survive from one frame to the
// next.
PanelText text;

// The panel is narrow, to leave most of the window to the fluid.
constexpr float kPanelWidth = 250.0f;
// The x offset, from the window's left, that SameLine gives the second checkbox of each row, so
// the checkboxes line up in two columns.
constexpr float kSecondColumn = 128.0f;
constexpr float kPlotHeight = 26.0f;
constexpr float kPathWidth = 130.0f;

// Listed by show_keys: the key on the left, its action from x = 100.
constexpr struct {
  const char* key;
  const char* action;
} kKeys[] = {
    {"Escape", "quit"},
    {"space", "one step (while paused)"},
    {"s", "pause / resume"},
    {"d  v  b  g", "density, velocity, obstacle, grid view"},
    {"B", "obstacle painting on / off"},
    {"f", "density source at the bottom"},
    {"r", "clear fields and obstacles"},
    {"c", "print the fields after each step"},
    {"F1", "this panel"},
    {"right click", "a burst of density"},
    {"left drag", "momentum from the movement"},
    {"left press, drag", "with painting on: flip obstacle cells"},
};

// Both RecentValues pointers in `frame` are dereferenced, so they must be set. PlotLines gets each
// buffer's offset as its start, and FLT_MAX for both scale bounds, so that Dear ImGui takes the
// range from the data itself.
void show_numbers(const PanelFrame& frame) {
  ImGui::Text("%.0f frames/s, step %.2f ms", frame.frames_per_second,
              last_step_milliseconds());
  ImGui::Text("Grid %d, %u workers, %s", fluid.N, stepWorkers(), stepInstructionSet().c_str());
  ImGui::Text("%s%s", fluid.run_simulation != 0 ? "Running" : "Paused",
              fluid.paint_obstacles != 0 ? ", painting obstacles" : "");
  if (replay_running()) ImGui::TextUnformatted("Replaying: the controls wait for its end");
  // The plots fill the inner width: with a WindowPadding.x of 8, that is 250 - 16 = 234 pixels.
  const float width = kPanelWidth - 2 * ImGui::GetStyle().WindowPadding.x;
  ImGui::Text("Total density %.6g", static_cast<double>(frame.total_density->latest()));
  ImGui::PlotLines("##density", frame.total_density->data(), frame.total_density->count(),
                   frame.total_density->offset(), nullptr, FLT_MAX, FLT_MAX, ImVec2(width, kPlotHeight));
  ImGui::Text("Largest speed %.4g", static_cast<double>(frame.largest_speed->latest()));
  ImGui::PlotLines("##speed", frame.largest_speed->data(), frame.largest_speed->count(),
                   frame.largest_speed->offset(), nullptr, FLT_MAX, FLT_MAX, ImVec2(width, kPlotHeight));
  const PointerReading& p = frame.pointer;
  if (p.in_window) {
    ImGui::Text("Cell (%d, %d), density %.4g", p.i, p.j, static_cast<double>(p.density));
    ImGui::Text("  velocity (%.3g, %.3g)", static_cast<double>(p.u), static_cast<double>(p.v));
  } else {
    ImGui::TextUnformatted("Pointer outside the window");
    // An empty line, so that both branches take two lines and the auto-resized window keeps its
    // height as the pointer leaves.
    ImGui::TextUnformatted("");
  }
}

// `on` is only a copy: clicking does not change the flag itself. The key press does that, and the
// next frame shows the new state.
void key_checkbox(const char* label, int flag, unsigned char key) {
  bool on = flag != 0;
  if (ImGui::Checkbox(label, &on)) press_key_from_panel(key);
}

void key_button(const char* label, unsigned char key) {
  if (ImGui::Button(label)) press_key_from_panel(key);
}

void show_controls() {
  key_button(fluid.run_simulation != 0 ? "Pause" : "Resume", 's');
  ImGui::SameLine();
  key_button("One step", ' ');
  ImGui::SameLine();
  key_button("Reset", 'r');
  ImGui::SameLine();
  key_button("Feed", 'f');
  key_checkbox("Obstacles", fluid.show_obstacles, 'b');
  ImGui::SameLine(kSecondColumn);
  key_checkbox("Density", fluid.show_density, 'd');
  key_checkbox("Velocity", fluid.show_velocity, 'v');
  ImGui::SameLine(kSecondColumn);
  key_checkbox("Grid", fluid.show_grid, 'g');
  key_checkbox("Painting", fluid.paint_obstacles, 'B');
  ImGui::SameLine(kSecondColumn);
  key_checkbox("Dump", fluid.dump_fields, 'c');
  // A pick goes through change_setting_from_panel; the combo shows whatever view_drawing reports
  // on the next frame.
  const ViewDrawing drawing = view_drawing();
  const std::string shown(drawing_name(drawing));
  if (ImGui::BeginCombo("Drawing", shown.c_str())) {
    for (const ViewDrawing choice : {ViewDrawing::Cells, ViewDrawing::Layers, ViewDrawing::Smooth}) {
      const std::string name(drawing_name(choice));
      if (ImGui::Selectable(name.c_str(), choice == drawing)) {
        change_setting_from_panel({.name = SettingName::Draw, .drawing = choice});
      }
    }
    ImGui::EndCombo();
  }
}

// No refusal clears the message, and a refusal replaces it.
void refuse_or_clear(const std::optional<std::string>& refusal) {
  text.refusal = refusal.value_or("");
}

// A slider and a typed entry for one rate; both refused as the option refuses.
void rate_control(const char* label, SettingName name, float lowest, float highest, int slot) {
  // The slider starts from the current setting each frame, so a value that is refused snaps back.
  // The slider's value is turned into text with rate_text and goes through the same
  // change_setting_from_text as typed text, so both are refused alike. PushID(label) keeps the
  // "##slider" and "##typed" IDs of the three controls apart.
  const float now = current_setting(name).rate;
  float value = now;
  ImGui::PushID(label);
  ImGui::SetNextItemWidth(112.0f);
  if (ImGui::SliderFloat("##slider", &value, lowest, highest, "%.4g",
                         ImGuiSliderFlags_Logarithmic)) {
    refuse_or_clear(change_setting_from_text(name, rate_text(value)));
  }
  ImGui::SameLine();
  ImGui::SetNextItemWidth(64.0f);
  // The hint shows the current value. Only Enter submits, and the buffer is emptied afterwards so
  // that the hint shows again.
  if (ImGui::InputTextWithHint("##typed", rate_text(now).c_str(), text.rate[slot],
                               sizeof text.rate[slot], ImGuiInputTextFlags_EnterReturnsTrue)) {
    refuse_or_clear(change_setting_from_text(name, text.rate[slot]));
    text.rate[slot][0] = '\0';
  }
  ImGui::SameLine();
  ImGui::TextUnformatted(label);
  ImGui::PopID();
}

void show_settings() {
  rate_control("dt", SettingName::Dt, 0.001f, 2.0f, 0);
  rate_control("diff", SettingName::Diff, 0.0f, 10.0f, 1);
  rate_control("visc", SettingName::Visc, 0.0f, 10.0f, 2);
  const std::string grid = std::to_string(fluid.N);
  // Four digits wide, so that the overlap box fits beside it in the smallest window.
  ImGui::SetNextItemWidth(ImGui::CalcTextSize("0000").x + ImGui::GetFrameHeight() +
                          2 * ImGui::GetStyle().FramePadding.x);
  const bool choosing = ImGui::BeginCombo("Grid", grid.c_str());
  // Checked right after BeginCombo, so it refers to the combo box whether or not its list is open.
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("A new grid clears the fields and obstacles");
  if (choosing) {
    // The choices run from kSmallestGrid to kLargestGrid in steps of kGridStep. The current size
    // is marked selected.
    for (int n = kSmallestGrid; n <= kLargestGrid; n += kGridStep) {
      if (ImGui::Selectable(std::to_string(n).c_str(), n == fluid.N)) {
        change_setting_from_panel({.name = SettingName::Grid, .grid = n});
      }
    }
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  bool overlap = frame_overlap_on();
  if (ImGui::Checkbox("Overlap", &overlap)) {
    change_setting_from_panel({.name = SettingName::Overlap, .on = overlap});
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Draws each frame while the next one's step runs");
  if (!text.refusal.empty()) {
    // A wrap position of 0 wraps at the window's content edge, so a long refusal stays within the
    // fixed panel width.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextColored(ImVec4(1.0f, 0.45f, 0.35f, 1.0f), "%s", text.refusal.c_str());
    ImGui::PopTextWrapPos();
  }
}

void show_recording_and_pictures() {
  ImGui::PushItemWidth(kPathWidth);
  const std::string& file = recording_file();
  // An empty file name means that no recording runs: the path field and Record button show, and
  // otherwise Stop shows.
  if (file.empty()) {
    ImGui::InputText("##record", text.recording_path, sizeof text.recording_path);
    ImGui::SameLine();
    if (ImGui::Button("Record")) {
      text.recording_message =
          start_recording_from_panel(text.recording_path, text.overwrite).value_or("");
    }
    if (ImGui::IsItemHovered()) {
      ImGui::SetTooltip("The session from its start, then every event until stopped");
    }
  } else {
    ImGui::Text("Recording %s", file.c_str());
    ImGui::SameLine();
    if (ImGui::Button("Stop##record")) stop_recording_from_panel();
  }
  if (!video_recording()) {
    ImGui::InputText("##video", text.video_path, sizeof text.video_path);
    ImGui::SameLine();
    if (ImGui::Button("Video")) {
      text.video_message = start_video_from_panel(text.video_path, text.overwrite).value_or("");
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Every frame from now on: .mp4, .webm or .gif");
  } else {
    ImGui::Text("Video: %lld frames", static_cast<long long>(video_frames_encoded()));
    ImGui::SameLine();
    if (ImGui::Button("Stop##video")) {
      // The path field is hidden while the video records, so text.video_path still holds the path
      // it was started with when no message comes back.
      text.video_message = stop_video_from_panel().value_or("Saved " + std::string(text.video_path));
    }
  }
  ImGui::InputText("##picture", text.picture_path, sizeof text.picture_path);
  ImGui::SameLine();
  // The outcome arrives later through picture_message(), not as a return value here.
  if (ImGui::Button("Save")) ask_for_picture(text.picture_path);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("A picture of the fields, as --png writes it");
  ImGui::Checkbox("Replace existing files", &text.overwrite);
  // Shown in this order, with empty messages skipped.
  const std::string* messages[] = {&text.recording_message, &text.video_message,
                                   &picture_message()};
  for (const std::string* message : messages) {
    if (!message->empty()) ImGui::TextWrapped("%s", message->c_str());
  }
  ImGui::PopItemWidth();
}

void show_keys() {
  for (const auto& [key, action] : kKeys) {
    ImGui::TextUnformatted(key);
    ImGui::SameLine(100);
    ImGui::TextUnformatted(action);
  }
  ImGui::TextWrapped("Over the panel, the mouse and the keys typed into its fields are the "
                     "panel's alone.");
}

}  // namespace

PanelArea build_panel_widgets(const PanelFrame& frame) {
  // Placed only on first use, so the user may move the window afterwards.
  ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_FirstUseEver);
  // The width is pinned to kPanelWidth and the height is capped at the window height;
  // AlwaysAutoResize fits the content within those bounds.
  ImGui::SetNextWindowSizeConstraints(ImVec2(kPanelWidth, 0),
                                      ImVec2(kPanelWidth, static_cast<float>(fluid.window_height)));
  ImGui::Begin("Panel (F1 hides it)", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
  ImGui::PushItemWidth(150.0f);
  show_numbers(frame);
  // Must pair with the EndDisabled below. Recording, pictures and keys stay usable during a
  // replay.
  ImGui::BeginDisabled(replay_running());
  if (ImGui::CollapsingHeader("Controls", ImGuiTreeNodeFlags_DefaultOpen)) show_controls();
  if (ImGui::CollapsingHeader("Settings", ImGuiTreeNodeFlags_DefaultOpen)) show_settings();
  ImGui::EndDisabled();
  if (ImGui::CollapsingHeader("Recording and pictures")) show_recording_and_pictures();
  if (ImGui::CollapsingHeader("Keys")) show_keys();
  ImGui::PopItemWidth();
  // Read before End, while this window is still the current one.
  const ImVec2 position = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  ImGui::End();
  // Right and bottom are exclusive, as PanelArea::contains tests them.
  return {position.x, position.y, position.x + size.x, position.y + size.y};
}
