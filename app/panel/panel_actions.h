// What the control panel does, without a window: its keys and settings (setting_controls.h,
// shared with the web page), and the recording and video it starts and stops.
#pragma once

#include <optional>
#include <string>

#include "setting_controls.h"

// Starts a recording of the session, from its start, at `path`; the refusal when it cannot.
std::optional<std::string> start_recording_from_panel(const std::string& path, bool overwrite);
void stop_recording_from_panel();

// Starts a video of the frames drawn from now on at `path`; the refusal when it cannot.
std::optional<std::string> start_video_from_panel(const std::string& path, bool overwrite);
// Ends it, its file whole; what went wrong, if anything did.
std::optional<std::string> stop_video_from_panel();
