/*
 * Decodes a whole video file to RGB with libavformat, libavcodec and libswscale, for tests to
 * compare with the frames they handed in. decode_video installs a log callback that counts
 * error-level messages in a shared counter, then opens the file. It decodes each packet, then the
 * frames the decoder still holds, converting each through to_rgb, and at the end restores the
 * default callback. Size comes from the decoded frames and the rate from their first and last
 * timestamps.
 */
#include "video_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <memory>

namespace {

std::atomic<int> complaints{0};

// libavutil's levels grow less severe as they rise, so this counts panic, fatal and error messages
// and ignores warnings.
void count_complaints(void*, int level, const char*, va_list) {
  if (level <= AV_LOG_ERROR) complaints.fetch_add(1);
}

// The decoded frame as RGB, converted with the colours the stream is tagged with.
std::vector<unsigned char> to_rgb(const AVFrame* frame) {
  SwsContext* converter = sws_getContext(
      frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
      frame->height, AV_PIX_FMT_RGB24, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
      nullptr, nullptr, nullptr);
  // An untagged stream uses the library's default coefficients. The source is full range only when
  // tagged JPEG, and the RGB side is full range with brightness 0 and contrast and saturation 1 <<
  // 16, which is 1.0.
  const int colorspace = frame->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT
                                                                      : frame->colorspace;
  sws_setColorspaceDetails(converter, sws_getCoefficients(colorspace),
                           frame->color_range == AVCOL_RANGE_JPEG, sws_getCoefficients(SWS_CS_DEFAULT),
                           1, 0, 1 << 16, 1 << 16);
  std::vector<unsigned char> rgb(static_cast<std::size_t>(frame->width) * frame->height * 3);
  unsigned char* planes[1] = {rgb.data()};
  const int strides[1] = {frame->width * 3};
  sws_scale(converter, frame->data, frame->linesize, 0, frame->height, planes, strides);
  sws_freeContext(converter);
  return rgb;
}

}  // namespace

DecodedVideo decode_video(const std::string& path) {
  DecodedVideo video;
  complaints = 0;
  av_log_set_callback(count_complaints);
  AVFormatContext* container = nullptr;
  if (avformat_open_input(&container, path.c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(container, nullptr) < 0 || container->nb_streams != 1) {
    avformat_close_input(&container);
    video.error = "cannot open " + path;
    return video;
  }
  AVStream* stream = container->streams[0];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, stream->codecpar);
  // Makes the decoder report small damage as an error instead of concealing it, so a broken file
  // shows in error.
  decoder->err_recognition = AV_EF_EXPLODE;
  if (avcodec_open2(decoder, codec, nullptr) < 0) video.error = "cannot decode " + path;
  video.codec = codec->name;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::int64_t first_pts = 0, last_pts = 0;
  const auto receive = [&] {
    while (avcodec_receive_frame(decoder, frame) >= 0) {
      if (video.frames.empty()) first_pts = frame->best_effort_timestamp;
      last_pts = frame->best_effort_timestamp;
      video.width = frame->width;
      video.height = frame->height;
      video.frames.push_back(to_rgb(frame));
    }
  };
  int status = 0;
  while (video.error.empty() && (status = av_read_frame(container, packet)) >= 0) {
    if (avcodec_send_packet(decoder, packet) < 0) video.error = "a packet did not decode";
    av_packet_unref(packet);
    receive();
  }
  if (status != AVERROR_EOF && video.error.empty()) video.error = "reading stopped early";
  // A null packet puts the decoder into draining, so frames it still holds reach receive.
  avcodec_send_packet(decoder, nullptr);
  receive();
  // For 13 frames with timestamps 0 to 12 in a time base of 1/30: 12 / (12 x 1/30) = 30. Fewer
  // than two frames leave the rate 0.
  if (video.frames.size() > 1) {
    video.frames_per_second = static_cast<double>(video.frames.size() - 1) /
                              (static_cast<double>(last_pts - first_pts) * av_q2d(stream->time_base));
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&container);
  av_log_set_callback(av_log_default_callback);
  video.complaints = complaints;
  return video;
}
