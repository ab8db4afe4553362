// The control panel's widgets, where Dear ImGui's default font and the panel's layout put them
// in a 512 x 512 window: its top left corner is the window's.
#pragma once

inline constexpr int kDensityCheckbox[] = {135, 243};
inline constexpr int kTimeStepSlider[] = {40, 343};  // far left of a logarithmic slider
inline constexpr int kPanelText[] = {100, 100};      // the numbers at the top, no widget
inline constexpr int kPanelTitle[] = {60, 8};        // its title bar, which moves it
