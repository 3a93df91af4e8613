// A recording on a terminal (script(1) gives the program one): the progress line, and the summary
// it ends on; --quiet leaves the terminal to the closing text alone.
#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/ShowFixture.h"

namespace {

// On a terminal (script(1) gives the program one) the run ends on its summary line; --quiet
// leaves the terminal to the closing text alone.
TEST(Progress, ATerminalShowsTheLineUnlessQuiet) {
  const std::filesystem::path script = "/usr/bin/script";
  if (!std::filesystem::exists(script)) GTEST_SKIP() << "no script(1) to give the run a terminal";
  testsupport::TempDir data, work;
  testsupport::WriteDataDir(data.path());
  for (bool quiet : {false, true}) {
    const std::string command = testsupport::BuiltProgram("quorvint").string() +
                                " --headless --data-dir " + data.path().string() + " --record " +
                                (work / (quiet ? "q" : "p")).string() + " --key-at 2" +
                                (quiet ? " --quiet" : "") + " >/dev/null";
    const testsupport::ChildResult result =
        testsupport::RunChild({script, {"-qec", command, "/dev/null"}});
    EXPECT_EQ(result.exit_code, 0) << result.out;
    const bool summary = result.out.find("of show done in") != std::string::npos;
    EXPECT_EQ(summary, !quiet) << result.out;
    if (quiet) {
      EXPECT_EQ(result.out, "");
    }
  }
}

}  // namespace
