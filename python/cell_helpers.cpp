/*
 * Turns a script's cells into the window input events that would act on them, so bursts and
 * obstacles go through the session's ordinary event handling. pixel_over checks the cell and
 * searches for a pixel that the pointer mapping sends back to it, and the event builders wrap that
 * pixel. A push has no event: it writes the velocity sources directly and marks the session.
 * Everything reads the process-wide fluid state, so these functions are meant to run inside the
 * session's run().
 */
#include "cell_helpers.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "fluid_state.h"
#include "input.h"

namespace {

void check_interior(int i, int j) {
  for (const auto& [name, value] : {std::pair{"i", i}, std::pair{"j", j}}) {
    if (value < 1 || value > fluid.N) {
      throw std::invalid_argument(std::string(name) + ": expected a cell from 1 to " +
                                  std::to_string(fluid.N) + ", found " + std::to_string(value));
    }
  }
}

// The first pixel offset along an axis `extent` pixels long that the pointer mapping puts in
// cell `index`; -1 when the cells are narrower than a pixel and it falls on none.
int offset_in_cell(int index, int extent) {
  // A proportional estimate of the cell's first pixel, in long long so that index times extent
  // cannot overflow. For example, index 3, extent 512 and N 126 give 3 * 512 / 128 = 12. The loop
  // then tries offsets 11 to 14 with pointer_cell itself, so the result agrees with the mapping
  // however that mapping rounds.
  const long long first = static_cast<long long>(index) * extent / (fluid.N + 2);
  for (long long offset = first - 1; offset <= first + 2; ++offset) {
    if (offset >= 0 && offset < extent && pointer_cell(static_cast<double>(offset), extent,
                                                       fluid.N) == index) {
      return static_cast<int>(offset);
    }
  }
  return -1;
}

struct Pixel {
  int x, y;
};

Pixel pixel_over(int i, int j) {
  check_interior(i, j);
  const int x = offset_in_cell(j, fluid.window_width);
  // Rows count upwards from the window's bottom, pixels downwards from its top.
  const int from_bottom = offset_in_cell(i, fluid.window_height);
  if (x < 0 || from_bottom < 0) {
    throw std::invalid_argument("cell (" + std::to_string(i) + ", " + std::to_string(j) +
                                ") lies under no pixel of the " +
                                std::to_string(fluid.window_width) + " x " +
                                std::to_string(fluid.window_height) + " window");
  }
  // Turned back into a distance from the window's top, as mouse events take y.
  return {x, fluid.window_height - from_bottom};
}

InputEvent mouse_event(int button, int state, Pixel pixel) {
  return {.kind = InputKind::Mouse, .button = button, .state = state, .x = pixel.x,
          .y = pixel.y};
}

InputEvent key_event(unsigned char key) {
  return {.kind = InputKind::Key, .key = key, .x = fluid.mouse_x, .y = fluid.mouse_y};
}

}  // namespace

void burst_at(SimulationSession& session, int i, int j) {
  const Pixel pixel = pixel_over(i, j);
  session.handle(mouse_event(2, 0, pixel));
  session.handle(mouse_event(2, 1, pixel));
}

void set_obstacle(SimulationSession& session, int i, int j, bool on) {
  // pixel_over runs first, so a bad cell is refused even when nothing would change. A cell already
  // in the wanted state gets no events.
  const Pixel pixel = pixel_over(i, j);
  if ((fluid.boundary[IX(i, j)] != 0) == on) return;
  const bool painting = fluid.paint_obstacles != 0;
  // The mode is switched on only when it is off, and switched back afterwards, so paint_obstacles
  // ends as it began.
  if (!painting) session.handle(key_event('B'));
  session.handle(mouse_event(0, 0, pixel));
  session.handle(mouse_event(0, 1, pixel));
  if (!painting) session.handle(key_event('B'));
}

void push_at(SimulationSession& session, int i, int j, double du, double dv) {
  session.refuse_if_ended();
  check_interior(i, j);
  fluid.u_prev[IX(i, j)] += static_cast<float>(du);
  fluid.v_prev[IX(i, j)] += static_cast<float>(dv);
  session.note_unrecorded_change("push(" + std::to_string(i) + ", " + std::to_string(j) +
                                 ", ...) at frame " + std::to_string(session.frames()));
}
