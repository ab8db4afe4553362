// How the panel looks: Dear ImGui's dark colours, made opaque, and spacing that fits a window
// of 512 pixels.
#pragma once

// On the current Dear ImGui context.
void use_panel_style();
