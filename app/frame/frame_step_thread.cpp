#include "frame_step_thread.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "calc_fluid.h"
#include "frame_step.h"

namespace {

struct StepThread {
  std::mutex mutex;
  std::condition_variable changed;
  bool step_asked = false;
  bool step_running = false;
  // The status a failed step asked to exit with; the waiting thread exits with it.
  std::optional<int> failed_with;
};

StepThread& step_thread();

thread_local bool on_step_thread = false;

// A step that fails on the step thread hands its exit to the thread waiting for it, which owns
// the window, the video and the exit routines, and stops here for good; the fluid stays as the
// failure left it, as without the thread. Elsewhere it exits at once.
void hand_exit_to_waiting_thread(int status) {
  if (!on_step_thread) std::exit(status);
  StepThread& thread = step_thread();
  std::unique_lock lock(thread.mutex);
  thread.failed_with = status;
  thread.step_running = false;
  thread.changed.notify_all();
  for (;;) thread.changed.wait(lock);
}

void run_steps(StepThread& thread) {
  on_step_thread = true;
  std::unique_lock lock(thread.mutex);
  for (;;) {
    thread.changed.wait(lock, [&] { return thread.step_asked; });
    thread.step_asked = false;
    lock.unlock();
    frame_step();
    lock.lock();
    thread.step_running = false;
    thread.changed.notify_all();
  }
}

// Started on first use and never destroyed or joined: the program exits from handlers that
// run while the thread waits for its next step.
StepThread& step_thread() {
  static StepThread& thread = [] () -> StepThread& {
    auto* created = new StepThread;
    setStepFailureExit(&hand_exit_to_waiting_thread);
    std::thread(run_steps, std::ref(*created)).detach();
    return *created;
  }();
  return thread;
}

}  // namespace

void begin_frame_step_on_thread() {
  StepThread& thread = step_thread();
  const std::lock_guard lock(thread.mutex);
  thread.step_asked = true;
  thread.step_running = true;
  thread.changed.notify_all();
}

void wait_for_frame_step() {
  StepThread& thread = step_thread();
  std::unique_lock lock(thread.mutex);
  thread.changed.wait(lock, [&] { return !thread.step_running; });
  if (thread.failed_with) {
    const int status = *thread.failed_with;
    lock.unlock();
    std::exit(status);
  }
}
