// The process's start time from /proc/self/stat (Linux), against the boot-time clock it counts in.
#include "frontend/ProcessAge.h"

#include <unistd.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace frontend {

std::optional<double> MsSinceProgramStart() {
#if defined(__linux__)
  std::ifstream stat("/proc/self/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  // The command name (field 2) is in parentheses and may hold spaces: count from its end.
  const size_t end_of_name = line.rfind(')');
  if (end_of_name == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(end_of_name + 2));
  std::string field;
  for (int i = 3; i < 22 && fields >> field; ++i) {
  }
  unsigned long long start_ticks = 0;  // field 22: start time in clock ticks since boot
  if (!(fields >> start_ticks)) return std::nullopt;
  timespec now = {};
  if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
  const double now_ms = now.tv_sec * 1e3 + now.tv_nsec / 1e6;
  return now_ms - start_ticks * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
#else
  return std::nullopt;
#endif
}

}  // namespace frontend
