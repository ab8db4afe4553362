// The control panel's keys and settings as input events, without a window: each control becomes
// the event its key or setting would make, posted to the input path and handled at the start of
// the next frame, so that it is recorded and replayed like any other input. The desktop panel
// and the web page's controls both call these.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "setting_change.h"

// Presses `key` as the keyboard would ('s', ' ', 'r', 'f', 'B', 'b', 'd', 'v', 'g', 'c').
void press_key_from_panel(unsigned char key);

// The value a setting has now.
SettingChange current_setting(SettingName name);

// Asks for `change`; nothing is posted when the setting has it already.
void change_setting_from_panel(const SettingChange& change);

// Asks for the setting `name` with the value typed as `text`. A value the command line would
// refuse changes nothing and is returned as the refusal, in the option's words.
std::optional<std::string> change_setting_from_text(SettingName name, std::string_view text);
