// The manual page: every option of the table is there as roff writes it, with its default, and no
// line of running text can be taken for a roff request.
#include <gtest/gtest.h>

#include <sstream>

#include "hosts/cli/ManPage.h"
#include "hosts/cli/Options.h"
#include "hosts/common/HostKeys.h"

namespace {

std::string RoffDashes(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

TEST(ManPage, HoldsEveryOptionAndKeyAsRoff) {
  const std::string page = hosts::ManPage("2027-01-03");
  EXPECT_EQ(page.rfind(".TH QUORVINT 6 \"2027-01-03\"", 0), 0u);
  for (const hosts::OptionHelp& option : hosts::OptionHelps()) {
    EXPECT_NE(
        page.find(".B \\-\\-" + RoffDashes(option.name) + (option.argument.empty() ? "\n" : "=")),
        std::string::npos)
        << option.name;
    if (!option.default_text.empty()) {
      EXPECT_NE(page.find("(default: " + RoffDashes(option.default_text) + ")"), std::string::npos)
          << option.name;
    }
  }
  for (const hosts::HostKeyHelp& key : hosts::HostKeyHelps()) {
    EXPECT_NE(page.find(".B " + key.keys + "\n"), std::string::npos) << key.keys;
  }
  // Requests are the page's own: a line of text never starts with a dot or a quote.
  std::istringstream lines(page);
  const std::string kRequests[] = {".TH", ".SH", ".TP", ".B ", ".PP", ".RI", ".nf", ".fi", ".I "};
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || (line[0] != '.' && line[0] != '\'')) continue;
    bool request = false;
    for (const std::string& r : kRequests) request = request || line.rfind(r, 0) == 0;
    EXPECT_TRUE(request) << line;
  }
}

}  // namespace
