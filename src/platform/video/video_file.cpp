#include "platform/video/video_file.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/files/atomic_file.h"
#include "platform/video/ffmpeg_library.h"
#include "platform/video/yuv_conversion.h"

namespace lv {
namespace {

// Only reached once OpenVideoFile has opened the libraries.
const FfmpegLibrary& Ff() { return *OpenFfmpeg(nullptr); }

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  Ff().av_strerror(code, text, sizeof text);
  return text;
}

// ASCII letters of text are lowered before comparing, so .MP4 matches, but suffix itself must be
// given in lower case.
bool EndsWith(const std::string& text, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = text[text.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

struct Container {
  const char* format;       // FFmpeg's muxer
  const char* encoders[2];  // in order of preference
};

// Where the container comes from the extension; nullptr for one we do not write.
const Container* ContainerFor(const std::string& path) {
  static constexpr Container kMp4{"mp4", {"libx264", nullptr}};
  static constexpr Container kWebm{"webm", {"libvpx-vp9", nullptr}};
  static constexpr Container kMkv{"matroska", {"libx264", "libvpx-vp9"}};
  if (EndsWith(path, ".mp4")) return &kMp4;
  if (EndsWith(path, ".webm")) return &kWebm;
  if (EndsWith(path, ".mkv")) return &kMkv;
  return nullptr;
}

// The FIFO at path, opened for writing when it has a reader; -1 with fifo
// false when path is no FIFO (a link is none: it is replaced like a file).
// Opening does not wait for a reader: one with none is refused at once. The
// descriptor stays non-blocking, for the relay.
int OpenFifoForWriting(const std::string& path, bool& fifo, std::string& error) {
  struct stat st;
  fifo = lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
  if (!fifo) return -1;
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = errno == ENXIO ? "the FIFO has no reader" : std::strerror(errno);
    return -1;
  }
  if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
    error = "not a regular file";
    close(fd);
    return -1;
  }
  return fd;
}

// Why the relay gave a FIFO up when its reader took nothing after a stop.
constexpr int kReaderStalled = -1;
// How long a reader may take nothing once the run is stopping.
constexpr int kStalledMs = 250;

// Frames waiting for the encoder: a fixed ring, filled by the caller and
// emptied by the encoding thread.
constexpr int kSlots = 3;

class FfmpegVideoFile final : public VideoFile {
 public:
  ~FfmpegVideoFile() override {
    if (!finished_) Finish(nullptr);
    Ff().av_frame_free(&frame_);
    Ff().av_packet_free(&packet_);
    Ff().avcodec_free_context(&codec_);
    if (format_ != nullptr) {
      if (format_->pb != nullptr) Ff().avio_closep(&format_->pb);
      Ff().avformat_free_context(format_);
    }
    StopRelay();
    AbandonReplacement(file_);
  }

  bool Open(const VideoSettings& settings, std::string* error);
  // The rest of opening, on the encoding thread; an empty text on success.
  std::string StartEncoder(const AVCodec* encoder, AVDictionary** options, bool mp4);

  bool AddFrame(const uint32_t* pixels, int32_t pitch) override {
    int slot;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      space_.wait(lock, [&] { return queued_ < kSlots || failed_; });
      if (failed_) return false;
      // The sum head_ + queued_ stays on the same slot even if the encoder finishes a frame
      // meanwhile: head 1 with 2 queued gives slot 0, and so does head 2 with 1 queued. That is
      // why the copy below needs no lock.
      slot = (head_ + queued_) % kSlots;
    }
    // The slot is ours alone until it is queued; padding stays black.
    uint32_t* out = slots_[slot].data();
    for (int32_t y = 0; y < height_; ++y) {
      std::memcpy(out + static_cast<size_t>(y) * paddedWidth_, pixels + static_cast<size_t>(y) * pitch,
                  static_cast<size_t>(width_) * sizeof(uint32_t));
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++queued_;
    }
    work_.notify_one();
    return true;
  }

