// Whole runs of the built program: bin/quorvint started headless as a child process on a data
// folder, recording into a temporary folder, and what it left there read back — the trace (one
// line per display refresh), the console text, the sound — with its exit code and standard output.
// Several shows may run at once (Start them all, then Finish each).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hosts/common/RecordFormat.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/ShowFixture.h"

namespace e2e {

namespace fs = std::filesystem;
using testsupport::BuiltDataDir;
using testsupport::ReadBytes;
using testsupport::ReadText;
using testsupport::TempDir;
using testsupport::WriteBytes;

// One line of trace.txt, as the recorder wrote it.
using TraceLine = hosts::RefreshFacts;
using Trace = std::vector<TraceLine>;

// The order:row of a line as one comparable number.
inline int PositionOf(const TraceLine& line) { return line.order * 64 + line.row; }

Trace ReadTrace(const fs::path& path);

struct ShowOutcome {
  int exit_code = -1;  // -1 when a signal ended it
  std::string out;     // standard output: the closing text goes there
  std::string err;
  Trace trace;
  std::string console;  // console.txt
  fs::path record_dir;
  bool has_audio = false;  // audio.wav was written
};

// A show running in a child process. The program gets `--headless --data-dir DIR --record
// RECORD --record-to 0` (the trace and the sound but no frame pictures) and then `arguments`.
class Show {
 public:
  Show(const std::vector<std::string>& arguments, const fs::path& record_dir,
       const fs::path& data_dir = BuiltDataDir());
  // Waits for the end and reads what the show left.
  ShowOutcome Finish();

 private:
  fs::path record_dir_;
  std::unique_ptr<testsupport::Child> child_;  // killed and reaped when not finished
};

// Starts a show and waits for it.
ShowOutcome RunShow(const std::vector<std::string>& arguments, const fs::path& record_dir,
                    const fs::path& data_dir = BuiltDataDir());

}  // namespace e2e
