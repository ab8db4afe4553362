/*
 * Opens the output with POSIX calls and wraps the descriptor in an AVIOContext whose write and
 * seek callbacks go straight to it, with this object as the opaque pointer. The first failed write
 * is kept in failure_ and makes every later write fail too, so one reason is reported. mark_whole
 * flushes libavformat's buffer and records the file's size as whole_end_. close flushes and closes
 * only when nothing failed, leaving the file open for cut_back_and_close to truncate to
 * whole_end_.
 */
#include "video_file.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// libavformat gathers written bytes up to this size before calling write_packet.
constexpr int kBufferBytes = 64 * 1024;

// libavformat before 61 hands the bytes to write as non-const.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WrittenBytes = const std::uint8_t*;
#else
using WrittenBytes = std::uint8_t*;
#endif

}  // namespace

std::unique_ptr<VideoFile> VideoFile::create(const std::string& path, bool overwrite,
                                             std::string& error) {
  // O_EXCL: an existing file is never replaced by accident, not even one made meanwhile.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);
  // Mode 0644, reduced by the process umask.
  const int descriptor = ::open(path.c_str(), flags, 0644);
  if (descriptor < 0) {
    error = errno == EEXIST ? "the file exists; add --overwrite to replace it"
                            : std::strerror(errno);
    return nullptr;
  }
  // The constructor can only report failure by leaving io_ null, checked next; the destructor then
  // closes the descriptor.
  std::unique_ptr<VideoFile> file(new VideoFile(descriptor));
  if (file->io_ == nullptr) {
    error = std::strerror(ENOMEM);
    return nullptr;
  }
  return file;
}

VideoFile::VideoFile(int descriptor) : descriptor_(descriptor) {
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
  if (buffer == nullptr) return;
  // The lambda bridges the byte pointer's const-ness, which depends on the libavformat version, to
  // the type write_packet takes.
  const auto write = [](void* opaque, WrittenBytes bytes, int size) {
    return write_packet(opaque, bytes, size);
  };
  // Write flag 1 and no read callback: the context only writes, and seek lets a muxer go back and
  // patch earlier bytes.
  io_ = avio_alloc_context(buffer, kBufferBytes, 1, this, nullptr, write, seek);
  if (io_ == nullptr) av_free(buffer);
}

VideoFile::~VideoFile() {
  if (io_ != nullptr) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  if (descriptor_ >= 0) ::close(descriptor_);
}

int VideoFile::write_packet(void* opaque, const unsigned char* bytes, int size) {
  auto* file = static_cast<VideoFile*>(opaque);
  if (file->failed()) return AVERROR(EIO);
  // write may take fewer bytes than asked; the loop sends the rest, and a call cut short by a
  // signal (EINTR) is retried.
  for (int done = 0; done < size;) {
    const ssize_t written = ::write(file->descriptor_, bytes + done, size - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write that returns 0 sets no errno, so it is reported as a full disk.
      const int error = written < 0 ? errno : ENOSPC;
      file->note_failure(error);
      return AVERROR(error);
    }
    done += static_cast<int>(written);
  }
  return size;
}

std::int64_t VideoFile::seek(void* opaque, std::int64_t offset, int whence) {
  auto* file = static_cast<VideoFile*>(opaque);
  // AVSEEK_SIZE asks for the file's size rather than a move, answered by fstat.
  if (whence & AVSEEK_SIZE) {
    struct stat status {};
    return ::fstat(file->descriptor_, &status) == 0 ? status.st_size : AVERROR(errno);
  }
  // AVSEEK_FORCE is a flag for libavformat; lseek takes only the plain SEEK_SET, SEEK_CUR or
  // SEEK_END.
  const off_t at = ::lseek(file->descriptor_, offset, whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : at;
}

void VideoFile::note_failure(int error) {
  if (failure_.empty()) failure_ = std::strerror(error);
}

bool VideoFile::mark_whole() {
  // Flushing first makes st_size include every byte libavformat has handed over; a write failing
  // during the flush is caught by failed() next.
  avio_flush(io_);
  struct stat status {};
  if (failed()) return false;
  if (::fstat(descriptor_, &status) != 0) {
    note_failure(errno);
    return false;
  }
  whole_end_ = status.st_size;
  return true;
}

bool VideoFile::close() {
  avio_flush(io_);
  if (failed()) return false;  // still open, to be cut back
  const int descriptor = descriptor_;
  // Marked closed before the call, so the destructor never closes it a second time even when close
  // reports an error.
  descriptor_ = -1;
  if (::close(descriptor) != 0) note_failure(errno);
  return !failed();
}

void VideoFile::cut_back_and_close(std::string_view closing) {
  if (descriptor_ < 0) return;
  // Whatever still waits in the buffer never reaches the file.
  if (::ftruncate(descriptor_, whole_end_) == 0 && !closing.empty()) {
    (void)::pwrite(descriptor_, closing.data(), closing.size(), whole_end_);
  }
  ::close(descriptor_);
  // A second call, and the destructor, then leave the descriptor alone.
  descriptor_ = -1;
}
