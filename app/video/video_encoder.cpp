#include "video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace {

std::string reason(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

// Settings of each encoder: quality that keeps the frames' flat colours and thin lines, at a
// speed that keeps up with the frame loop on two cores.
void choose_encoder_options(const VideoFormat& format, AVCodecContext* encoder) {
  if (std::strcmp(format.encoder, "libx264") == 0) {
    // The fastest preset: a third of the processor time of "veryfast" a frame (1.8 against
    // 5 ms at 512 x 512, measured) for files three times the size, of the same quality.
    av_opt_set(encoder->priv_data, "preset", "ultrafast", 0);
    av_opt_set(encoder->priv_data, "crf", "18", 0);
  } else if (std::strcmp(format.encoder, "libvpx-vp9") == 0) {
    av_opt_set(encoder->priv_data, "deadline", "realtime", 0);
    av_opt_set(encoder->priv_data, "cpu-used", "8", 0);
    av_opt_set(encoder->priv_data, "row-mt", "1", 0);
    // No frames held back to look ahead: at 4096 x 4096 they took gigabytes.
    av_opt_set(encoder->priv_data, "lag-in-frames", "0", 0);
    av_opt_set(encoder->priv_data, "crf", "24", 0);
    encoder->bit_rate = 0;  // constant quality
  } else if (format.paletted) {
    // No cropping to the changed part and no transparent unchanged pixels: the encoder finds
    // both by comparing palette indices with the frame before, which, each frame having a
    // palette of its own, may mean another colour.
    av_opt_set(encoder->priv_data, "gifflags", "0", 0);
  }
}

}  // namespace

VideoEncoder::VideoEncoder(const VideoFormat& format, int fps, std::unique_ptr<VideoFile> file)
    : format_(format), fps_(fps), file_(std::move(file)) {}

VideoEncoder::~VideoEncoder() {
  sws_freeContext(scaler_);
  sws_freeContext(to_encoder_);
  av_packet_free(&packet_);
  av_frame_free(&encoded_);
  av_frame_free(&canvas_);
  avcodec_free_context(&encoder_);
  avformat_free_context(container_);
}

bool VideoEncoder::fail(const std::string& what, int error) {
  if (failure_.empty()) {
    // A failed write says why in the system's words; the library's code would only echo it.
    failure_ = file_->failed() ? file_->failure() : what + ": " + reason(error);
  }
  return false;
}