  bool Finish(std::string* error) override {
    if (!finished_) {
      finished_ = true;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
      }
      work_.notify_one();
      if (thread_.joinable()) thread_.join();
      // What the encoder still holds, then the index.
      if (!failed_) Drain(nullptr);
      if (!failed_) {
        const int code = Ff().av_write_trailer(format_);
        if (code < 0) Fail("cannot finish the video: " + AvError(code));
      }
      if (format_->pb != nullptr) {
        const int code = Ff().avio_closep(&format_->pb);
        if (code < 0 && !failed_) Fail("cannot close the video: " + AvError(code));
      }
      // A file appears under its name only when it plays.
      std::string why;
      if (pipe_ >= 0) {
        StopRelay();
        if (relayError_ == kReaderStalled) {
          failure_ = path_ + ": the reader of the pipe took nothing more";
          failed_ = true;
        } else if (relayError_ != 0) {
          Fail("cannot write the video: " + std::string(std::strerror(relayError_)));
        }
      } else if (failed_) {
        AbandonReplacement(file_);
      } else if (!CommitReplacement(file_, false, &why)) {
        Fail("cannot put the video in place: " + why);
      }
    }
    if (failed_ && error != nullptr) *error = failure_;
    return !failed_;
  }

 private:
  // Takes mutex_ itself, so it must not be called with the lock held. The first reason is kept,
  // and a caller waiting in AddFrame is woken to see failed_.
  void Fail(const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failed_) failure_ = path_ + ": " + why;
    failed_ = true;
    space_.notify_all();
  }

  // Sends one frame (or, for nullptr, the end) and writes the packets that
  // come out.
  void Drain(AVFrame* frame) {
    int code = Ff().avcodec_send_frame(codec_, frame);
    if (code < 0) return Fail("cannot encode the video: " + AvError(code));
    for (;;) {
      code = Ff().avcodec_receive_packet(codec_, packet_);
      // One frame may yield no packet or several. EAGAIN means the encoder wants more input; EOF
      // comes after the flush.
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return;
      if (code < 0) return Fail("cannot encode the video: " + AvError(code));
      // The encoder counts in frame durations, while the muxer may have chosen another unit in the
      // header: frame 3 at 30 a second becomes 1536 if the stream counts in 1/15360 s.
      Ff().av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      code = Ff().av_interleaved_write_frame(format_, packet_);
      if (code < 0) return Fail("cannot write the video: " + AvError(code));
    }
  }

  // Copies what FFmpeg writes into our pipe over to the FIFO. A reader
  // that takes nothing is waited for, except once the run is stopping: then
  // it is given up after kStalledMs. Giving up (or a failed write) closes
  // our pipe's read end, which makes every write into it fail at once,
  // wherever FFmpeg waits.
  void RelayLoop() {
    std::vector<char> buffer(1 << 16);
    int failure = 0;
    while (failure == 0) {
      const ssize_t n = read(relayIn_, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // FFmpeg is done
      for (size_t done = 0; done < static_cast<size_t>(n) && failure == 0;) {
        const ssize_t w = write(pipe_, buffer.data() + done, static_cast<size_t>(n) - done);
        if (w > 0) {
          done += static_cast<size_t>(w);
        } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
          pollfd room{pipe_, POLLOUT, 0};
          if (poll(&room, 1, kStalledMs) == 0 && stopRequested_ != nullptr && stopRequested_()) {
            failure = kReaderStalled;
          }
        } else {
          failure = w < 0 ? errno : EIO;
        }
      }
    }
    relayError_ = failure;
    close(relayIn_);
    relayIn_ = -1;
  }

  // Ends the relay once FFmpeg has written everything, and closes the FIFO.
  void StopRelay() {
    if (relayOut_ >= 0) close(relayOut_);
    relayOut_ = -1;
    if (relay_.joinable()) relay_.join();
    if (pipe_ >= 0) close(pipe_);
    pipe_ = -1;
  }

  void EncodeLoop() {
    int64_t pts = 0;
    for (;;) {
      int slot;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_.wait(lock, [&] { return queued_ > 0 || closing_; });
        // Closing ends the loop only once the ring is empty, so frames queued before Finish are
        // still taken.
        if (queued_ == 0) return;
        slot = head_;
      }
      // After a failure slots are still taken and released, just not encoded. Reading failed_
      // unlocked works because, while this thread runs, it is the one that sets it.
      if (!failed_) {
        // The encoder may still hold the buffers of an earlier frame; this gives the frame fresh
        // ones then, so the plane pointers have to be read afterwards.
        int code = Ff().av_frame_make_writable(frame_);
        if (code < 0) {
          Fail("cannot encode the video: " + AvError(code));
        } else {
          const YuvPlanes planes{frame_->data[0], frame_->data[1],     frame_->data[2],
                                 frame_->linesize[0], frame_->linesize[1], frame_->linesize[2]};
          XrgbToYuv420(slots_[slot].data(), paddedWidth_, paddedWidth_, paddedHeight_, planes);
          frame_->pts = pts++;
          Drain(frame_);
        }
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        head_ = (head_ + 1) % kSlots;
        --queued_;
      }
      space_.notify_one();
    }
  }

  int32_t width_ = 0, height_ = 0, paddedWidth_ = 0, paddedHeight_ = 0;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::vector<uint32_t> slots_[kSlots];

  std::mutex mutex_;
  std::condition_variable work_;   // a frame was queued, or closing
  std::condition_variable space_;  // a slot came free, or failed
  int head_ = 0;
  int queued_ = 0;
  bool closing_ = false;
  bool failed_ = false;
  bool finished_ = false;
  std::string failure_;
  std::string path_;
  // Where the bytes go: a new file that replaces path_ once finished, or a
  // FIFO's reader through the relay; url_ names either for FFmpeg.
  PendingFile file_;
  int pipe_ = -1;                // the FIFO
  int relayIn_ = -1;             // our pipe, read by the relay
  int relayOut_ = -1;            // written by FFmpeg
  int relayError_ = 0;           // the relay's errno or kReaderStalled; read once it is joined
  bool (*stopRequested_)() = nullptr;
  std::string url_;
  std::thread relay_;
  std::thread thread_;
};

