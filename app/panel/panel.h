// The control panel over the window (--panel, F1): Dear ImGui drawn after the views. The
// window's callbacks hand it their events first; what the panel takes never reaches the fluid.
// Until it is first shown nothing of it exists, and the window is exactly as without it.
#pragma once

// Shows or hides the panel; the first showing creates it in the current GL context. When it
// cannot be made (a GL feature it needs is missing), one line on standard error says so and
// the program runs without it.
void show_panel(bool shown);
void toggle_panel();
bool panel_shown();

// Event routing. Each returns true when the event is the panel's alone: the pointer is over the
// panel or the panel holds it, or a field of the panel is being typed into.
bool panel_takes_key(unsigned char key, int x, int y);
bool panel_takes_special_key(int key, int x, int y);
bool panel_takes_mouse(int button, int state, int x, int y);
bool panel_takes_motion(int x, int y);
// Events the fluid never uses, which the panel needs to follow the keys and the pointer.
void panel_key_released(unsigned char key, int x, int y);
void panel_special_key_released(int key, int x, int y);
void panel_pointer_moved(int x, int y);
void panel_window_resized(int width, int height);

// After the views (and any picture of them) are drawn and before the buffers are swapped.
void draw_panel();
