// What the services tests share: a program load that places the services and the file names, the
// running machine's clock, and the call log filtered to the lines of one kind.
#pragma once

#include <string>
#include <vector>

#include "assets/WorkBuffers.h"
#include "machine/Machine.h"
#include "platform/Services.h"
#include "tests/support/MachineRun.h"

namespace servicestest {

inline void LoadServices() {
  PlaceServices();
  PlaceFileNames();
}

inline machine::TimeNs Now() { return testsupport::MachineRun::Current()->machine().Now(); }

// The log lines that start with `prefix`, with the prefix cut off.
inline std::vector<std::string> LogLines(testsupport::MachineRun& run, const std::string& prefix) {
  std::vector<std::string> lines;
  for (const std::string& line : run.machine().CallLog()) {
    if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
  }
  return lines;
}

// "count=N -> read=M" for every DOS read, the handle left out.
inline std::vector<std::string> DosReads(testsupport::MachineRun& run) {
  std::vector<std::string> reads;
  for (const std::string& line : LogLines(run, "int21 3F handle=")) {
    reads.push_back(line.substr(line.find(' ') + 1));
  }
  return reads;
}

inline std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8) + 1);
  return bytes;
}

}  // namespace servicestest