bool FfmpegVideoFile::Open(const VideoSettings& settings, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    finished_ = true;  // nothing to finish
    return false;
  };
  const Container* container = ContainerFor(settings.path);
  if (container == nullptr) return fail(settings.path + ": unknown video file extension (use .mp4, .webm or .mkv)");
  if (settings.width < 1 || settings.height < 1 || settings.rateNumerator < 1 || settings.rateDenominator < 1) {
    return fail(settings.path + ": bad video size or frame rate");
  }
  path_ = settings.path;
  Ff().av_log_set_level(AV_LOG_ERROR);

  const AVCodec* encoder = nullptr;
  for (const char* name : container->encoders) {
    if (name != nullptr && encoder == nullptr) encoder = Ff().avcodec_find_encoder_by_name(name);
  }
  if (encoder == nullptr) {
    return fail(settings.path + ": this FFmpeg has no " + container->encoders[0] +
                " encoder; install Debian's libavcodec59 (or libavcodec-extra59)");
  }
  const bool vp9 = std::strcmp(encoder->name, "libvpx-vp9") == 0;
  const bool mp4 = std::strcmp(container->format, "mp4") == 0;

  std::string outputError;
  bool fifo = false;
  pipe_ = OpenFifoForWriting(path_, fifo, outputError);
  if (fifo && pipe_ < 0) return fail("cannot write " + path_ + ": " + outputError);
  // Its index, at the front, is written last.
  if (fifo && mp4) return fail(path_ + ": an .mp4 cannot be written into a pipe (use .mkv or .webm)");
  if (!fifo && !BeginReplacement(path_, StaleTemporaries::Clear, file_, &outputError)) {
    return fail("cannot write " + path_ + ": " + outputError);
  }
  if (fifo) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return fail("cannot write " + path_ + ": " + std::strerror(errno));
    relayIn_ = ends[0];
    relayOut_ = ends[1];
    stopRequested_ = settings.stopRequested;
    relay_ = std::thread([this] {
      sigset_t all;
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, nullptr);
      RelayLoop();
    });
  }
  url_ = fifo ? "pipe:" + std::to_string(relayOut_) : "file:" + PendingFilePath(file_);
  const int quality = settings.quality < 0 ? kDefaultVideoQuality : settings.quality;

  width_ = settings.width;
  height_ = settings.height;
  paddedWidth_ = (width_ + 1) & ~1;
  paddedHeight_ = (height_ + 1) & ~1;

  int code = Ff().avformat_alloc_output_context2(&format_, nullptr, container->format, url_.c_str());
  if (code < 0 || format_ == nullptr) return fail(path_ + ": cannot set up the video container: " + AvError(code));
  stream_ = Ff().avformat_new_stream(format_, nullptr);
  codec_ = Ff().avcodec_alloc_context3(encoder);
  frame_ = Ff().av_frame_alloc();
  packet_ = Ff().av_packet_alloc();
  if (!stream_ || !codec_ || !frame_ || !packet_) return fail(path_ + ": out of memory for the video encoder");

  const AVRational rate{settings.rateNumerator, settings.rateDenominator};
  codec_->width = paddedWidth_;
  codec_->height = paddedHeight_;
  codec_->pix_fmt = AV_PIX_FMT_YUV420P;
  codec_->time_base = av_inv_q(rate);
  codec_->framerate = rate;
  codec_->sample_aspect_ratio = {1, 1};
  // Studio-range BT.709, as the frames are converted.
  codec_->color_range = AVCOL_RANGE_MPEG;
  codec_->colorspace = AVCOL_SPC_BT709;
  codec_->color_primaries = AVCOL_PRI_BT709;
  codec_->color_trc = AVCOL_TRC_BT709;
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

  AVDictionary* options = nullptr;
  Ff().av_dict_set_int(&options, "crf", quality, 0);
  if (vp9) {
    // Constant quality, at a speed that keeps up with the renderer.
    codec_->bit_rate = 0;
    Ff().av_dict_set(&options, "deadline", "realtime", 0);
    Ff().av_dict_set_int(&options, "cpu-used", 8, 0);
    Ff().av_dict_set_int(&options, "row-mt", 1, 0);
    codec_->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  } else {
    // A fast preset: the encoder must keep up with the renderer, which has
    // nothing to wait for on its own.
    Ff().av_dict_set(&options, "preset", "superfast", 0);
    // More threads than this add memory (each holds frames) and take cores
    // from the renderer, not speed.
    codec_->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  }
  for (auto& slot : slots_) slot.assign(static_cast<size_t>(paddedWidth_) * paddedHeight_, 0u);

  // The encoder opens on its own thread, which yields to the composing one:
  // the threads the encoder starts inherit that, and composing is what the
  // run waits for.
  std::promise<std::string> opened;
  std::future<std::string> openResult = opened.get_future();
  thread_ = std::thread([this, encoder, options, mp4, &opened]() mutable {
    // Signals are the composing thread's business, here and in the threads
    // the encoder starts.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())) + 5);
    std::string why = StartEncoder(encoder, &options, mp4);
    Ff().av_dict_free(&options);
    const bool ok = why.empty();
    opened.set_value(std::move(why));
    if (ok) EncodeLoop();
  });
  const std::string why = openResult.get();
  if (!why.empty()) {
    thread_.join();
    return fail(why);
  }
  return true;
}

