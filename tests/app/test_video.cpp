// The video's parts without a window or GL: the format a name chooses, where frames of each
// size go, the queue between the frame loop and the encoder thread, and frames handed to the
// recorder read back from its file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "frame_placement.h"
#include "frame_queue.h"
#include "video_format.h"
#include "video_reader.h"
#include "video_recorder.h"

using namespace std::chrono_literals;

namespace {

TEST(VideoFormat, TheNameChoosesTheFormatAndEveryRefusalSaysWhy) {
  const auto all_installed = [](const char*) { return true; };
  const auto no_vp9 = [](const char* name) { return std::string(name) != "libvpx-vp9"; };
  const std::string unknown = "expected a name ending in .mp4, .webm or .gif";
  const struct {
    const char* path;
    int fps;
    std::function<bool(const char*)> installed;
    const char* encoder;  // null: refused
    std::string refusal;
  } cases[] = {
      {"take.mp4", 30, all_installed, "libx264", ""},
      {"dir/TAKE.Mp4", 240, all_installed, "libx264", ""},
      {"take.webm", 30, all_installed, "libvpx-vp9", ""},
      {"take.gif", 50, all_installed, "gif", ""},
      {"take.gif", 51, all_installed, nullptr,
       "a GIF plays at most 50 frames a second; give --video-fps 50 or less"},
      {"take.webm", 30, no_vp9, nullptr,
       "the installed libavcodec has no VP9 encoder (libvpx-vp9); choose another of .mp4, "
       ".webm and .gif"},
      {"take.mp4", 30, no_vp9, "libx264", ""},
      {"take.avi", 30, all_installed, nullptr, unknown},
      {"take.mp4.part", 30, all_installed, nullptr, unknown},
      {"mp4", 30, all_installed, nullptr, unknown},
      {"", 30, all_installed, nullptr, unknown},
  };
  for (const auto& [path, fps, installed, encoder, refusal] : cases) {
    SCOPED_TRACE(std::string(path) + " at " + std::to_string(fps));
    EXPECT_EQ(video_refusal(path, fps, installed).value_or(""), refusal);
    if (encoder != nullptr) {
      EXPECT_STREQ(video_format_for(path)->encoder, encoder);
    }
  }
  // Debian's libavcodec has all three.
  for (const char* name : {"libx264", "libvpx-vp9", "gif"}) EXPECT_TRUE(encoder_installed(name));
}

TEST(FramePlacement, TheFirstSizeStaysAndOtherSizesAreScaledToFitCentred) {
  EXPECT_EQ(video_size_for({301, 201}, true), (FrameSize{302, 202}));
  EXPECT_EQ(video_size_for({301, 201}, false), (FrameSize{301, 201}));
  EXPECT_EQ(video_size_for({512, 512}, true), (FrameSize{512, 512}));
  const struct {
    FrameSize frame, first, video;
    PixelRect placed;
  } cases[] = {
      {{512, 512}, {512, 512}, {512, 512}, {0, 0, 512, 512}},
      {{301, 201}, {301, 201}, {302, 202}, {0, 0, 301, 201}},    // unscaled, padded
      {{302, 202}, {301, 201}, {302, 202}, {0, 0, 302, 202}},    // another size that fits
      {{600, 400}, {512, 512}, {512, 512}, {0, 85, 512, 341}},   // wider: bars above, below
      {{400, 600}, {512, 512}, {512, 512}, {85, 0, 341, 512}},   // taller: bars at the sides
      {{1024, 1024}, {512, 512}, {512, 512}, {0, 0, 512, 512}},  // larger: scaled down
      {{64, 32}, {512, 512}, {512, 512}, {0, 128, 512, 256}},    // smaller: scaled up
      {{1, 4000}, {512, 512}, {512, 512}, {255, 0, 1, 512}},     // at least one pixel
      {{4096, 1}, {301, 201}, {302, 202}, {0, 100, 302, 1}},
  };
  for (const auto& [frame, first, video, placed] : cases) {
    SCOPED_TRACE(std::to_string(frame.width) + " x " + std::to_string(frame.height));
    const PixelRect rect = place_frame(frame, first, video);
    EXPECT_EQ(rect, placed) << rect.x << " " << rect.y << " " << rect.width << " "
                            << rect.height;
  }
}

// Frame k: k x (k + 1) pixels, every byte k.
std::vector<unsigned char> numbered_frame(int k) {
  return std::vector<unsigned char>(static_cast<std::size_t>(k) * (k + 1) * 3,
                                    static_cast<unsigned char>(k));
}

TEST(FrameQueue, EveryFrameArrivesWholeAndInOrderThroughAShortQueue) {
  FrameQueue queue(2);
  constexpr int kFrames = 300;
  std::thread producer([&] {
    for (int k = 1; k <= kFrames; ++k) {
      const std::vector<unsigned char> frame = numbered_frame(k % 40 + 1);
      ASSERT_TRUE(queue.push(k % 40 + 1, k % 40 + 2, frame.data()));
    }
    queue.finish();
  });
  RgbFrame frame;
  int taken = 0;
  while (queue.pop(frame)) {
    ++taken;
    const int k = taken % 40 + 1;
    ASSERT_EQ(frame.width, k);
    ASSERT_EQ(frame.height, k + 1);
    ASSERT_EQ(frame.rgb, numbered_frame(k)) << "frame " << taken;
  }
  producer.join();
  EXPECT_EQ(taken, kFrames);
}

TEST(FrameQueue, AConsumerThatStopsReleasesTheWaitingProducer) {
  FrameQueue queue(1);
  const std::vector<unsigned char> pixel(3, 7);
  ASSERT_TRUE(queue.push(1, 1, pixel.data()));
  std::future<bool> waiting = std::async(std::launch::async, [&] {
    return queue.push(1, 1, pixel.data());  // the queue is full: this waits
  });
  EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout) << "a full queue waits";
  queue.stop_consuming();
  ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(waiting.get());
  EXPECT_FALSE(queue.push(1, 1, pixel.data()));
  RgbFrame frame;
  EXPECT_FALSE(queue.pop(frame));
}

