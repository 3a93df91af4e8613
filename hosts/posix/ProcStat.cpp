// /proc/PID/stat read field by field (Linux); the process's start time against the boot-time clock
// it counts in.
#include "hosts/posix/ProcStat.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace hosts {

std::vector<std::string> ProcessStatFields(const std::string& pid) {
  std::vector<std::string> fields;
#if defined(__linux__)
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return fields;
  // The command name (field 2) is in parentheses and may hold spaces: count from its end.
  const size_t end_of_name = line.rfind(')');
  if (end_of_name == std::string::npos) return fields;
  std::istringstream rest(line.substr(end_of_name + 1));
  for (std::string field; rest >> field;) fields.push_back(field);
#endif
  return fields;
}

std::optional<double> MsSinceProgramStart() {
  const std::vector<std::string> fields = ProcessStatFields("self");
  if (fields.size() < 20) return std::nullopt;
  // Field 22: the start time in clock ticks since boot.
  const unsigned long long start_ticks = std::strtoull(fields[22 - 3].c_str(), nullptr, 10);
  timespec now = {};
  if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
  const double now_ms = now.tv_sec * 1e3 + now.tv_nsec / 1e6;
  return now_ms - start_ticks * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace hosts
