// Frames on their way from the frame loop to the encoder thread, one producer and one
// consumer. At most `capacity` frames wait: a producer that finds the queue full waits for
// room, so no frame is ever dropped. Buffers go round between the two sides, so a long video
// allocates nothing per frame once they have their size.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

// A drawn frame as OpenGL reads it back: rows bottom first, 3 bytes (RGB) a pixel.
struct RgbFrame {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
};

class FrameQueue {
 public:
  explicit FrameQueue(std::size_t capacity) : capacity_(capacity) {}

  // Copies a frame in, after waiting for room. False, with nothing queued, once the consumer
  // has stopped.
  bool push(int width, int height, const unsigned char* rgb);

  // Moves the oldest frame into `frame`, waiting for one; the buffer `frame` held goes back
  // for reuse. False once the producer has finished and nothing waits, or the consumer stopped.
  bool pop(RgbFrame& frame);

  // The producer is done: pop hands out what waits, then returns false.
  void finish();

  // The consumer gives up (a write failed): a waiting push returns at once, later ones too.
  void stop_consuming();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<RgbFrame> waiting_;
  std::vector<std::vector<unsigned char>> spare_;
  const std::size_t capacity_;
  bool finished_ = false;
  bool stopped_ = false;
};