class VideoRecorder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir_template = (std::filesystem::temp_directory_path() / "velmar-video-XXXXXX");
    ASSERT_NE(mkdtemp(dir_template.data()), nullptr);
    dir_ = dir_template;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

// A frame of `width` x `height`, bottom row first as GL reads it: black, with a square of
// pure blue, green or red (by `k`) in its lower left quarter.
std::vector<unsigned char> square_frame(int width, int height, int k) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3, 0);
  for (int y = 0; y < height / 2; ++y) {
    for (int x = 0; x < width / 2; ++x) {
      rgb[(static_cast<std::size_t>(y) * width + x) * 3 + k % 3] = 255;
    }
  }
  return rgb;
}

// The mean difference per channel of a decoded frame (top row first) from `expected` (bottom
// row first), `width` x `height`.
double mean_difference(const std::vector<unsigned char>& decoded,
                       const std::vector<unsigned char>& expected, int width, int height) {
  long long sum = 0;
  for (int row = 0; row < height; ++row) {
    for (int at = 0; at < width * 3; ++at) {
      sum += std::abs(decoded[static_cast<std::size_t>(row) * width * 3 + at] -
                      expected[static_cast<std::size_t>(height - 1 - row) * width * 3 + at]);
    }
  }
  return static_cast<double>(sum) / (3.0 * width * height);
}

// Through the encoder thread and back: each format's frames in order, upright, at the first
// frame's size; a frame of another size is fitted (32 x 32 into 64 x 48: 48 x 48 at x = 8).
TEST_F(VideoRecorder, HandedFramesComeBackFromTheFileUprightAndInOrder) {
  for (const char* extension : {".mp4", ".webm", ".gif"}) {
    SCOPED_TRACE(extension);
    const std::string path = dir_ + "/squares" + extension;
    ASSERT_TRUE(start_video(path, 30, false));
    ASSERT_TRUE(video_recording());
    for (int k = 0; k < 12; ++k) hand_video_frame(64, 48, square_frame(64, 48, k).data());
    hand_video_frame(32, 32, square_frame(32, 32, 0).data());
    ASSERT_TRUE(stop_video());
    EXPECT_FALSE(video_recording());
    const DecodedVideo video = decode_video(path);
    ASSERT_EQ(video.error, "");
    EXPECT_EQ(video.complaints, 0);
    EXPECT_EQ(video.width, 64);
    EXPECT_EQ(video.height, 48);
    EXPECT_NEAR(video.frames_per_second, 30, 1.0);
    ASSERT_EQ(video.frames.size(), 13u);
    for (int k = 0; k < 12; ++k) {
      EXPECT_LT(mean_difference(video.frames[k], square_frame(64, 48, k), 64, 48), 6.0)
          << "frame " << k;
    }
    // The fitted frame: its red square fills x 8 to 32, y 24 to 48 from the top; black
    // around.
    const std::vector<unsigned char>& last = video.frames[12];
    const auto pixel = [&](int x, int y) {
      return &last[(static_cast<std::size_t>(y) * 64 + x) * 3];
    };
    EXPECT_GT(pixel(20, 36)[0], 200);
    EXPECT_LT(pixel(20, 36)[1] + pixel(20, 36)[2], 40);
    for (const auto& [x, y] : {std::pair{3, 36}, std::pair{60, 36}, std::pair{44, 10}}) {
      EXPECT_LT(pixel(x, y)[0] + pixel(x, y)[1] + pixel(x, y)[2], 40) << x << ", " << y;
    }
  }
}

// A failed step ends the program through exit(1), Escape through exit(0): either way the video
// is finished at exit, its last frames encoded and its end written.
TEST_F(VideoRecorder, AnExitFinishesTheVideoWithEveryFrameHanded) {
  const std::string path = dir_ + "/ended.mp4";
  EXPECT_EXIT(
      {
        start_video(path, 30, false);
        stop_video_at_exit();
        for (int k = 0; k < 5; ++k) hand_video_frame(64, 48, square_frame(64, 48, k).data());
        std::exit(1);
      },
      ::testing::ExitedWithCode(1), "");
  const DecodedVideo video = decode_video(path);
  EXPECT_EQ(video.error, "");
  EXPECT_EQ(video.frames.size(), 5u);
  std::ifstream file(path, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(file), {});
  EXPECT_EQ(bytes.substr(bytes.size() - 12, 4), "mfro") << "the fragments' index ends it";
}

TEST_F(VideoRecorder, AVideoThatNeverGotAFrameIsRemovedAndAnExistingFileIsKept) {
  const std::string path = dir_ + "/empty.mp4";
  ASSERT_TRUE(start_video(path, 30, false));
  EXPECT_TRUE(stop_video());
  EXPECT_FALSE(std::filesystem::exists(path));

  std::ofstream(path) << "precious";
  std::FILE* err = std::tmpfile();
  EXPECT_FALSE(start_video(path, 30, false, err));
  EXPECT_FALSE(video_recording());
  std::rewind(err);
  char line[256] = {};
  EXPECT_NE(std::fgets(line, sizeof line, err), nullptr);
  std::fclose(err);
  EXPECT_EQ(std::string(line), "velmar_stable_fluids: --video " + path +
                                   ": the file exists; add --overwrite to replace it\n");
  std::ifstream kept(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "precious");
}

}  // namespace
