// The panel over the window: Dear ImGui made on first showing, the window's events handed to it
// first, and its frame drawn over the views.
#include <GL/freeglut.h>
#include <imgui.h>
#include <imgui_impl_glut.h>
#include <imgui_impl_opengl2.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "fluid_state.h"
#include "shown_fluid.h"
#include "input_route.h"
#include "panel.h"
#include "panel_pictures.h"
#include "panel_readings.h"
#include "panel_renderer.h"
#include "panel_style.h"
#include "panel_widgets.h"
#include "pointer_order.h"
#include "program_messages.h"

namespace {

enum class Existence { NotYet, Made, Impossible };

Existence existence = Existence::NotYet;
bool shown = false;
PanelArea area;
int pointer_x = -1, pointer_y = -1;
FrameRate frame_rate;
constexpr std::size_t kPlottedFrames = 300;
RecentValues total_density(kPlottedFrames);
RecentValues largest_speeds(kPlottedFrames);

// Dear ImGui reads keys as held or not once a frame: a press and its release between two frames
// would never be seen. Key releases wait until a frame has seen the press, and take effect after
// its widgets.
std::vector<std::function<void()>> releases_after_next_frame;

void hand_to_panel(const InputEvent& event) {
  if (event.kind == InputKind::Motion) {
    ImGui_ImplGLUT_MotionFunc(event.x, event.y);
  } else if (event.button == 3 || event.button == 4) {
    // freeglut reports the wheel as buttons 3 (up) and 4 (down).
    ImGui_ImplGLUT_MotionFunc(event.x, event.y);
    if (event.state == GLUT_DOWN) {
      ImGui_ImplGLUT_MouseWheelFunc(0, event.button == 3 ? 1 : -1, event.x, event.y);
    }
  } else {
    ImGui_ImplGLUT_MouseFunc(event.button, event.state, event.x, event.y);
  }
}

PointerOrder pointer_order(hand_to_panel, post_live_input);

bool make_panel() {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // The program writes only what the user asks for: no imgui.ini, no log.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  use_panel_style();
  ImGui_ImplGLUT_Init();
  ImGui_ImplGLUT_ReshapeFunc(fluid.window_width, fluid.window_height);
  for (int stale = 0; stale < 16 && glGetError() != GL_NO_ERROR; ++stale) {
  }
  // The backend makes its font texture without asking GL whether that worked.
  const bool drawable = ImGui_ImplOpenGL2_Init() && ImGui_ImplOpenGL2_CreateDeviceObjects() &&
                        io.Fonts->TexID != nullptr && glGetError() == GL_NO_ERROR;
  if (!drawable) {
    ImGui_ImplOpenGL2_Shutdown();
    ImGui_ImplGLUT_Shutdown();
    ImGui::DestroyContext();
    print_message(stderr, "the control panel cannot be drawn here (its font texture could not "
                  "be made); the program runs without it");
    return false;
  }
  return true;
}

// The backend releases keys (several entries for one letter) and reads the modifiers, which
// GLUT allows only inside its callback: it runs now, and the keys it let go of are held down
// until the next frame has seen them.
void release_keys_after_next_frame(const std::function<void()>& backend_release) {
  ImGuiIO& io = ImGui::GetIO();
  constexpr int kKeys = IM_ARRAYSIZE(io.KeysDown);
  bool held_before[kKeys];
  std::copy(std::begin(io.KeysDown), std::end(io.KeysDown), held_before);
  backend_release();
  std::vector<int> released;
  for (int k = 0; k < kKeys; ++k) {
    if (held_before[k] && !io.KeysDown[k]) {
      released.push_back(k);
      io.KeysDown[k] = true;
    }
  }
  releases_after_next_frame.push_back([released] {
    for (const int k : released) ImGui::GetIO().KeysDown[k] = false;
  });
}

bool made() { return existence == Existence::Made; }
bool active() { return made() && shown; }

// Whether the pointer event at (x, y) lands on the panel: on its window as last laid out, or
// anywhere while one of its lists is open, which the next press closes.
bool over_panel(int x, int y) {
  return area.contains(x, y) ||
         ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

bool route_pointer(const InputEvent& event, bool passive = false) {
  if (!active()) return false;
  pointer_x = event.x;
  pointer_y = event.y;
  pointer_order.take_pointer(event, over_panel(event.x, event.y), passive);
  return true;
}

void note_frame() {
  const double now = std::chrono::duration<double>(
                         std::chrono::steady_clock::now().time_since_epoch()).count();
  frame_rate.frame_at(now);
  total_density.add(shown_fluid().total_density);
  largest_speeds.add(largest_speed());
}

}  // namespace

void show_panel(bool show) {
  if (!show && active()) {
    pointer_order.hand_all_to_fluid();
    ImGuiIO& io = ImGui::GetIO();
    std::fill(std::begin(io.MouseDown), std::end(io.MouseDown), false);
  }
  shown = show;
  if (shown && existence == Existence::NotYet) {
    existence = make_panel() ? Existence::Made : Existence::Impossible;
  }
  if (existence == Existence::Impossible) shown = false;
}

void toggle_panel() { show_panel(!shown); }

bool panel_shown() { return shown; }

bool panel_routes_key(unsigned char key, int x, int y) {
  if (!active()) return false;
  // Escape there leaves the field; everywhere else every key is the fluid's.
  if (ImGui::GetIO().WantTextInput) {
    ImGui_ImplGLUT_KeyboardFunc(key, x, y);
  } else {
    pointer_order.take_fluid_key({.kind = InputKind::Key, .key = key, .x = x, .y = y});
  }
  return true;
}

bool panel_takes_special_key(int key, int x, int y) {
  if (!active()) return false;
  ImGui_ImplGLUT_SpecialFunc(key, x, y);
  return ImGui::GetIO().WantCaptureKeyboard;
}

void panel_key_released(unsigned char key, int x, int y) {
  if (made()) release_keys_after_next_frame([=] { ImGui_ImplGLUT_KeyboardUpFunc(key, x, y); });
}

void panel_special_key_released(int key, int x, int y) {
  if (made()) release_keys_after_next_frame([=] { ImGui_ImplGLUT_SpecialUpFunc(key, x, y); });
}

bool panel_routes_mouse(int button, int state, int x, int y) {
  return route_pointer(
      {.kind = InputKind::Mouse, .button = button, .state = state, .x = x, .y = y});
}

bool panel_routes_motion(int x, int y) {
  return route_pointer({.kind = InputKind::Motion, .x = x, .y = y});
}

void panel_pointer_moved(int x, int y) {
  route_pointer({.kind = InputKind::Motion, .x = x, .y = y}, true);
}

void panel_window_resized(int width, int height) {
  if (made()) ImGui_ImplGLUT_ReshapeFunc(width, height);
}

void draw_panel() {
  save_asked_picture();
  if (!active()) return;
  note_frame();
  // Key releases that came before this frame wait for its end: the widgets see the press first.
  std::vector<std::function<void()>> releases;
  releases.swap(releases_after_next_frame);
  ImGui_ImplOpenGL2_NewFrame();
  ImGui_ImplGLUT_NewFrame();
  area = build_panel_widgets({.frames_per_second = frame_rate.per_second(),
                              .total_density = &total_density,
                              .largest_speed = &largest_speeds,
                              .pointer = read_under_pointer(pointer_x, pointer_y)});
  ImGui::Render();
  render_panel_draw_data(*ImGui::GetDrawData());
  for (const auto& release : releases) release();
  pointer_order.panel_frame_done();
}
