// quorvint-window-sync: the window as a viewer sees and hears it, timed. Runs the window (its
// options as the program takes them) with SDL's disk audio driver and logs, on the host's steady
// clock, when each scene's first picture was drawn and when the driver wrote each device buffer
// to its file (a side thread watches the file grow). Closes the window once the scene given
// first has been drawn for a second. bench/measure-window-sync compares the log with the file's
// sound and a headless run's. A measuring tool: nothing here is a test.
//
// Usage: quorvint-window-sync LOG LAST_SCENE [program options...]
//        (SDL_AUDIODRIVER=disk and SDL_DISKAUDIOFILE set by the caller)
#include <SDL.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hosts/cli/Options.h"
#include "hosts/window/Window.h"
#include "machine/Machine.h"

namespace {

struct Line {
  int64_t host_ns;
  char kind;  // 'd' a scene's first picture drawn, 'w' the device file grown
  int64_t a, b;
};

std::mutex lines_mutex;
std::vector<Line> lines;

void Note(char kind, int64_t a, int64_t b) {
  const Line line{machine::HostSteadyNs(), kind, a, b};
  std::lock_guard<std::mutex> lock(lines_mutex);
  lines.push_back(line);
}

class Watcher final : public hosts::WindowWatcher {
 public:
  explicit Watcher(int last_scene) : last_scene_(last_scene) {}
  void Look(const Seen& seen) override {
    if (seen.drawn && seen.live && seen.scene != drawn_scene_) {
      drawn_scene_ = seen.scene;
      Note('d', seen.scene, seen.time_ns);
      if (seen.scene >= last_scene_) close_at_ = machine::HostSteadyNs() + 1'000'000'000;
    }
    if (close_at_ != 0 && machine::HostSteadyNs() >= close_at_) {
      close_at_ = 0;
      SDL_Event quit = {};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
  }

 private:
  int last_scene_;
  int drawn_scene_ = -1;
  int64_t close_at_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: quorvint-window-sync LOG LAST_SCENE [program options...]\n");
    return 2;
  }
  const char* file = std::getenv("SDL_DISKAUDIOFILE");
  if (file == nullptr) {
    std::fprintf(stderr, "quorvint-window-sync: set SDL_AUDIODRIVER=disk and SDL_DISKAUDIOFILE\n");
    return 2;
  }
  const hosts::CommandLine line =
      hosts::ParseCommandLine(std::vector<std::string>(argv + 3, argv + argc));
  if (!line.ok()) {
    std::fprintf(stderr, "quorvint-window-sync: %s\n", line.error.c_str());
    return 2;
  }
  std::atomic<bool> done{false};
  std::thread grow([&] {
    off_t last = -1;
    while (!done) {
      struct stat st = {};
      if (stat(file, &st) == 0 && st.st_size != last) {
        last = st.st_size;
        Note('w', st.st_size, 0);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
  });
  Watcher watcher(std::atoi(argv[2]));
  const int code = hosts::RunWindow(line.options, &watcher);
  done = true;
  grow.join();
  FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  for (const Line& l : lines) {
    std::fprintf(out, "%c %lld %lld %lld\n", l.kind, static_cast<long long>(l.host_ns),
                 static_cast<long long>(l.a), static_cast<long long>(l.b));
  }
  std::fclose(out);
  return code;
}
