// ffmpeg as a child process: posix_spawn with the picture pipe as its standard input, the
// signals the program handles back at their defaults, no file of the program's but the pipe, and
// a process group of its own.
// Each child is marked in Leftovers while it runs, and the file the second ffmpeg writes goes
// under a temporary name beside the output until it is whole.
#include "frontend/VideoEncoder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/Leftovers.h"
#include "frontend/PngWriter.h"
#include "frontend/StopSignals.h"

// Turns indexed pictures into RGB frames, streams them to a first ffmpeg that encodes the picture
// alone, then has a second one write the final file, with sound if there is any. Start makes the
// pipe and the child, WriteFrame feeds it, and Finish calls Stop before it reads the intermediate
// picture file. Both ffmpeg runs go through Spawn and Wait, which keep the child list in step.
// pipe_fd_ and pid_ hold the running encoder, and -1 in either means there is nothing left to
// close or reap.
extern char** environ;

namespace frontend {
namespace {

// Integer arithmetic at 48000 samples a second, cut to whole microseconds, so no rounding can
// carry into the seconds. 72000 gives "1.500000"; 24001 gives 24001 * 1000000 / 48000 = 500020, so
// "0.500020".
std::string SecondsText(uint64_t sample) {
  char text[40];
  std::snprintf(text, sizeof text, "%llu.%06llu", static_cast<unsigned long long>(sample / 48000),
                static_cast<unsigned long long>(sample % 48000 * 1000000 / 48000));
  return text;
}

// Gives the child's pid, or -1 when it could not start. `arguments` needs at least one element,
// and argv[0] must be a path, since posix_spawn does not search PATH. The argv pointers borrow the
// strings' own storage, so `arguments` must stay unchanged until the spawn returns.
pid_t Spawn(const std::vector<std::string>& arguments, int stdin_fd) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made by dup2 loses close-on-exec, so the child keeps its standard input while the
  // pipe's original descriptors close at exec. A negative stdin_fd leaves the child with the
  // program's own standard input.
  if (stdin_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdin_fd, STDIN_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, mask;
  DefaultSignalsForChild(defaults, mask);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &mask);
  // A group of its own: Ctrl-C at the terminal reaches the whole foreground group, and ffmpeg
  // would end the video at once while the show still ends as a key would. The program ends
  // ffmpeg itself when it must.
  posix_spawnattr_setpgroup(&attributes, 0);
  // Each attribute set above takes effect only if its flag is named here; a new attribute needs
  // its flag too.
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  const int result = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (result != 0) return -1;
  AddChildProcess(pid);
  return pid;
}

// Reaps the child and gives its exit status. A child ended by a signal has none and gives -1, so
// callers see it as a failure like any nonzero status.
int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // A signal handler can interrupt the wait while the child still runs, so EINTR waits again.
    // After any other error there is nothing to wait for, and the mark is dropped here as well.
    if (errno != EINTR) {
      RemoveChildProcess(pid);
      return -1;
    }
  }
  RemoveChildProcess(pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The regular file test matters because folders usually carry execute permission too and would
// pass access() alone. stat follows links, so a link to a program counts.
bool IsExecutableFile(const std::filesystem::path& path) {
  struct stat status = {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// The name the second ffmpeg writes before the file is whole: NAME.partial.EXT beside it, so
// ffmpeg still picks the container from the extension.
std::filesystem::path UnfinishedName(const std::filesystem::path& output) {
  std::filesystem::path name = output;
  name.replace_filename(output.stem().string() + ".partial" + output.extension().string());
  return name;
}

}  // namespace

std::optional<std::filesystem::path> FindFfmpeg() {
  const char* path = std::getenv("PATH");
  std::string list = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The test is <= so that an empty last entry is still tried. With "/a:" the first pass ends at
  // 2, the second starts at 3, equal to the size, and yields an empty entry; start then becomes 4
  // and the loop ends.
  while (start <= list.size()) {
    const size_t end = std::min(list.find(':', start), list.size());
    const std::string dir = list.substr(start, end - start);
    // An empty PATH entry means the current folder, by old Unix convention.
    const std::filesystem::path candidate =
        std::filesystem::path(dir.empty() ? "." : dir) / "ffmpeg";
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

// `dac` holds 256 colours of 3 components, `pixels` holds width * height indexes, and `rgb` must
// have room for 640 * 400 * 3 = 768000 bytes. The palette is widened once, so each pixel costs
// only a lookup and a copy.
void VideoFrameRgb(const uint8_t* pixels, int width, int height, const uint8_t* dac, uint8_t* rgb) {
  uint8_t colours[256][3];
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) colours[i][c] = WidenDacComponent(dac[3 * i + c]);
  }
  // Whole repeat factors: 320x200 gives 2 and 2, 640x400 gives 1 and 1. Width and height must
  // divide the frame size exactly, and a larger picture would make a step 0 and divide by it
  // below. At 320x200, output pixel (5, 3) reads column 2 of row 1.
  const int step_x = kVideoFrameWidth / width;
  const int step_y = kVideoFrameHeight / height;
  for (int y = 0; y < kVideoFrameHeight; ++y) {
    const uint8_t* row = pixels + (y / step_y) * width;
    uint8_t* out = rgb + static_cast<size_t>(y) * kVideoFrameWidth * 3;
    for (int x = 0; x < kVideoFrameWidth; ++x) {
      std::memcpy(out + 3 * x, colours[row[x / step_x]], 3);
    }
  }
}

bool CheckVideoOutput(const std::filesystem::path& output, std::string& error) {
  std::error_code ec;
  // A bare name such as "clip.mp4" has an empty parent path; made absolute, its parent is the
  // current folder.
  const std::filesystem::path absolute = std::filesystem::absolute(output, ec);
  const std::filesystem::path folder = absolute.parent_path();
  const auto say = [&](const std::string& why) {
    error = "cannot write the video " + output.string() + ": " + why;
    return false;
  };
  // The empty filename catches a trailing slash, as in "videos/", even when no such folder exists.
  if (output.filename().empty() || std::filesystem::is_directory(absolute, ec)) {
    return say("it names a folder");
  }
  if (!std::filesystem::exists(folder, ec)) return say("there is no folder " + folder.string());
  if (!std::filesystem::is_directory(folder, ec)) return say(folder.string() + " is not a folder");
  // Whether a file can be made there, asked of the file system itself.
  const std::filesystem::path probe =
      folder / (".quorvint-probe-" + std::to_string(getpid()) + ".tmp");
  // O_EXCL makes the open fail rather than touch a file that already has the probe's name. The
  // output itself is never opened here, so an earlier video stays as it was.
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return say(std::strerror(errno));
  close(fd);
  unlink(probe.c_str());
  return true;
}

int RunProgram(const std::vector<std::string>& arguments, int stdin_fd, pid_t* started) {
  const pid_t pid = Spawn(arguments, stdin_fd);
  // Stored before the wait, so the caller's variable holds the pid while the program runs, or -1
  // if it did not start.
  if (started != nullptr) *started = pid;
  if (pid < 0) return -1;
  return Wait(pid);
}

VideoEncoder::~VideoEncoder() {
  // Kill comes before Stop: otherwise closing the pipe would let ffmpeg finish its encoding while
  // the destructor waits for it. After a completed Finish both calls find pid_ at -1 and do
  // nothing.
  Kill();
  std::string ignored;
  Stop(ignored);
}

bool VideoEncoder::Start(const std::filesystem::path& ffmpeg, const std::filesystem::path& output,
                         const std::filesystem::path& work_dir, std::string& error) {
  // Absolute paths, so that no name the user gave can read as one of ffmpeg's options.
  std::error_code ec;
  ffmpeg_ = ffmpeg;
  output_ = std::filesystem::absolute(output, ec);
  picture_ = std::filesystem::absolute(work_dir / "picture.mkv", ec);
  int fds[2];
  // Close-on-exec keeps the write end out of the child. An ffmpeg holding its own write end would
  // never see the end of its input.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe for ffmpeg: ") + std::strerror(errno);
    return false;
  }
  // A closed pipe must come back as an error from write, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  // Raw video carries no size or timing, so the options before -i must match what WriteFrame
  // sends: 640x400 at 3 bytes a pixel, about 70.09 frames a second. The second -pix_fmt applies to
  // the output. The scaling is 2.5 by 3, so a 320x200 pixel, already doubled, ends 5 wide and 6
  // tall.
  const std::vector<std::string> arguments = {ffmpeg.string(),
                                              "-hide_banner",
                                              "-loglevel",
                                              "error",
                                              "-nostdin",
                                              "-y",
                                              "-f",
                                              "rawvideo",
                                              "-pix_fmt",
                                              "rgb24",
                                              "-video_size",
                                              "640x400",
                                              "-framerate",
                                              "125875/1796",
                                              "-i",
                                              "pipe:0",
                                              "-vf",
                                              "scale=1600:1200:flags=neighbor",
                                              "-c:v",
                                              "libx264",
                                              "-preset",
                                              "veryfast",
                                              "-crf",
                                              "16",
                                              "-pix_fmt",
                                              "yuv420p",
                                              picture_.string()};
  pid_ = Spawn(arguments, fds[0]);
  // The program must give up its read end. If it kept one, writing after ffmpeg's death would
  // block on a full pipe instead of failing with EPIPE.
  close(fds[0]);
  if (pid_ < 0) {
    close(fds[1]);
    error = "cannot start " + ffmpeg.string();
    return false;
  }
  pipe_fd_ = fds[1];
  return true;
}

// A blocking write may take only part of a frame, so `done` carries the position on. Frames have
// no separators: a buffer of any size but 768000 bytes would shift every later picture.
bool VideoEncoder::WriteFrame(const std::vector<uint8_t>& rgb, std::string& error) {
  size_t done = 0;
  while (done < rgb.size()) {
    const ssize_t n = write(pipe_fd_, rgb.data() + done, rgb.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = "ffmpeg stopped taking frames (" + std::string(std::strerror(errno)) + ")";
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

void VideoEncoder::Kill() {
  // The test is needed because kill with -1 signals every process the user may signal. The child
  // is not reaped here; pid_ stays set so that Stop can do it.
  if (pid_ >= 0) kill(pid_, SIGKILL);
}

// Closing the pipe comes first, since end of input is what makes ffmpeg complete its file and
// exit; waiting with the pipe open would hang. Both fields are reset, so a second call closes and
// waits for nothing and returns true.
bool VideoEncoder::Stop(std::string& error) {
  if (pipe_fd_ >= 0) {
    close(pipe_fd_);
    pipe_fd_ = -1;
  }
  if (pid_ < 0) return true;
  const int status = Wait(pid_);
  pid_ = -1;
  if (status != 0) {
    error = "ffmpeg failed to encode the picture (exit status " + std::to_string(status) + ")";
    return false;
  }
  return true;
}

bool VideoEncoder::Finish(const std::optional<std::filesystem::path>& wav,
                          uint64_t audio_start_sample, std::string& error) {
  if (!Stop(error)) return false;
  std::vector<std::string> arguments = {
      ffmpeg_.string(), "-hide_banner", "-loglevel", "error",
      "-nostdin",       "-y",           "-i",        picture_.string()};
  if (wav) {
    // -ss stands before the second -i, so it skips into the sound and not the picture. The maps
    // take video from input 0 and audio from input 1, and -shortest ends the file with the shorter
    // of the two.
    arguments.insert(arguments.end(), {"-ss", SecondsText(audio_start_sample), "-i",
                                       std::filesystem::absolute(*wav).string(), "-map", "0:v",
                                       "-map", "1:a", "-c:a", "aac", "-b:a", "192k", "-shortest"});
  }
  const std::filesystem::path unfinished = UnfinishedName(output_);
  arguments.insert(arguments.end(), {"-c:v", "copy", unfinished.string()});
  // The mark is made before ffmpeg can create the file and lasts until Finish returns, past the
  // rename or removal. If it is not ready, ffmpeg is not run and the status of -1 takes the
  // failure path.
  const TemporaryFileMark mark(unfinished, false);
  const int status = mark.Ready() ? RunProgram(arguments, -1) : -1;
  std::error_code ec;
  // A zero exit status is not enough: a missing file sets `ec` and an empty one gives size 0, and
  // both count as failure.
  const uintmax_t size = std::filesystem::file_size(unfinished, ec);
  if (status != 0 || ec || size == 0) {
    error = status != 0 ? "ffmpeg failed to write " + output_.string()
                        : "ffmpeg wrote nothing to " + output_.string();
    std::filesystem::remove(unfinished, ec);
    return false;
  }
  // Renaming replaces an earlier video in one step, so until then a failed run leaves that one
  // intact.
  std::filesystem::rename(unfinished, output_, ec);
  if (ec) {
    error = "cannot write the video " + output_.string() + ": " + ec.message();
    std::filesystem::remove(unfinished, ec);
    return false;
  }
  return true;
}

}  // namespace frontend
