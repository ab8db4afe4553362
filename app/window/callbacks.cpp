#include "callbacks.h"

#include <GL/freeglut.h>

#include "drawing_limit.h"
#include "fluid_state.h"
#include "frame_export.h"
#include "frame_geometry.h"
#include "input_route.h"
#include "overlapped_frame.h"
#include "panel.h"
#include "run_frame.h"
#include "session_interrupt.h"
#include "view_drawing.h"
#include "window_size.h"

namespace {

// Whether the window system shows any of the window. One it does not show gets no display
// callbacks: a window shrunk to a side of 1 at the screen's edge, covered or iconified.
bool window_shown = true;

bool program_ending = false;

// The reshape handler of the window. A replayed size that the window does not have yet is
// asked of the window system too, so that the window shows what the replay draws.
void reshape_window(int width, int height) {
  set_up_frame_geometry(width, height);
  cells_have_pixels();
  limit_drawing_to_renderer(width, height);
  if (handling_replayed_event()) request_window_size(width, height);
  glutPostRedisplay();
}

// Nothing is drawn into a window of another size than the frame's (a replayed size the
// window system has not made yet, or cannot make), nor into one larger than the renderer can
// draw; the simulation goes on meanwhile.
void draw_and_show() {
  if (!window_has_frame_size() || !window_drawable()) return;
  draw_frame();
  export_drawn_frame(picture_being_drawn());  // read back before the swap shows it
  draw_panel();  // over the pictures' frame, never in it
  glutSwapBuffers();
}

void handle_live(const InputEvent& event) {
  // The fluid is the step's until its frame is counted.
  if (overlapped_step_pending()) {
    post_live_input(event);
  } else if (handle_live_input(event)) {
    glutPostRedisplay();
  }
}

}  // namespace

void install_window_reshape() { set_reshape_handler(reshape_window); }

void display() { run_window_frame(draw_and_show); }

void reshape(int width, int height) {
  panel_window_resized(width, height);
  InputEvent event{.kind = InputKind::Reshape, .width = width, .height = height};
  // A resize during a replay is undone: the replay decides the size.
  if (!handle_live_input(event) && replay_running()) {
    request_window_size(fluid.window_width, fluid.window_height);
  }
}

void window_status(int state) {
  window_shown = state == GLUT_FULLY_RETAINED || state == GLUT_PARTIALLY_RETAINED;
}

void idle() {
  // A window that is not shown gets no display callbacks to end the session in.
  if (session_interrupted()) {
    // The step begun beside the last drawing finishes its frame first, as the frame's start.
    if (overlapped_step_pending()) run_window_frame(nullptr);
    end_interrupted_session();
  }
  // A replay counts frames, not redraws: while the window is not shown its frames run
  // undrawn, so that the recorded events still come, the recorded Escape among them.
  if (!window_shown && replay_running()) {
    run_window_frame(nullptr);
    return;
  }
  glutPostRedisplay();
}

void timer(int value) {
  glutPostRedisplay();
  glutTimerFunc(1000 / fluid.redraw_rate, timer, value);
}

void keyboard(unsigned char key, int x, int y) {
  if (panel_routes_key(key, x, y)) {
    glutPostRedisplay();
    return;
  }
  handle_live({.kind = InputKind::Key, .key = key, .x = x, .y = y});
}

void keyboard_up(unsigned char key, int x, int y) { panel_key_released(key, x, y); }

// F1 shows and hides the panel; the fluid has no use for the other special keys.
void special_key(int key, int x, int y) {
  if (key == GLUT_KEY_F1) {
    toggle_panel();
  } else {
    panel_takes_special_key(key, x, y);
  }
  glutPostRedisplay();
}

void special_key_up(int key, int x, int y) { panel_special_key_released(key, x, y); }

void mouse(int button, int state, int x, int y) {
  if (panel_routes_mouse(button, state, x, y)) {
    glutPostRedisplay();
    return;
  }
  handle_live({.kind = InputKind::Mouse, .button = button, .state = state, .x = x, .y = y});
}

void motion(int x, int y) {
  if (panel_routes_motion(x, y)) {
    glutPostRedisplay();
    return;
  }
  handle_live({.kind = InputKind::Motion, .x = x, .y = y});
}

void passive_motion(int x, int y) { panel_pointer_moved(x, y); }

void window_closed() {
  // freeglut destroys the window again as the program ends, which is no one's close.
  if (program_ending) return;
  handle_live({.kind = InputKind::Key, .key = kEscapeKey, .x = fluid.mouse_x,
               .y = fluid.mouse_y});
}

void note_program_ending() { program_ending = true; }
