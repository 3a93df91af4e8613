// Starting the built program as a child, and reading back what its recording left.
#include "tests/e2e/ShowRun.h"

#include <sstream>
#include <stdexcept>

namespace e2e {

// Runs the program as a child process and turns the files it recorded into values a test can
// compare. Constructing a Show starts the child, Finish waits for it to end before looking at its
// files, and RunShow does both in one call. ReadTrace makes one entry of each line and throws at
// the first that does not parse, a blank one included.
Trace ReadTrace(const fs::path& path) {
  Trace trace;
  std::istringstream in(ReadText(path));
  for (std::string line; std::getline(in, line);) {
    TraceLine t;
    if (!hosts::ReadTraceLine(line, t)) throw std::runtime_error("not a trace line: " + line);
    trace.push_back(t);
  }
  return trace;
}

Show::Show(const std::vector<std::string>& arguments, const fs::path& record_dir,
           const fs::path& data_dir)
    : record_dir_(record_dir) {
  const fs::path program = testsupport::BuiltProgram("quorvint");
  // Checked before the record folder is made, so an unbuilt program leaves no empty folder behind.
  if (!fs::exists(program)) {
    throw std::runtime_error(program.string() + " is not built: build the target quorvint too");
  }
  fs::create_directories(record_dir);
  std::vector<std::string> argv = {
      "--headless",  "--data-dir", data_dir.string(), "--record", record_dir.string(),
      "--record-to", "0",          "--quiet"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  child_ = std::make_unique<testsupport::Child>(
      testsupport::ChildCommand{.program = program, .arguments = argv});
}

ShowOutcome Show::Finish() {
  const testsupport::ChildResult result = child_->Finish();
  ShowOutcome outcome;
  outcome.exit_code = result.exit_code;
  outcome.out = result.out;
  outcome.err = result.err;
  // A missing file leaves its field empty instead of failing, as after a cut recording, whose
  // trace is named trace.txt.partial.
  if (fs::exists(record_dir_ / "trace.txt")) outcome.trace = ReadTrace(record_dir_ / "trace.txt");
  if (fs::exists(record_dir_ / "console.txt"))
    outcome.console = ReadText(record_dir_ / "console.txt");
  outcome.record_dir = record_dir_;
  // Tells only that the name exists; the sound itself is not opened.
  outcome.has_audio = fs::exists(record_dir_ / "audio.wav");
  return outcome;
}

ShowOutcome RunShow(const std::vector<std::string>& arguments, const fs::path& record_dir,
                    const fs::path& data_dir) {
  Show show(arguments, record_dir, data_dir);
  return show.Finish();
}

}  // namespace e2e
