// The panel's "Save picture": asked for while the panel is drawn, written from the next frame's
// views before the panel is drawn over them, so that the picture is the one --png writes.
#pragma once

#include <string>

void ask_for_picture(const std::string& path);

// After the views are drawn and before the panel: writes the picture asked for, if any.
void save_asked_picture();

// What became of the last picture asked for; empty before the first.
const std::string& picture_message();
