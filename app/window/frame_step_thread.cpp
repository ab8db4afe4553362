#include "frame_step_thread.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "frame_step.h"

namespace {

struct StepThread {
  std::mutex mutex;
  std::condition_variable changed;
  bool step_asked = false;
  bool step_running = false;
};

void run_steps(StepThread& thread) {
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
}
