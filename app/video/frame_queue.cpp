/*
 * Implements the bounded handoff with one mutex and one condition variable that each state change
 * notifies, so every wait rechecks its predicate. Buffers go round: pop hands the caller's old
 * buffer to spare_, and push takes one from there before copying into it.
 */
#include "frame_queue.h"

#include <cstring>

bool FrameQueue::push(int width, int height, const unsigned char* rgb) {
  std::vector<unsigned char> buffer;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || waiting_.size() < capacity_; });
    if (stopped_) return false;
    if (!spare_.empty()) {
      buffer = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  // Copied outside the lock: with one producer the room found above stays free meanwhile.
  buffer.resize(static_cast<std::size_t>(width) * height * 3);
  std::memcpy(buffer.data(), rgb, buffer.size());
  {
    std::lock_guard lock(mutex_);
    // Checked again because stop_consuming may have run during the copy; the copied buffer is then
    // dropped.
    if (stopped_) return false;
    waiting_.push_back({width, height, std::move(buffer)});
  }
  changed_.notify_all();
  return true;
}

bool FrameQueue::pop(RgbFrame& frame) {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || finished_ || !waiting_.empty(); });
    // Once finished_ is set, pop still drains waiting_ and returns false only when it is empty,
    // while stopped_ returns false at once.
    if (stopped_ || waiting_.empty()) return false;
    // An unused vector (capacity 0) is not kept; a used one goes to spare_, where a later resize
    // to the same size allocates nothing.
    if (frame.rgb.capacity() != 0) spare_.push_back(std::move(frame.rgb));
    frame = std::move(waiting_.front());
    waiting_.pop_front();
  }
  changed_.notify_all();
  return true;
}

void FrameQueue::finish() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

void FrameQueue::stop_consuming() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}
