// The closing text against its layout rule: 1355 bytes, twenty CR LF lines and "$", every line
// that is not empty 73 characters with its text centred for 80 columns, and the fixed lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "control/EndText.h"

namespace {

// Gives one element more than there are CR LF pairs, so "a\r\n$" becomes "a" and "$", and an empty
// block gives one empty string.
std::vector<std::string> SplitLines(const std::string& block) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = block.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(block.substr(at, end - at));
  }
  lines.push_back(block.substr(at));  // what follows the last CR LF
  return lines;
}

struct Centred {
  size_t lead = 0;
  std::string text;
  size_t trail = 0;
};

// Three spaces, ".a." and one space give first = 3 and last = 5, so lead is 3 and trail is 7 - 5 -
// 1 = 1. An empty line or one of spaces only has no text, and its whole width counts as lead.
Centred Parse(const std::string& line) {
  Centred c;
  const size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) {
    c.lead = line.size();
    return c;
  }
  const size_t last = line.find_last_not_of(' ');
  c.lead = first;
  c.text = line.substr(first, last - first + 1);
  c.trail = line.size() - last - 1;
  return c;
}

// Copies the whole array by its bounds, so a zero byte inside would not shorten it and the size
// test sees every byte.
std::string Block() { return std::string(EndTextBlock.begin(), EndTextBlock.end()); }

TEST(EndText, IsTwentyCrLfLinesThenTheTerminator) {
  const std::string block = Block();
  // 18 lines of 73 characters, 20 CR LF pairs and the "$" make 1314 + 40 + 1 = 1355.
  ASSERT_EQ(block.size(), 1355u);
  // DOS stops printing at the first "$", so one inside the text would cut off the rest.
  EXPECT_EQ(block.find('$'), block.size() - 1) << "only the terminator may be a $";
  const std::vector<std::string> lines = SplitLines(block);
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[20], "$");
  for (int n = 1; n <= 20; ++n) {
    const std::string& line = lines[n - 1];
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "line " << n;
    EXPECT_EQ(line.size(), (n == 1 || n == 18) ? 0u : 73u) << "line " << n;
  }
}

TEST(EndText, EveryTextStandsCentredForEightyColumns) {
  const std::vector<std::string> lines = SplitLines(Block());
  for (int n = 1; n <= 20; ++n) {
    const std::string& line = lines[n - 1];
    if (line.empty()) continue;
    const Centred c = Parse(line);
    const bool spaces_only = (n == 5 || n == 14 || n == 16);
    EXPECT_EQ(c.text.empty(), spaces_only) << "line " << n;
    if (c.text.empty()) continue;
    EXPECT_LE(c.text.size(), 67u) << "line " << n;
    EXPECT_EQ(c.lead, (80 - c.text.size()) / 2) << "line " << n;
    EXPECT_EQ(c.lead + c.text.size() + c.trail, 73u) << "line " << n;
  }
}

TEST(EndText, TextsFollowTheirRules) {
  const std::vector<std::string> lines = SplitLines(Block());
  // Takes line numbers from 1, as the messages do, and drops the spaces around the text.
  auto text = [&](int n) { return Parse(lines[n - 1]).text; };
  for (int n = 1; n <= 20; ++n) {
    const std::string t = text(n);
    // isupper is undefined for negative values, which a plain char can hold, hence the cast.
    for (char ch : t) EXPECT_FALSE(std::isupper(static_cast<unsigned char>(ch))) << "line " << n;
    if (t.empty()) continue;
    if (n == 3) {
      EXPECT_EQ(t.find('.'), std::string::npos) << "the title has no full stops";
      EXPECT_NE(t.find("quorvint"), std::string::npos);
    } else {
      EXPECT_EQ(t.front(), '.') << "line " << n;
      EXPECT_EQ(t.back(), '.') << "line " << n;
    }
  }
  EXPECT_EQ(text(4), ".we pity you many.");
  EXPECT_EQ(text(15), ".we send our exuberant greetings to.");
  EXPECT_EQ(text(19), ".please applaud now.");
  EXPECT_EQ(text(20), ".we really love you.");
  for (int n = 6; n <= 13; ++n) {
    EXPECT_NE(text(n).find(" by "), std::string::npos) << "credit line " << n;
  }
  // The greetings are the longest text, so their line has no trailing spaces; no name is empty.
  const std::string greetings = text(17);
  EXPECT_EQ(greetings.size(), 67u);
  EXPECT_EQ(greetings.find(".."), std::string::npos);
  // One stop opens the line and one closes it, so a third means at least two names.
  EXPECT_GE(std::count(greetings.begin(), greetings.end(), '.'), 3);
}

}  // namespace
