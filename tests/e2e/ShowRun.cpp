// Starting the built program as a child, and reading back what its recording left.
#include "tests/e2e/ShowRun.h"

#include <sstream>
#include <stdexcept>

namespace e2e {

namespace {

// The value of "key=" in a trace line; hexadecimal for the mode and the hashes.
uint64_t Field(const std::string& line, const char* key, int base) {
  // The leading space makes the key match as a whole word, so "order" is not found inside
  // "border"; the space put before the line lets its first key match too.
  const std::string tag = std::string(" ") + key + "=";
  const size_t at = (" " + line).find(tag);
  if (at == std::string::npos) throw std::runtime_error("no " + std::string(key) + " in " + line);
  // The position counts the added space, hence the - 1: for "frame=12 " the tag is found at 0 and
  // is 7 long, so the value starts at 6. Parsing stops at the first character that is no digit of
  // the base.
  return std::stoull(line.substr(at + tag.size() - 1), nullptr, base);
}

}  // namespace

// Keeps the file's order. An empty file gives an empty trace, while a line lacking one of the
// keys, even a blank one, throws.
Trace ReadTrace(const fs::path& path) {
  Trace trace;
  std::istringstream in(ReadText(path));
  for (std::string line; std::getline(in, line);) {
    TraceLine t;
    t.frame = Field(line, "frame", 10);
    t.time_us = Field(line, "time_us", 10);
    // Read as hexadecimal, so the text 13 becomes the 0x13 that TellScenes tests for.
    t.mode = static_cast<uint8_t>(Field(line, "mode", 16));
    t.order = static_cast<uint8_t>(Field(line, "order", 10));
    t.row = static_cast<uint8_t>(Field(line, "row", 10));
    t.border = static_cast<uint8_t>(Field(line, "border", 10));
    t.key_hit = static_cast<uint8_t>(Field(line, "keyhit", 10));
    t.screen_hash = Field(line, "screen", 16);
    t.palette_hash = Field(line, "palette", 16);
    trace.push_back(t);
  }
  return trace;
}

Show::Show(const std::vector<std::string>& arguments, const fs::path& record_dir,
           const fs::path& data_dir)
    : record_dir_(record_dir) {
  const fs::path program = testsupport::BuiltProgram("quorvint");
  if (!fs::exists(program)) {
    throw std::runtime_error(program.string() + " is not built: build the target quorvint too");
  }
  // Files already in the folder are kept, and Finish goes by which files exist, so each show needs
  // a fresh folder of its own.
  fs::create_directories(record_dir);
  std::vector<std::string> argv = {
      "--headless",  "--data-dir", data_dir.string(), "--record", record_dir.string(),
      "--record-to", "0",          "--quiet"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  child_ = std::make_unique<testsupport::Child>(
      testsupport::ChildCommand{.program = program, .arguments = argv});
}

ShowOutcome Show::Finish() {
  // The wait must come first: until the child has ended, its files may still be growing.
  const testsupport::ChildResult result = child_->Finish();
  ShowOutcome outcome;
  outcome.exit_code = result.exit_code;
  outcome.out = result.out;
  outcome.err = result.err;
  // A run that failed early may leave no trace or console text; those fields then stay empty, and
  // the caller can still check the exit code and the error output.
  if (fs::exists(record_dir_ / "trace.txt")) outcome.trace = ReadTrace(record_dir_ / "trace.txt");
  if (fs::exists(record_dir_ / "console.txt"))
    outcome.console = ReadText(record_dir_ / "console.txt");
  outcome.record_dir = record_dir_;
  outcome.has_audio = fs::exists(record_dir_ / "audio.wav");
  return outcome;
}

ShowOutcome RunShow(const std::vector<std::string>& arguments, const fs::path& record_dir,
                    const fs::path& data_dir) {
  Show show(arguments, record_dir, data_dir);
  return show.Finish();
}

}  // namespace e2e
