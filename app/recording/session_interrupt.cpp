#include "session_interrupt.h"

#include <signal.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

#include "fluid_state.h"
#include "input_route.h"
#include "session_recorder.h"

namespace {

// Atomic rather than sig_atomic_t: the signal may come on a worker thread of the step.
std::atomic<int> signal_caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

// Only a flag here: the frame loop ends the session where nothing is half done.
void on_signal(int number) {
  if (signal_caught.exchange(number) != 0) {
    std::signal(number, SIG_DFL);
    std::raise(number);
  }
}

}  // namespace

void end_session_on_signals() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // Writes to the recording, the video and the pictures go on as if nothing had come.
  action.sa_flags = SA_RESTART;
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
}

bool session_interrupted() { return signal_caught.load() != 0; }

void end_interrupted_session() {
  record_event({.frame = frames_drawn(), .kind = InputKind::Key, .key = kEscapeKey,
                .x = fluid.mouse_x, .y = fluid.mouse_y});
  std::exit(128 + signal_caught.load());
}
