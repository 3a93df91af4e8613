// The syntax of a moment and of the numbers in it.
#include "hosts/common/When.h"

#include <charconv>
#include <system_error>

namespace hosts {

bool ParseInt(const std::string& text, int low, int high, int& out) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty() || value < low || value > high) return false;
  out = value;
  return true;
}

bool ParseSeconds(const std::string& text, machine::TimeNs& out) {
  size_t i = 0;
  uint64_t whole = 0;
  size_t whole_digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    if (whole > 1'000'000'000ull) return false;  // far beyond any run
    whole = whole * 10 + static_cast<uint64_t>(text[i] - '0');
    ++i;
    ++whole_digits;
  }
  uint64_t fraction_ns = 0;
  size_t fraction_digits = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    uint64_t scale = 100'000'000ull;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      if (fraction_digits == 9) return false;
      fraction_ns += static_cast<uint64_t>(text[i] - '0') * scale;
      scale /= 10;
      ++i;
      ++fraction_digits;
    }
  }
  if (i != text.size() || whole_digits + fraction_digits == 0) return false;
  out = whole * 1'000'000'000ull + fraction_ns;
  return true;
}

std::string SecondsText(machine::TimeNs ns) {
  std::string text = std::to_string(ns / 1'000'000'000ull);
  uint64_t fraction = ns % 1'000'000'000ull;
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
      return std::to_string(when.order) + ":" + std::to_string(when.row);
    case When::Kind::kScene:
      break;
  }
  return "scene:" + std::to_string(when.scene);
}

bool ParseWhen(const std::string& text, When& when) {
  const size_t colon = text.find(':');
  if (colon != std::string::npos) {
    int order = 0;
    int row = 0;
    if (!ParseInt(text.substr(0, colon), 0, 255, order) ||
        !ParseInt(text.substr(colon + 1), 0, 63, row)) {
      return false;
    }
    when = {When::Kind::kPosition, 0, static_cast<uint8_t>(order), static_cast<uint8_t>(row)};
    return true;
  }
  machine::TimeNs time_ns = 0;
  if (!ParseSeconds(text, time_ns)) return false;
  when = {When::Kind::kTime, time_ns, 0, 0};
  return true;
}

bool ParseStartAt(const std::string& text, When& when) {
  static const std::string kScene = "scene:";
  if (text.compare(0, kScene.size(), kScene) != 0) return ParseWhen(text, when);
  int scene = 0;
  if (!ParseInt(text.substr(kScene.size()), 1, kSceneCount, scene)) return false;
  when = {When::Kind::kScene, 0, 0, 0, static_cast<uint8_t>(scene)};
  return true;
}

}  // namespace hosts
