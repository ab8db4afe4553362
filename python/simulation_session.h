// One simulation of a script: its own fluid state and what else the program keeps once per
// process (the session's events, the drawing, the step's workers), put in those places under
// one process-wide lock for each call, so that several simulations live at once and each
// computes exactly what it would alone.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "fluid_state.h"
#include "input_event.h"
#include "session_recorder.h"
#include "simulation_settings.h"
#include "view_drawing.h"

// The fields' memory once a grid change has replaced them, for the arrays that still point
// into it.
struct RetiredFields {
  std::vector<float> u, v, u_prev, v_prev, dens, dens_prev;
  std::vector<std::int32_t> boundary;
};

class SimulationSession {
 public:
  // `workers` 0 takes the step's default. The settings are checked by the caller.
  SimulationSession(const SimulationSettings& settings, unsigned workers);
  ~SimulationSession();
  SimulationSession(const SimulationSession&) = delete;
  SimulationSession& operator=(const SimulationSession&) = delete;

  // Runs `work` with this session's state in the process-wide places, under the lock; every
  // function below but the constructor is called from inside.
  template <class Work>
  decltype(auto) run(Work&& work) {
    const std::lock_guard lock(process_lock());
    const SwappedIn swapped(*this);
    return std::forward<Work>(work)();
  }

  // Hands `event`, stamped with the frames run so far, to the program's input path. Refused
  // (std::invalid_argument) when a recording could not hold it, or once the session ended;
  // Escape ends the session instead of the process.
  void handle(InputEvent event);

  // Runs up to `count` frames, each after the replayed events due before it; fewer when a
  // replayed Escape ends the session. Refused once the session ended.
  void run_frames(std::int64_t count);

  // Refused (std::runtime_error) once Escape ended the session.
  void refuse_if_ended() const;

  // Where the field dump ('c') goes; nowhere for a replay that only checks a recording.
  void send_dumps_to(std::FILE* out) { dump_out_ = out; }

  // Replays `events` (frames never decreasing) as the program does: each before the first
  // frame after as many frames as it is stamped with.
  void start_replay(std::vector<InputEvent> events);
  bool replay_running() const { return next_replayed_ < replay_.size() && !ended_; }

  // What changed the fields outside any event (a push), for the refusal of a recording.
  void note_unrecorded_change(std::string what);
  const std::string& unrecorded_change() const { return unrecorded_; }

  std::int64_t frames() const { return frames_; }
  bool ended() const { return ended_; }

  // The memory the fields live in until the next grid change, for arrays to keep alive.
  std::shared_ptr<RetiredFields> field_generation() const { return generation_; }

 private:
  struct SwappedIn {
    explicit SwappedIn(SimulationSession& session);
    ~SwappedIn();
    SimulationSession& session;
  };

  static std::mutex& process_lock();
  void exchange_process_state();
  void deliver_replayed_events();
  // Moves the fields' memory to the arrays that point into it before a grid change frees it.
  void retire_fields(FluidState& state);

  FluidState state_;
  KeptSession kept_;
  ViewDrawing drawing_ = ViewDrawing::Cells;
  unsigned workers_ = 0;
  std::FILE* dump_out_ = stdout;
  std::int64_t frames_ = 0;
  bool ended_ = false;
  std::string unrecorded_;
  std::vector<InputEvent> replay_;
  std::size_t next_replayed_ = 0;
  std::shared_ptr<RetiredFields> generation_ = std::make_shared<RetiredFields>();
};
