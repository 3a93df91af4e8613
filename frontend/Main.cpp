// The quorvint program: parses the command line and runs the window or the headless front end.
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/Headless.h"
#include "frontend/Options.h"
#include "frontend/Window.h"

int main(int argc, char** argv) {
  // Needs argc to be at least 1, because the program name is skipped.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const frontend::CommandLine command_line = frontend::ParseCommandLine(arguments);
  // Tested before help, so --help followed by an unknown option is still an error.
  if (!command_line.ok()) {
    std::fprintf(stderr, "quorvint: %s (try --help)\n", command_line.error.c_str());
    return frontend::kUsageExit;
  }
  const frontend::Options& options = command_line.options;
  // When both are given, help wins over version.
  if (options.help) {
    std::fputs(frontend::HelpText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::fputs(frontend::VersionText().c_str(), stdout);
    return 0;
  }
  // The front end's result becomes the process exit status.
  return options.headless ? frontend::RunHeadless(options) : frontend::RunWindow(options);
}
