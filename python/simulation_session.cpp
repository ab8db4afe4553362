#include "simulation_session.h"

#include <stdexcept>

#include "cell_geometry.h"
#include "frame_step.h"
#include "input_route.h"
#include "recording_format.h"
#include "settings_application.h"
#include "step_settings.h"

namespace {

std::runtime_error session_ended(std::int64_t frames) {
  return std::runtime_error("the session ended with Escape after frame " +
                            std::to_string(frames));
}

}  // namespace

std::mutex& SimulationSession::process_lock() {
  static std::mutex lock;
  return lock;
}

SimulationSession::SwappedIn::SwappedIn(SimulationSession& session) : session(session) {
  session.exchange_process_state();
  // Workers change only the step's speed, never its bits; set only when they differ, since
  // starting them costs more than a step on a small grid.
  if (session.workers_ == 0) {
    useDefaultStepWorkers();
  } else if (stepWorkers() != session.workers_) {
    setStepWorkers(session.workers_);
  }
}

SimulationSession::SwappedIn::~SwappedIn() { session.exchange_process_state(); }

void SimulationSession::exchange_process_state() {
  // Moves, not copies: the fields keep their memory, so arrays stay pointed at it.
  std::swap(fluid, state_);
  swap_kept_session(kept_);
  const ViewDrawing process_drawing = view_drawing();
  set_view_drawing(drawing_);
  drawing_ = process_drawing;
}

SimulationSession::SimulationSession(const SimulationSettings& settings, unsigned workers) {
  run([&] {
    // As the headless program starts: the settings, its window, the cell size from it.
    apply_settings(settings);
    record_window_size(fluid.window_width, fluid.window_height);
    // Settings other than the defaults travel with the recording.
    if (settings == SimulationSettings{}) {
      remember_starting_settings(std::nullopt);
    } else {
      remember_starting_settings(settings);
    }
    // 0 follows the default, which depends on the grid.
    workers_ = workers;
  });
}

SimulationSession::~SimulationSession() { retire_fields(state_); }

void SimulationSession::retire_fields(FluidState& state) {
  // Nobody but this session holds the generation: no array points into the fields.
  if (generation_.use_count() > 1) {
    RetiredFields& retired = *generation_;
    retired.u = std::move(state.u);
    retired.v = std::move(state.v);
    retired.u_prev = std::move(state.u_prev);
    retired.v_prev = std::move(state.v_prev);
    retired.dens = std::move(state.dens);
    retired.dens_prev = std::move(state.dens_prev);
    retired.boundary = std::move(state.boundary);
  }
  generation_ = std::make_shared<RetiredFields>();
}

void SimulationSession::refuse_if_ended() const {
  if (ended_) throw session_ended(frames_);
}

void SimulationSession::handle(InputEvent event) {
  refuse_if_ended();
  event.frame = frames_;
  if (auto fault = event_fault(event)) throw std::invalid_argument(*fault);
  if (event.kind == InputKind::Key && event.key == kEscapeKey) {
    // The program's Escape ends the process; here it ends this session only, recorded as the
    // program records it.
    record_event(event);
    ended_ = true;
    return;
  }
  if (event.kind == InputKind::Set && event.setting.name == SettingName::Grid) {
    retire_fields(fluid);
  }
  handle_input(event);
}

void SimulationSession::deliver_replayed_events() {
  while (next_replayed_ < replay_.size() && replay_[next_replayed_].frame <= frames_ && !ended_) {
    handle(replay_[next_replayed_++]);
  }
}

void SimulationSession::run_frames(std::int64_t count) {
  refuse_if_ended();
  for (std::int64_t k = 0; k < count; ++k) {
    deliver_replayed_events();
    if (ended_) return;
    frame_step(gpuCalcFluid, dump_out_);
    ++frames_;
  }
}

void SimulationSession::start_replay(std::vector<InputEvent> events) {
  replay_ = std::move(events);
  next_replayed_ = 0;
}

void SimulationSession::note_unrecorded_change(std::string what) {
  if (unrecorded_.empty()) unrecorded_ = std::move(what);
}
