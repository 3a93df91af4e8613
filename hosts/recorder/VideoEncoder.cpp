// ffmpeg as a child process: forked and run with the picture pipe as its standard input, the
// signals the program handles back at their defaults, no file of the program's but the pipe, and
// a process group of its own. The picture is made in pieces, one for each run of frames of one
// size (the text screen's pictures are larger than the graphics screen); the last ffmpeg joins
// them and adds the sound. Each child is marked in Leftovers while it runs, the last one dies with
// the program however it ends, and the file it writes goes under a temporary name beside the
// output until it is whole.
#include "hosts/recorder/VideoEncoder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "hosts/posix/ChildProcess.h"
#include "hosts/posix/FileWrites.h"
#include "hosts/posix/Leftovers.h"
#include "hosts/posix/StopSignals.h"
#include "machine/Machine.h"

namespace hosts {
namespace {

bool IsExecutableFile(const std::filesystem::path& path) {
  struct stat status = {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// The name the last ffmpeg writes before the file is whole: .NAME.partial.EXT beside it, hidden
// and of this program's own making (ffmpeg still picks the container from the extension). It is
// made, and locked, when the run starts: a second run into the same video finds it locked.
std::filesystem::path UnfinishedName(const std::filesystem::path& output) {
  std::filesystem::path name = output;
  name.replace_filename("." + output.filename().string() + ".partial" +
                        output.extension().string());
  return name;
}

// The first executable regular file of that name in PATH's folders.
std::optional<std::filesystem::path> FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string list = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = std::min(list.find(':', start), list.size());
    const std::string dir = list.substr(start, end - start);
    const std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> FindFfmpeg() { return FindOnPath("ffmpeg"); }

std::optional<std::filesystem::path> FindFfprobe(const std::filesystem::path& ffmpeg) {
  const std::filesystem::path beside = ffmpeg.parent_path() / "ffprobe";
  if (IsExecutableFile(beside)) return beside;
  return FindOnPath("ffprobe");
}

VideoFormat VideoFormatFor(const Options& options) {
  VideoFormat format;
  format.ffv1 = options.video && VideoExtension(*options.video) == ".mkv";
  const VideoSize size = options.video_size;
  format.frame_width = size.width;
  format.frame_height = size.height;
  // The largest 4:3 picture the frame holds, in even sizes as the frame is.
  if (size.width * 3 >= size.height * 4) {
    format.picture_height = size.height;
    format.picture_width = std::min(size.width, size.height * 4 / 3) & ~1;
  } else {
    format.picture_width = size.width;
    format.picture_height = std::min(size.height, size.width * 3 / 4) & ~1;
  }
  format.fps60 = options.video_fps == VideoFps::k60;
  format.lossless = format.ffv1 || options.video_quality == VideoQuality::kLossless;
  return format;
}

std::string VideoFilter(const VideoFormat& f, int input_width, int input_height) {
  const auto size = [](int width, int height) {
    return std::to_string(width) + ":" + std::to_string(height);
  };
  // Players take BT.709 colours in the TV range for pictures this size; the lossless forms stay in
  // RGB, so they are exact. The scaler works on slices in threads of its own.
  const std::string out =
      f.lossless ? std::string(f.ffv1 ? ":threads=8,format=bgr0" : ":threads=8,format=rgb24")
                 : ":out_color_matrix=bt709:out_range=tv:threads=8,format=yuv420p";
  // The smallest whole blow-up that is at least the picture: where it does not fit exactly, it is
  // smoothed down to the picture's size, which keeps the pixels' edges as sharp as they can be.
  // The palette is looked up first: scaled straight from palette indices, the scaler turns the
  // palette into colours of its own reckoning (off by several levels, and not in BT.709).
  const int blown_width = input_width * ((f.picture_width + input_width - 1) / input_width);
  const int blown_height = input_height * ((f.picture_height + input_height - 1) / input_height);
  std::string chain = "format=rgb24,scale=" + size(blown_width, blown_height) + ":flags=neighbor";
  if (blown_width == f.picture_width && blown_height == f.picture_height) {
    chain += out;
  } else {
    chain += ":threads=8,format=rgb24,scale=" + size(f.picture_width, f.picture_height) +
             ":flags=bilinear" + out;
  }
  if (f.frame_width != f.picture_width || f.frame_height != f.picture_height) {
    chain += ",pad=" + size(f.frame_width, f.frame_height) + ":" +
             size((f.frame_width - f.picture_width) / 2 & ~1,
                  (f.frame_height - f.picture_height) / 2 & ~1) +
             ":black";
  }
  return chain;
}

void VideoInputFrame(const uint8_t* pixels, int width, int height, const uint8_t* dac,
                     std::vector<uint8_t>& out) {
  const size_t count = static_cast<size_t>(width) * height;
  out.resize(count + 1024);
  std::memcpy(out.data(), pixels, count);
  uint8_t* palette = out.data() + count;
  for (int i = 0; i < 256; ++i) {
    palette[4 * i] = machine::WidenDacComponent(dac[3 * i + 2]);
    palette[4 * i + 1] = machine::WidenDacComponent(dac[3 * i + 1]);
    palette[4 * i + 2] = machine::WidenDacComponent(dac[3 * i]);
    palette[4 * i + 3] = 255;
  }
}

bool IsVideoFrame(bool fps60, uint64_t first, uint64_t index) {
  if (!fps60) return true;
  // Refresh j (counted from the first) lasts from j * 1796 / 125875 s to the next; frame n is due
  // at n / 60 s. The first frame due at or after the refresh's start shows it if the refresh is
  // still on screen then.
  const uint64_t j = index - first;
  constexpr uint64_t kPerFrame = 60 * machine::kRefreshNum;  // 60 * 1796
  const uint64_t n = (j * kPerFrame + machine::kRefreshDen - 1) / machine::kRefreshDen;
  return n * machine::kRefreshDen / kPerFrame == j;
}

bool CheckVideoOutput(const std::filesystem::path& output, std::string& error) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(output, ec);
  const std::filesystem::path folder = absolute.parent_path();
  const auto say = [&](const std::string& why) {
    error = "cannot write the video " + output.string() + ": " + why;
    return false;
  };
  if (output.filename().empty() || std::filesystem::is_directory(absolute, ec)) {
    return say("it names a folder");
  }
  if (!std::filesystem::exists(folder, ec)) return say("there is no folder " + folder.string());
  if (!std::filesystem::is_directory(folder, ec)) return say(folder.string() + " is not a folder");
  // Whether a file can be made there, asked of the file system itself.
  const std::filesystem::path probe =
      folder / (".quorvint-probe-" + std::to_string(getpid()) + ".tmp");
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return say(std::strerror(errno));
  close(fd);
  unlink(probe.c_str());
  return true;
}

VideoEncoder::~VideoEncoder() {
  Kill();
  std::string ignored;
  EndSegment();
  WaitForSegments(ignored);
  ReleaseUnfinished();
}

bool VideoEncoder::Start(const std::filesystem::path& ffmpeg, const std::filesystem::path& output,
                         const VideoFormat& format, const std::filesystem::path& work_dir,
                         bool force, std::string& error) {
  // Absolute paths, so that no name the user gave can read as one of ffmpeg's options.
  std::error_code ec;
  format_ = format;
  ffmpeg_ = ffmpeg;
  force_ = force;
  output_ = std::filesystem::absolute(output, ec);
  work_dir_ = std::filesystem::absolute(work_dir, ec);
  struct stat status = {};
  if (!force && lstat(output_.c_str(), &status) == 0) {
    error = "the video " + output.string() + " exists: add --force to replace it";
    return false;
  }
  // The unfinished file, made now and locked for the run (a link in its place is not followed).
  unfinished_ = UnfinishedName(output_);
  const int fd = open(unfinished_.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot write the video " + output.string() + ": " + unfinished_.string() + ": " +
            std::strerror(errno);
    return false;
  }
  // A file system that keeps no locks (some network ones) writes unguarded.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    close(fd);
    error = "the video " + output.string() + " is being written by another run (" +
            unfinished_.filename().string() + ")";
    return false;
  }
  // Ours now: one left by a run that was killed is started afresh.
  if (ftruncate(fd, 0) != 0) {
    error = "cannot write the video " + output.string() + ": " + std::strerror(errno);
    close(fd);
    unlink(unfinished_.c_str());
    return false;
  }
  unfinished_fd_ = fd;
  unfinished_mark_ = std::make_unique<TemporaryFileMark>(unfinished_, false);
  // A closed pipe must come back as an error from write, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}

bool VideoEncoder::StartSegment(int width, int height, std::string& error) {
  char name[32];
  std::snprintf(name, sizeof name, "picture-%03zu.nut", segments_.size());
  // NUT keeps the frame rate's own time base (Matroska would count milliseconds).
  const std::filesystem::path picture = work_dir_ / name;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe for ffmpeg: ") + std::strerror(errno);
    return false;
  }
  // Room for a few frames, so the writer does not wait on each of ffmpeg's reads.
  fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
  std::vector<std::string> arguments = {ffmpeg_.string(),
                                        "-hide_banner",
                                        "-loglevel",
                                        "error",
                                        "-nostdin",
                                        "-y",
                                        "-f",
                                        "rawvideo",
                                        "-pix_fmt",
                                        "pal8",
                                        "-video_size",
                                        std::to_string(width) + "x" + std::to_string(height),
                                        "-framerate",
                                        format_.fps60 ? "60"
                                                      : std::to_string(machine::kRefreshDen) + "/" +
                                                            std::to_string(machine::kRefreshNum),
                                        "-i",
                                        "pipe:0",
                                        "-vf",
                                        VideoFilter(format_, width, height)};
  if (format_.ffv1) {
    // Level 3 codes slices on threads of their own, each with its own check sum.
    arguments.insert(arguments.end(),
                     {"-c:v", "ffv1", "-level", "3", "-slices", "16", "-slicecrc", "1"});
  } else {
    // x264's fastest form with its arithmetic coder back: on blown-up pixel art it is smaller
    // at the same quality than the slower presets, and without the deblocking filter the
    // pixels' edges stay sharp. A still picture comes out at about 50 dB.
    arguments.insert(arguments.end(), {"-c:v", format_.lossless ? "libx264rgb" : "libx264",
                                       "-preset", "ultrafast", "-x264-params", "cabac=1"});
    if (format_.lossless) {
      arguments.insert(arguments.end(), {"-qp", "0"});
    } else {
      arguments.insert(arguments.end(), {"-crf", "24", "-colorspace", "bt709", "-color_primaries",
                                         "bt709", "-color_trc", "bt709", "-color_range", "tv"});
    }
  }
  arguments.push_back(picture.string());
  const pid_t pid = Spawn(arguments, fds[0]);
  close(fds[0]);
  if (pid < 0) {
    close(fds[1]);
    error = "cannot start " + ffmpeg_.string();
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(children_mutex_);
    children_.push_back(pid);
  }
  segments_.push_back(picture);
  pipe_fd_ = fds[1];
  input_width_ = width;
  input_height_ = height;
  return true;
}

void VideoEncoder::EndSegment() {
  if (pipe_fd_ >= 0) close(pipe_fd_);
  pipe_fd_ = -1;
}

bool VideoEncoder::WriteFrame(const std::vector<uint8_t>& frame, int width, int height,
                              std::string& error) {
  // ffmpeg's raw input has one size: a frame of another size starts a piece of its own (the
  // one before it finishes meanwhile, and the ones before that are waited for), and the pieces
  // are joined at the end.
  if (pipe_fd_ < 0 || width != input_width_ || height != input_height_) {
    EndSegment();
    if (!WaitForSegments(error, 2) || !StartSegment(width, height, error)) return false;
  }
  if (!WriteAll(pipe_fd_, frame.data(), frame.size(), [this] { NoteProgress(); })) {
    error = "ffmpeg stopped taking frames (" + std::string(std::strerror(errno)) + ")";
    return false;
  }
  ++frames_;
  return true;
}

void VideoEncoder::Kill() {
  std::lock_guard<std::mutex> lock(children_mutex_);
  for (pid_t pid : children_) kill(pid, SIGKILL);
}

bool VideoEncoder::WaitForSegments(std::string& error, size_t leave_running) {
  std::vector<pid_t> children;
  {
    std::lock_guard<std::mutex> lock(children_mutex_);
    children = children_;
  }
  children.resize(children.size() > leave_running ? children.size() - leave_running : 0);
  bool ok = true;
  for (pid_t pid : children) {
    const int status = Wait(pid);
    {
      std::lock_guard<std::mutex> lock(children_mutex_);
      children_.erase(std::find(children_.begin(), children_.end(), pid));
    }
    if (status != 0 && ok) {
      error = "ffmpeg failed to encode the picture (exit status " + std::to_string(status) + ")";
      ok = false;
    }
  }
  return ok;
}

bool VideoEncoder::Finish(const std::optional<std::filesystem::path>& wav,
                          uint64_t audio_start_sample, std::string& error) {
  EndSegment();
  if (!WaitForSegments(error)) return false;
  std::vector<std::string> arguments = {ffmpeg_.string(), "-hide_banner", "-loglevel",
                                        "error",          "-nostdin",     "-y"};
  if (segments_.size() == 1) {
    arguments.insert(arguments.end(), {"-i", segments_[0].string()});
  } else {
    // The pieces, joined by ffmpeg's concat reader: a list of names beside it (the reader takes
    // them from the list's folder), so no line of it holds the scratch folder's path, whatever
    // TMPDIR holds (a line break would end the name).
    const std::filesystem::path list = work_dir_ / "pieces.txt";
    std::string text;
    for (const std::filesystem::path& segment : segments_) {
      text += "file '" + segment.filename().string() + "'\n";
    }
    std::FILE* file = std::fopen(list.c_str(), "we");
    bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file != nullptr && std::fclose(file) != 0) written = false;
    if (!written) {
      error = "cannot write " + list.string() + ": " + std::strerror(errno);
      return false;
    }
    arguments.insert(arguments.end(), {"-f", "concat", "-safe", "0", "-i", list.string()});
  }
  if (wav) {
    // Cut by sample count to the frames' span: seeking in the file would start at the block
    // before the first frame and put the sound up to 21 ms late, and -shortest lets it run on.
    const uint64_t frame_den = format_.fps60 ? 60 : machine::kRefreshDen;
    const uint64_t frame_num = format_.fps60 ? 1 : machine::kRefreshNum;
    const uint64_t samples = frames_ * machine::kAudioRate * frame_num / frame_den;
    arguments.insert(
        arguments.end(),
        {"-i", std::filesystem::absolute(*wav).string(), "-map", "0:v", "-map", "1:a", "-af",
         "atrim=start_sample=" + std::to_string(audio_start_sample) + ":end_sample=" +
             std::to_string(audio_start_sample + samples) + ",asetpts=PTS-STARTPTS"});
    if (format_.ffv1) {
      arguments.insert(arguments.end(), {"-c:a", "flac"});
    } else {
      arguments.insert(arguments.end(), {"-c:a", "aac", "-b:a", "192k"});
    }
  }
  const std::filesystem::path& unfinished = unfinished_;
  arguments.insert(arguments.end(), {"-c:v", "copy"});
  // An .mp4 with its index first plays while it is still being fetched.
  if (!format_.ffv1) arguments.insert(arguments.end(), {"-movflags", "+faststart"});
  arguments.push_back(unfinished.string());
  const int status = unfinished_mark_ && unfinished_mark_->Ready() ? RunProgram(arguments, -1) : -1;
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(unfinished, ec);
  if (status != 0 || ec || size == 0) {
    error = status != 0 ? "ffmpeg failed to write " + output_.string()
                        : "ffmpeg wrote nothing to " + output_.string();
    return false;
  }
  // Without --force a file that appeared under the name meanwhile is not replaced.
  int moved =
      force_ ? rename(unfinished.c_str(), output_.c_str())
             : renameat2(AT_FDCWD, unfinished.c_str(), AT_FDCWD, output_.c_str(), RENAME_NOREPLACE);
  if (moved != 0 && !force_ && errno == EINVAL) {
    // A file system that cannot rename without replacing: a link that fails on an existing name.
    moved = link(unfinished.c_str(), output_.c_str());
    if (moved == 0) unlink(unfinished.c_str());
  }
  if (moved != 0) {
    error = errno == EEXIST
                ? "the video " + output_.string() +
                      " was made by something else meanwhile: add --force to "
                      "replace it"
                : "cannot write the video " + output_.string() + ": " + std::strerror(errno);
    return false;
  }
  renamed_ = true;
  ReleaseUnfinished();
  return true;
}

void VideoEncoder::ReleaseUnfinished() {
  if (unfinished_fd_ < 0) return;
  // Removed while still locked, so that no other run can have taken it over.
  if (!renamed_) unlink(unfinished_.c_str());
  unfinished_mark_.reset();
  close(unfinished_fd_);
  unfinished_fd_ = -1;
}

}  // namespace hosts
