// Settings put into effect: once before the session runs, and one at a time while it runs.
#pragma once

#include "setting_change.h"
#include "simulation_settings.h"

// Gives `fluid` the grid and physics of `settings`, and the window size of 4 pixels a cell
// that the session starts with. Once, before anything runs: the fields are allocated here.
void apply_settings(const SimulationSettings& settings);

// The workers that share each step: `asked` when not 0, else the step's default.
void choose_step_workers(unsigned asked);

// A change while the session runs. A new grid clears every field and obstacle at the new size
// and moves the 'f' source to its middle column; views, modes, the window and the pointer stay,
// and the caller derives the cell size again from the window's width.
void apply_setting_change(const SettingChange& change);

// A session's first window side for n interior cells a side: 4 pixels a cell.
int starting_window_side(int n);

// The first side of the window on a screen of the given size: 4 pixels a cell, or the most
// whole pixels a cell (at least 1) that fit the screen. Never reduced below 512, where the
// program has always opened whatever the screen (a screen of unknown size counts as none).
int window_side_for_screen(int n, int screen_width, int screen_height);
