/*
 * Builds a libavfilter graph once, in open: a buffer source taking RGB24 frames, the parsed
 * palettegen/paletteuse chain, and a buffersink. send and receive then drive it with libavfilter's
 * push and pull calls. The filter contexts belong to the graph, so freeing the graph in the
 * destructor releases them too. open must succeed before send or receive are called.
 */
#include "gif_palette.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/error.h>
#include <libavutil/pixfmt.h>
}

#include <string>

namespace {

// A palette for each frame from that frame's colours alone, used for that frame alone.
constexpr const char* kPaletteFilters =
    "split[colours][picture];[colours]palettegen=stats_mode=single[palette];"
    "[picture][palette]paletteuse=new=1:dither=none";

std::string reason(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

}  // namespace

GifPalette::~GifPalette() { avfilter_graph_free(&graph_); }

bool GifPalette::open(int width, int height, int fps, std::string& error) {
  graph_ = avfilter_graph_alloc();
  // The comma expression stores the reason and yields false in a single return.
  if (graph_ == nullptr) return error = reason(AVERROR(ENOMEM)), false;
  graph_->nb_threads = 1;  // the encoder thread is the palette's thread
  // The buffer source takes its format as a key=value string, pix_fmt as the enum's number. A time
  // base of one tick a frame lets pts counted in frames map straight onto it: at fps 30 it is
  // 1/30, so frame 45 lands at 1.5 s.
  const std::string source_arguments =
      "video_size=" + std::to_string(width) + "x" + std::to_string(height) +
      ":pix_fmt=" + std::to_string(AV_PIX_FMT_RGB24) + ":time_base=1/" + std::to_string(fps) +
      ":pixel_aspect=1/1";
  // Each later step runs only while status is still non-negative, so the code reported at the end
  // is that of the first failure.
  int status = avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in",
                                            source_arguments.c_str(), nullptr, graph_);
  if (status >= 0) {
    status = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out",
                                          nullptr, nullptr, graph_);
  }
  // Both start null so that the frees below can run on every path, even when allocation was
  // skipped.
  AVFilterInOut* inputs = nullptr;
  AVFilterInOut* outputs = nullptr;
  if (status >= 0) {
    // The chain's open ends, named as libavfilter's parser expects: its input is fed by our
    // source's output, its output feeds our sink.
    outputs = avfilter_inout_alloc();
    inputs = avfilter_inout_alloc();
    if (outputs == nullptr || inputs == nullptr) status = AVERROR(ENOMEM);
  }
  if (status >= 0) {
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    // The parser may replace both lists with the ends it left unlinked, which is why they are
    // freed after it whatever the status.
    status = avfilter_graph_parse_ptr(graph_, kPaletteFilters, &inputs, &outputs, nullptr);
  }
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  // Configuring negotiates formats across the links; frames can be sent only after it succeeds.
  if (status >= 0) status = avfilter_graph_config(graph_, nullptr);
  if (status < 0) return error = reason(status), false;
  return true;
}

int GifPalette::send(AVFrame* rgb) {
  // AV_BUFFERSRC_FLAG_KEEP_REF makes the source take its own reference, so the caller's frame
  // stays valid and reusable after the call.
  return av_buffersrc_add_frame_flags(source_, rgb, AV_BUFFERSRC_FLAG_KEEP_REF);
}

int GifPalette::receive(AVFrame* paletted) { return av_buffersink_get_frame(sink_, paletted); }