bool VideoEncoder::open(FrameSize first) {
  first_ = first;
  video_ = video_size_for(first, !format_.paletted);
  int status = avformat_alloc_output_context2(&container_, nullptr, format_.muxer, nullptr);
  if (status < 0) return fail("the container", status);
  container_->pb = file_->io();
  container_->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (!set_up_encoder()) return false;

  canvas_ = av_frame_alloc();
  encoded_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (canvas_ == nullptr || encoded_ == nullptr || packet_ == nullptr) {
    return fail("memory", AVERROR(ENOMEM));
  }
  canvas_->format = AV_PIX_FMT_RGB24;
  canvas_->width = video_.width;
  canvas_->height = video_.height;
  if ((status = av_frame_get_buffer(canvas_, 0)) < 0) return fail("memory", status);
  if (format_.paletted) {
    std::string error;
    if (!palette_.open(video_.width, video_.height, fps_, error)) {
      failure_ = "the GIF palette: " + error;
      return false;
    }
  } else {
    encoded_->format = encoder_->pix_fmt;
    encoded_->width = video_.width;
    encoded_->height = video_.height;
    if ((status = av_frame_get_buffer(encoded_, 0)) < 0) return fail("memory", status);
    // Each 2 x 2 block's colour as the mean of its pixels: what players' smooth upsampling
    // brings back closest to the thin lines and cell edges (measured against the pictures: a
    // mean difference over lit pixels of 5.2 of 255, against 6.6 from a bilinear filter).
    to_encoder_ = sws_getContext(video_.width, video_.height, AV_PIX_FMT_RGB24, video_.width,
                                 video_.height, AV_PIX_FMT_YUV420P, SWS_AREA | SWS_ACCURATE_RND,
                                 nullptr, nullptr, nullptr);
    if (to_encoder_ == nullptr) return fail("the colour conversion", AVERROR(ENOMEM));
    // The frames' RGB is full range; the video is limited-range BT.709, as tagged.
    sws_setColorspaceDetails(to_encoder_, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                             sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
  }

  AVDictionary* options = nullptr;
  if (std::strcmp(format_.muxer, "mp4") == 0) {
    // Fragments that the program ends itself, each one whole on disk before the next begins:
    // a file cut short by a full disk still plays up to its last fragment.
    av_dict_set(&options, "movflags", "frag_custom+empty_moov+default_base_moof", 0);
  }
  status = avformat_write_header(container_, &options);
  av_dict_free(&options);
  if (status < 0 || !file_->mark_whole()) return fail("the container's header", status);
  return true;
}

bool VideoEncoder::set_up_encoder() {
  const AVCodec* codec = avcodec_find_encoder_by_name(format_.encoder);
  if (codec == nullptr) return fail(format_.encoder, AVERROR_ENCODER_NOT_FOUND);
  encoder_ = avcodec_alloc_context3(codec);
  if (encoder_ == nullptr) return fail("memory", AVERROR(ENOMEM));
  encoder_->width = video_.width;
  encoder_->height = video_.height;
  encoder_->time_base = {1, fps_};
  encoder_->framerate = {fps_, 1};
  encoder_->sample_aspect_ratio = {1, 1};
  encoder_->pix_fmt = format_.paletted ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_YUV420P;
  // The encoder thread alone, leaving the other cores to the frame loop: H.264 then costs half
  // the processor time a frame of its own threads (1.6 against 3.1 ms at 512 x 512, measured).
  encoder_->thread_count = 1;
  // A key frame every second: where a fragment or cluster may end, and where players seek.
  encoder_->gop_size = fps_;
  if (!format_.paletted) {
    encoder_->color_range = AVCOL_RANGE_MPEG;
    encoder_->colorspace = AVCOL_SPC_BT709;
    encoder_->color_primaries = AVCOL_PRI_BT709;
    encoder_->color_trc = AVCOL_TRC_BT709;
  }
  if (container_->oformat->flags & AVFMT_GLOBALHEADER) {
    encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  choose_encoder_options(format_, encoder_);
  int status = avcodec_open2(encoder_, codec, nullptr);
  if (status < 0) return fail(format_.encoder, status);
  stream_ = avformat_new_stream(container_, nullptr);
  if (stream_ == nullptr) return fail("memory", AVERROR(ENOMEM));
  stream_->time_base = encoder_->time_base;
  stream_->avg_frame_rate = encoder_->framerate;
  status = avcodec_parameters_from_context(stream_->codecpar, encoder_);
  return status >= 0 || fail(format_.encoder, status);
}

void VideoEncoder::place_on_canvas(const RgbFrame& frame) {
  const FrameSize size{frame.width, frame.height};
  const PixelRect rect = place_frame(size, first_, video_);
  if (rect != placed_) {
    for (int row = 0; row < video_.height; ++row) {
      std::memset(canvas_->data[0] + row * canvas_->linesize[0], 0, video_.width * 3);
    }
    placed_ = rect;
  }
  const std::size_t row_bytes = static_cast<std::size_t>(frame.width) * 3;
  // The frame's rows come bottom first: its top row is its last.
  const unsigned char* top_row = frame.rgb.data() + (frame.height - 1) * row_bytes;
  unsigned char* corner = canvas_->data[0] + rect.y * canvas_->linesize[0] + rect.x * 3;
  if (rect.width == frame.width && rect.height == frame.height) {
    for (int row = 0; row < frame.height; ++row) {
      std::memcpy(corner + row * canvas_->linesize[0], top_row - row * row_bytes, row_bytes);
    }
    return;
  }
  scaler_ = sws_getCachedContext(scaler_, frame.width, frame.height, AV_PIX_FMT_RGB24,
                                 rect.width, rect.height, AV_PIX_FMT_RGB24, SWS_AREA, nullptr,
                                 nullptr, nullptr);
  if (scaler_ == nullptr) return;  // left black; only memory can run out here
  const int source_stride = -static_cast<int>(row_bytes);
  sws_scale(scaler_, &top_row, &source_stride, 0, frame.height, &corner, canvas_->linesize);
}

bool VideoEncoder::add(const RgbFrame& frame) {
  if (!failure_.empty()) return false;
  if (frames_added_ == 0 && !open({frame.width, frame.height})) return false;
  const std::int64_t pts = frames_added_++;
  int status = 0;
  if (!format_.paletted && FrameSize{frame.width, frame.height} == video_) {
    // The common case, a frame of the video's own size: converted straight from its rows,
    // read upwards, without the canvas.
    if ((status = av_frame_make_writable(encoded_)) < 0) return fail("memory", status);
    const unsigned char* top_row = frame.rgb.data() + (frame.height - 1) * frame.width * 3;
    const int upwards = -frame.width * 3;
    sws_scale(to_encoder_, &top_row, &upwards, 0, frame.height, encoded_->data,
              encoded_->linesize);
    encoded_->pts = pts;
    return encode(encoded_);
  }
  if ((status = av_frame_make_writable(canvas_)) < 0) return fail("memory", status);
  place_on_canvas(frame);
  canvas_->pts = pts;
  if (format_.paletted) {
    if ((status = palette_.send(canvas_)) < 0) return fail("the GIF palette", status);
    while ((status = palette_.receive(encoded_)) >= 0) {
      const bool encoded = encode(encoded_);
      av_frame_unref(encoded_);
      if (!encoded) return false;
    }
    return status == AVERROR(EAGAIN) || fail("the GIF palette", status);
  }
  if ((status = av_frame_make_writable(encoded_)) < 0) return fail("memory", status);
  sws_scale(to_encoder_, canvas_->data, canvas_->linesize, 0, video_.height, encoded_->data,
            encoded_->linesize);
  encoded_->pts = canvas_->pts;
  return encode(encoded_);
}

bool VideoEncoder::encode(AVFrame* frame) {
  const int status = avcodec_send_frame(encoder_, frame);
  if (status < 0) return fail(format_.encoder, status);
  return write_packets();
}

bool VideoEncoder::write_packets() {
  int status = 0;
  while ((status = avcodec_receive_packet(encoder_, packet_)) >= 0) {
    av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    // A fragment or cluster ends before each key frame, so that each begins with one; what
    // came before is then whole on disk.
    if (!format_.paletted && (packet_->flags & AV_PKT_FLAG_KEY) && packets_written_ > 0) {
      if (av_write_frame(container_, nullptr) < 0 || !file_->mark_whole()) {
        av_packet_unref(packet_);
        return fail("writing", AVERROR(EIO));
      }
    }
    status = av_write_frame(container_, packet_);
    av_packet_unref(packet_);
    if (status < 0) return fail("writing", status);
    ++packets_written_;
    // A GIF's images are whole on disk as they are written.
    if (format_.paletted && !file_->mark_whole()) return fail("writing", AVERROR(EIO));
  }
  return status == AVERROR(EAGAIN) || status == AVERROR_EOF || fail(format_.encoder, status);
}

bool VideoEncoder::finish() {
  if (frames_added_ == 0 && failure_.empty()) return file_->close();
  bool ended = failure_.empty();
  if (ended && format_.paletted) {
    int status = palette_.send(nullptr);
    while (status >= 0 && (status = palette_.receive(encoded_)) >= 0) {
      ended = encode(encoded_);
      av_frame_unref(encoded_);
      if (!ended) break;
    }
    if (ended && status != AVERROR_EOF) ended = fail("the GIF palette", status);
  }
  if (ended) ended = encode(nullptr);
  if (ended) {
    const int status = av_write_trailer(container_);
    ended = status >= 0 || fail("the container's end", status);
  }
  if (ended && file_->close()) return true;
  fail("closing", AVERROR(EIO));
  // GIF: the trailer byte ends the file after its last whole image.
  file_->cut_back_and_close(format_.paletted ? ";" : "");
  return false;
}