std::string FfmpegVideoFile::StartEncoder(const AVCodec* encoder, AVDictionary** options, bool mp4) {
  int code = Ff().avcodec_open2(codec_, encoder, options);
  if (code < 0) return path_ + ": cannot open the " + encoder->name + " encoder: " + AvError(code);
  code = Ff().avcodec_parameters_from_context(stream_->codecpar, codec_);
  if (code < 0) return path_ + ": cannot set up the video stream: " + AvError(code);
  stream_->time_base = codec_->time_base;
  stream_->avg_frame_rate = codec_->framerate;
  stream_->r_frame_rate = codec_->framerate;

  frame_->format = AV_PIX_FMT_YUV420P;
  frame_->width = paddedWidth_;
  frame_->height = paddedHeight_;
  frame_->color_range = codec_->color_range;
  frame_->colorspace = codec_->colorspace;
  frame_->color_primaries = codec_->color_primaries;
  frame_->color_trc = codec_->color_trc;
  code = Ff().av_frame_get_buffer(frame_, 0);
  if (code < 0) return path_ + ": out of memory for the video frames";

  code = Ff().avio_open(&format_->pb, url_.c_str(), AVIO_FLAG_WRITE);
  if (code < 0) return "cannot write " + path_ + ": " + AvError(code);
  AVDictionary* muxing = nullptr;
  if (mp4) Ff().av_dict_set(&muxing, "movflags", "+faststart", 0);
  code = Ff().avformat_write_header(format_, &muxing);
  Ff().av_dict_free(&muxing);
  if (code < 0) return "cannot write " + path_ + ": " + AvError(code);
  return "";
}

}  // namespace

std::unique_ptr<VideoFile> OpenVideoFile(const VideoSettings& settings, std::string* error) {
  // Must succeed before the object exists, since Ff dereferences the result without a check.
  if (OpenFfmpeg(error) == nullptr) return nullptr;
  auto file = std::make_unique<FfmpegVideoFile>();
  if (!file->Open(settings, error)) return nullptr;
  return file;
}

}  // namespace lv
