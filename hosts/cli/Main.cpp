// The quorvint program: parses the command line and runs the window or the headless recorder.
// Before anything it makes the process's surroundings safe to work in: the standard streams are
// open (a closed one is held by /dev/null opened for reading, so writing to it still fails as
// writing to a closed stream does, and no file the program opens can take its number), SIGPIPE
// is ignored (a closed pipe fails the write instead of ending the program), and an empty SDL
// variable counts as unset. A failed write of standard output ends the run with exit status 1.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "hosts/cli/Options.h"
#include "hosts/cli/RunSetup.h"
#include "hosts/cli/Settings.h"
#include "hosts/recorder/Headless.h"
#include "hosts/window/Window.h"

namespace {

void HoldStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int held = open("/dev/null", O_RDONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
}

void UnsetEmptyVariables() {
  for (const char* name : {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "SDL_RENDER_DRIVER"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value == '\0') unsetenv(name);
  }
}

// QUORVINT_DATA is checked as --data-dir is; gives the complaint, empty when it is usable.
std::string DataVariableProblem(const hosts::Options& options) {
  const char* value = std::getenv("QUORVINT_DATA");
  if (options.data_dir || value == nullptr || *value == '\0') return {};
  std::error_code ec;
  if (!std::filesystem::exists(value, ec)) return std::string("no such directory: ") + value;
  if (!std::filesystem::is_directory(value, ec)) return std::string("not a directory: ") + value;
  return {};
}

// The exit status once standard output has had everything: 1 when a write of it failed.
int CheckedExit(int code, int write_error) {
  if (write_error == 0 && std::fflush(stdout) != 0) write_error = errno != 0 ? errno : EIO;
  if (write_error == 0) return code;
  hosts::Complain(std::string("cannot write to standard output: ") + std::strerror(write_error));
  return code == 0 ? 1 : code;
}

int Print(const std::string& text) {
  const bool written = std::fputs(text.c_str(), stdout) >= 0;
  const int error = written ? 0 : (errno != 0 ? errno : EIO);
  return CheckedExit(0, error);
}

}  // namespace

int main(int argc, char** argv) {
  HoldStandardStreams();
  std::signal(SIGPIPE, SIG_IGN);
  UnsetEmptyVariables();
  try {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const hosts::CommandLine command_line = hosts::ParseWithSettings(arguments);
    if (!command_line.ok()) {
      std::fprintf(stderr, "quorvint: %s (try --help)\n", command_line.error.c_str());
      return hosts::kUsageExit;
    }
    const hosts::Options& options = command_line.options;
    if (options.help) return Print(hosts::HelpText());
    if (options.version) return Print(hosts::VersionText());
    if (const std::string problem = DataVariableProblem(options); !problem.empty()) {
      hosts::Complain("bad value for QUORVINT_DATA: " + problem);
      return hosts::kUsageExit;
    }
    const int code = options.headless ? hosts::RunHeadless(options) : hosts::RunWindow(options);
    return CheckedExit(code, hosts::StdoutError());
  } catch (const std::exception& error) {
    hosts::Complain(std::string("cannot go on: ") + error.what());
    return 1;
  }
}
