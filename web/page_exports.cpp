// What the page's script calls: the session's start, its frames, the canvas's input, the
// controls and the readouts. Every input goes down the program's one input path, where it is
// recorded; an Escape, live or replayed, ends the session through exit(), which the script
// sees as the module's exit and answers with the checksum.
#include <emscripten/emscripten.h>

#include <GL/glut.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

#include "field_checksum.h"
#include "fluid_state.h"
#include "frame_geometry.h"
#include "frame_step.h"
#include "input_route.h"
#include "page_session.h"
#include "panel_readings.h"
#include "run_frame.h"
#include "setting_controls.h"
#include "view_drawing.h"

namespace {

std::string returned;  // the text a call below hands back, valid until the next call

const char* hand_back(std::string text) {
  returned = std::move(text);
  return returned.c_str();
}

// The canvas is the window: a reshape sizes it, then sets up the frame as the window's does.
void reshape_canvas(int width, int height) {
  EM_ASM({ Module.canvas.width = $0; Module.canvas.height = $1; }, width, height);
  set_up_frame_geometry(width, height);
  cells_have_pixels();
}

void draw_on_canvas() {
  // Display lists are not to be had in the browser; the layers draw the same pixels, also
  // after a replayed "set draw cells".
  if (view_drawing() == ViewDrawing::Cells) set_view_drawing(ViewDrawing::Layers);
  draw_frame();
}

// A JSON number, or null for what JSON has no number for (infinities, NaN).
std::string json_number(double value) {
  if (!std::isfinite(value)) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int velmar_begin(const char* options, const char* recording,
                                      const char* recording_name) {
  return begin_page_session(options, recording, recording_name) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* velmar_refusal() { return page_refusal().c_str(); }

// The GL context on the module's canvas, and the window system's first reshape, recorded as
// the desktop window's is. GLUT makes the context the emulation draws into; glutInit is left
// out, since its listeners on the whole page would take the page's keys and touches.
EMSCRIPTEN_KEEPALIVE int velmar_open_canvas() {
  if (glutCreateWindow("velmar_stable_fluids") == 0) return 0;
  set_reshape_handler(reshape_canvas);
  handle_live_input({.kind = InputKind::Reshape, .width = fluid.window_width,
                     .height = fluid.window_height});
  return 1;
}

EMSCRIPTEN_KEEPALIVE void velmar_frame() { run_frame(draw_on_canvas); }

EMSCRIPTEN_KEEPALIVE double velmar_frames_drawn() { return static_cast<double>(frames_drawn()); }
EMSCRIPTEN_KEEPALIVE double velmar_replay_frames() {
  return static_cast<double>(page_replay_frames());
}
EMSCRIPTEN_KEEPALIVE int velmar_replay_running() { return replay_running() ? 1 : 0; }

EMSCRIPTEN_KEEPALIVE void velmar_key(int key, int x, int y) {
  handle_live_input({.kind = InputKind::Key, .key = key, .x = x, .y = y});
}
EMSCRIPTEN_KEEPALIVE void velmar_mouse(int button, int state, int x, int y) {
  handle_live_input({.kind = InputKind::Mouse, .button = button, .state = state, .x = x, .y = y});
}
EMSCRIPTEN_KEEPALIVE void velmar_motion(int x, int y) {
  handle_live_input({.kind = InputKind::Motion, .x = x, .y = y});
}

EMSCRIPTEN_KEEPALIVE void velmar_press(int key) {
  press_key_from_panel(static_cast<unsigned char>(key));
}

// The setting number `name` (grid, dt, diff, visc, draw) with the value typed as `text`: the
// refusal, in the option's words, or nothing.
EMSCRIPTEN_KEEPALIVE const char* velmar_set(int name, const char* text) {
  const auto refusal = change_setting_from_text(static_cast<SettingName>(name), text);
  return hand_back(refusal.value_or(""));
}

EMSCRIPTEN_KEEPALIVE const char* velmar_setting(int name) {
  const std::string text = setting_change_text(current_setting(static_cast<SettingName>(name)));
  return hand_back(text.substr(text.find(' ') + 1));
}

EMSCRIPTEN_KEEPALIVE const char* velmar_checksum() {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, field_checksum());
  return hand_back(text);
}

// The readouts and the switches' states, as JSON, with the cell under canvas pixel (x, y).
EMSCRIPTEN_KEEPALIVE const char* velmar_readings(int x, int y) {
  const PointerReading under = read_under_pointer(x, y);
  const std::string text =
      "{\"step_ms\":" + json_number(last_step_milliseconds()) +
      ",\"total_density\":" + json_number(fluid.total_density) +
      ",\"largest_speed\":" + json_number(largest_speed()) +
      ",\"pointer\":{\"in\":" + (under.in_window ? "true" : "false") +
      ",\"i\":" + std::to_string(under.i) + ",\"j\":" + std::to_string(under.j) +
      ",\"density\":" + json_number(under.density) + ",\"u\":" + json_number(under.u) +
      ",\"v\":" + json_number(under.v) + "},\"running\":" + std::to_string(fluid.run_simulation) +
      ",\"painting\":" + std::to_string(fluid.paint_obstacles) +
      ",\"obstacles\":" + std::to_string(fluid.show_obstacles) +
      ",\"density\":" + std::to_string(fluid.show_density) +
      ",\"velocity\":" + std::to_string(fluid.show_velocity) +
      ",\"grid\":" + std::to_string(fluid.show_grid) + ",\"n\":" + std::to_string(fluid.N) +
      ",\"width\":" + std::to_string(fluid.window_width) +
      ",\"height\":" + std::to_string(fluid.window_height) + "}";
  return hand_back(text);
}

}  // extern "C"
