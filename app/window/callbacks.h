// The GLUT callbacks. Input goes first to the control panel, when it is shown, and otherwise
// along input_route.h to the window-free handlers, and requests a redraw; only the display
// callback draws.
#pragma once

// Makes reshapes, live and replayed, act on the window.
void install_window_reshape();

void display();
void reshape(int width, int height);
void idle();
void window_status(int state);
void timer(int value);
void keyboard(unsigned char key, int x, int y);
void keyboard_up(unsigned char key, int x, int y);
void special_key(int key, int x, int y);
void special_key_up(int key, int x, int y);
void mouse(int button, int state, int x, int y);
void motion(int x, int y);
void passive_motion(int x, int y);
// The window manager's close button.
void window_closed();
// Registered to run at exit before freeglut's own clean-up, which closes the window too.
void note_program_ending();
