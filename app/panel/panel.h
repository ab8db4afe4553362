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

// Event routing. While the panel is shown every key and pointer event goes through it, in the
// order they came: each is the panel's or the fluid's, and the fluid's reach the input path at
// the next frame's start. Each returns false when the panel is not shown: the event is then the
// fluid's, to be handled at once.
// Keys are the panel's only while one of its text fields is being typed into.
bool panel_routes_key(unsigned char key, int x, int y);
bool panel_takes_special_key(int key, int x, int y);
bool panel_routes_mouse(int button, int state, int x, int y);
bool panel_routes_motion(int x, int y);
// Events the fluid never uses, which the panel needs to follow the keys and the pointer.
void panel_key_released(unsigned char key, int x, int y);
void panel_special_key_released(int key, int x, int y);
void panel_pointer_moved(int x, int y);
void panel_window_resized(int width, int height);

// After the views (and any picture of them) are drawn and before the buffers are swapped.
void draw_panel();
