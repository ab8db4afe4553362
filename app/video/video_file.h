// The video's file, written by the program's own calls under libavformat's output: a write
// that fails (a full disk) is seen where it happens, and the file can then be cut back to where
// it last ended whole, so that it plays up to there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct AVIOContext;

class VideoFile {
 public:
  // Creates the file at `path`, an existing one only with `overwrite`. Null on failure, with
  // the reason in `error`.
  static std::unique_ptr<VideoFile> create(const std::string& path, bool overwrite,
                                           std::string& error);
  ~VideoFile();
  VideoFile(const VideoFile&) = delete;
  VideoFile& operator=(const VideoFile&) = delete;

  // The output to hand libavformat.
  AVIOContext* io() const { return io_; }

  // Once the container has written a whole unit (its header, a fragment, a frame): writes what
  // waits and takes the file's end as whole. False when a write failed.
  bool mark_whole();

  bool failed() const { return !failure_.empty(); }
  // Why the first failed write failed, as the system says it.
  const std::string& failure() const { return failure_; }

  // Writes what waits and closes the file. False when a write failed (the file then stays open
  // to be cut back) or the close did.
  bool close();
  // After a failure: cuts the file back to its last whole end, appends `closing` (the bytes its
  // container ends with, if any) and closes it.
  void cut_back_and_close(std::string_view closing);

 private:
  explicit VideoFile(int descriptor);
  static int write_packet(void* opaque, const unsigned char* bytes, int size);
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence);
  void note_failure(int error);

  int descriptor_ = -1;
  AVIOContext* io_ = nullptr;
  std::int64_t whole_end_ = 0;
  std::string failure_;
};
