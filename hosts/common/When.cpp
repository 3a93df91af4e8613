// The grammar of moments. Times are kept in integer nanoseconds from the digits, so nothing
// rounds: "0.1" is exactly 100 000 000 ns.
#include "hosts/common/When.h"

#include <charconv>
#include <system_error>

namespace hosts {
namespace {

constexpr uint64_t kNsPerSecond = 1'000'000'000ull;
constexpr uint64_t kMostSeconds = 1'000'000'000ull;  // far beyond any run

// A field of digits with, where `fraction` allows it, a dot and at most nine decimals; whole
// seconds times `unit` into `out`. `digits` asks for exactly that many whole digits (0: any).
bool ParseField(const std::string& text, size_t& i, bool fraction, size_t digits, uint64_t unit,
                uint64_t& whole, uint64_t& fraction_ns) {
  const size_t start = i;
  whole = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    if (whole > kMostSeconds) return false;
    whole = whole * 10 + static_cast<uint64_t>(text[i] - '0');
    ++i;
  }
  const size_t whole_digits = i - start;
  if (digits != 0 && whole_digits != digits) return false;
  fraction_ns = 0;
  size_t fraction_digits = 0;
  if (fraction && i < text.size() && text[i] == '.') {
    ++i;
    uint64_t scale = kNsPerSecond / 10;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      if (fraction_digits == 9) return false;
      fraction_ns += static_cast<uint64_t>(text[i] - '0') * scale;
      scale /= 10;
      ++i;
      ++fraction_digits;
    }
  }
  if (whole_digits + fraction_digits == 0) return false;
  // A fraction of a minute or an hour is still whole nanoseconds.
  fraction_ns *= unit;
  return true;
}

// "2:30", "1:02:30.5": the first field any length, the others two digits below 60.
bool ParseClock(const std::string& text, machine::TimeNs& out) {
  size_t colons = 0;
  for (char c : text) colons += c == ':';
  if (colons == 0 || colons > 2) return false;
  size_t i = 0;
  uint64_t seconds = 0;
  uint64_t fraction_ns = 0;
  for (size_t field = 0; field <= colons; ++field) {
    const bool last = field == colons;
    uint64_t whole = 0;
    uint64_t unit = 1;
    for (size_t k = field; k < colons; ++k) unit *= 60;
    if (!ParseField(text, i, last, field == 0 ? 0 : 2, unit, whole, fraction_ns)) return false;
    if (field > 0 && whole >= 60) return false;
    seconds = seconds * 60 + whole;
    if (!last) {
      if (i >= text.size() || text[i] != ':') return false;
      ++i;
    }
  }
  if (i != text.size() || seconds > kMostSeconds) return false;
  out = seconds * kNsPerSecond + fraction_ns;
  return true;
}

// "1h2m", "2m30s", "2m30", "90s", "1.5s": h, m and s each at most once and in that order; after
// a larger unit the next is below 60; a bare number after minutes counts as seconds.
bool ParseUnits(const std::string& text, machine::TimeNs& out) {
  static constexpr char kUnits[] = "hms";
  static constexpr uint64_t kUnitSeconds[] = {3600, 60, 1};
  size_t i = 0;
  int next = 0;  // the first unit still allowed
  uint64_t seconds = 0;
  uint64_t fraction_ns = 0;
  bool any = false;
  while (i < text.size()) {
    if (fraction_ns != 0) return false;  // decimals only on the last field
    size_t end = i;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) ++end;
    int unit = 2;
    if (end < text.size()) {
      unit = -1;
      for (int u = 0; u < 3; ++u) unit = text[end] == kUnits[u] ? u : unit;
      if (unit < next) return false;
    } else if (next != 2) {
      return false;  // a bare number is seconds only after minutes
    }
    size_t j = i;
    uint64_t whole = 0;
    if (!ParseField(text, j, true, 0, kUnitSeconds[unit], whole, fraction_ns) || j != end) {
      return false;
    }
    if (any && whole >= 60) return false;
    seconds += whole * kUnitSeconds[unit];
    if (seconds > kMostSeconds) return false;
    i = end < text.size() ? end + 1 : end;
    any = true;
    next = unit + 1;
  }
  if (!any) return false;
  out = seconds * kNsPerSecond + fraction_ns;
  return true;
}

bool HasPrefix(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool ParseInt(const std::string& text, int low, int high, int& out) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty() || value < low || value > high) return false;
  out = value;
  return true;
}

const char kWhenForms[] =
    "a time (150, 61.5, 2:30, 2m30s; at most 1000000000 s), a song position (order:8:32; "
    "orders 0 to 255, rows 0 to 63) or a scene (scene:1 to scene:9)";

bool ParseTime(const std::string& text, machine::TimeNs& out) {
  if (text.find(':') != std::string::npos) return ParseClock(text, out);
  if (text.find_first_of("hms") != std::string::npos) return ParseUnits(text, out);
  size_t i = 0;
  uint64_t whole = 0;
  uint64_t fraction_ns = 0;
  if (!ParseField(text, i, true, 0, 1, whole, fraction_ns) || i != text.size() ||
      whole > kMostSeconds) {
    return false;
  }
  out = whole * kNsPerSecond + fraction_ns;
  return true;
}

bool ParseWhen(const std::string& text, When& when) {
  if (HasPrefix(text, "scene:")) {
    int scene = 0;
    if (!ParseInt(text.substr(6), 1, kSceneCount, scene)) return false;
    when = {When::Kind::kScene, 0, 0, 0, static_cast<uint8_t>(scene)};
    return true;
  }
  if (HasPrefix(text, "order:")) {
    const std::string rest = text.substr(6);
    const size_t colon = rest.find(':');
    int order = 0;
    int row = 0;
    if (!ParseInt(rest.substr(0, colon), 0, 255, order)) return false;
    if (colon != std::string::npos && !ParseInt(rest.substr(colon + 1), 0, 63, row)) {
      return false;
    }
    when = {When::Kind::kPosition, 0, static_cast<uint8_t>(order), static_cast<uint8_t>(row)};
    return true;
  }
  machine::TimeNs time_ns = 0;
  if (!ParseTime(text, time_ns)) return false;
  when = {When::Kind::kTime, time_ns, 0, 0};
  return true;
}

std::string SecondsText(machine::TimeNs ns) {
  std::string text = std::to_string(ns / kNsPerSecond);
  const uint64_t fraction = ns % kNsPerSecond;
  if (fraction == 0) return text;
  std::string digits = std::to_string(fraction);
  digits.insert(0, 9 - digits.size(), '0');
  while (digits.back() == '0') digits.pop_back();
  return text + "." + digits;
}

std::string WhenText(const When& when) {
  switch (when.kind) {
    case When::Kind::kTime:
      return SecondsText(when.time_ns);
    case When::Kind::kPosition:
      return "order:" + std::to_string(when.order) + ":" + std::to_string(when.row);
    case When::Kind::kScene:
      break;
  }
  return "scene:" + std::to_string(when.scene);
}

}  // namespace hosts
