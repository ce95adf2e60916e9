// FFmpeg's libraries, opened at run time the first time a video is written,
// so that every other run of the program starts without loading them (and
// the hundred-odd libraries they pull in). The table holds the functions the
// video writer calls, with FFmpeg's own types.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <string>

namespace lv {

#define LV_FFMPEG_FUNCTIONS(X)                                                                    \
  X(avutil, av_strerror)                                                                          \
  X(avutil, av_log_set_level)                                                                     \
  X(avutil, av_dict_set)                                                                          \
  X(avutil, av_dict_set_int)                                                                      \
  X(avutil, av_dict_free)                                                                         \
  X(avutil, av_frame_alloc)                                                                       \
  X(avutil, av_frame_free)                                                                        \
  X(avutil, av_frame_get_buffer)                                                                  \
  X(avutil, av_frame_make_writable)                                                               \
  X(avcodec, avcodec_find_encoder_by_name)                                                        \
  X(avcodec, avcodec_alloc_context3)                                                              \
  X(avcodec, avcodec_free_context)                                                                \
  X(avcodec, avcodec_open2)                                                                       \
  X(avcodec, avcodec_parameters_from_context)                                                     \
  X(avcodec, avcodec_send_frame)                                                                  \
  X(avcodec, avcodec_receive_packet)                                                              \
  X(avcodec, av_packet_alloc)                                                                     \
  X(avcodec, av_packet_free)                                                                      \
  X(avcodec, av_packet_rescale_ts)                                                                \
  X(avformat, avformat_alloc_output_context2)                                                     \
  X(avformat, avformat_new_stream)                                                                \
  X(avformat, avformat_free_context)                                                              \
  X(avformat, avformat_write_header)                                                              \
  X(avformat, av_interleaved_write_frame)                                                         \
  X(avformat, av_write_trailer)                                                                   \
  X(avformat, avio_open)                                                                          \
  X(avformat, avio_closep)

struct FfmpegLibrary {
#define LV_FFMPEG_POINTER(lib, name) decltype(&::name) name = nullptr;
  LV_FFMPEG_FUNCTIONS(LV_FFMPEG_POINTER)
#undef LV_FFMPEG_POINTER
};

// The libraries of the FFmpeg version the program was built against
// (libavformat.so.59 and its kin on Debian 12), opened once and kept for the
// process's life. nullptr with error set (naming what to install) when one
// is missing or lacks a function.
const FfmpegLibrary* OpenFfmpeg(std::string* error);

}  // namespace lv
