/*
 * Turns the control panel's keys and settings into input events posted through post_live_input,
 * rather than changing the fluid's state directly. current_setting reads each setting from the
 * live state, so change_setting_from_panel can drop a request that changes nothing.
 */
#include "setting_controls.h"

#include <variant>

#include "fluid_state.h"
#include "frame_overlap.h"
#include "input_route.h"
#include "view_drawing.h"

void press_key_from_panel(unsigned char key) {
  // The pointer's position goes with the key, as it does for a key pressed on the keyboard.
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
    case SettingName::Overlap:
      return {.name = name, .on = frame_overlap_on()};
  }
  // Reached only for a value outside the listed names; it returns a default SettingChange.
  return {};
}

void change_setting_from_panel(const SettingChange& change) {
  // A panel that reports an unchanged value posts no event, so nothing is recorded for it.
  if (change == current_setting(change.name)) return;
  post_live_input({.kind = InputKind::Set, .setting = change});
}

std::optional<std::string> change_setting_from_text(SettingName name, std::string_view text) {
  // The setting's option word is passed along, so a refusal names the option.
  auto change = read_setting_change(setting_word(name), text);
  if (auto* refusal = std::get_if<std::string>(&change)) return *refusal;
  change_setting_from_panel(std::get<SettingChange>(change));
  return std::nullopt;
}
