// Where the data comes from: the order --data-dir, QUORVINT_DATA, beside the program, the current
// directory; and the missing-file check, which matches DOS names without regard to case.
#include <gtest/gtest.h>

#include "frontend/DataDir.h"
#include "frontend/RunSetup.h"
#include "tests/frontend/FixtureData.h"

namespace {

using frontend::ResolveDataDir;

// The cases share one folder tree and run from the fewest places available to the most. `cwd` is
// never created, so the fallback is returned even though that folder does not exist.
TEST(DataDir, ResolutionOrder) {
  testsupport::TempDir root;
  const auto bin = root.path() / "bin";
  const auto share = root.path() / "share" / "quorvint";
  std::filesystem::create_directories(bin);
  const auto current = root.path() / "cwd";

  // Nothing beside the program yet: the current directory.
  EXPECT_EQ(ResolveDataDir(std::nullopt, nullptr, bin, current).dir, current);
  // An empty variable counts as unset, just like a null one; it must not turn into an empty path.
  EXPECT_EQ(ResolveDataDir(std::nullopt, "", bin, current).dir, current);
  // Creating `share` flips the result for the same arguments, so the fallback checks above have to
  // run before this step.
  std::filesystem::create_directories(share);
  EXPECT_EQ(ResolveDataDir(std::nullopt, nullptr, bin, current).dir, share);
  EXPECT_EQ(ResolveDataDir(std::nullopt, nullptr, bin, current).source, "beside the program");
  // Nothing here creates /env/data, yet it wins over the `share` folder that does exist: a
  // variable that is set is not skipped for want of a folder.
  EXPECT_EQ(ResolveDataDir(std::nullopt, "/env/data", bin, current).dir, "/env/data");
  EXPECT_EQ(ResolveDataDir(std::filesystem::path("/opt"), "/env/data", bin, current).dir, "/opt");
  EXPECT_EQ(ResolveDataDir(std::filesystem::path("/opt"), "/env/data", bin, current).source,
            "--data-dir");
  // An unknown program folder falls through to the current directory.
  EXPECT_EQ(ResolveDataDir(std::nullopt, nullptr, {}, current).dir, current);
}

// The list holds the rejected places in order, each with its reason, and ends at the place chosen.
// `share` is never created here, so the first call runs through all four.
TEST(DataDir, NamesEveryPlaceLookedAt) {
  testsupport::TempDir root;
  const auto bin = root.path() / "bin";
  const auto share = (root.path() / "share" / "quorvint").string();
  const auto current = root.path() / "cwd";
  using Places = std::vector<std::string>;
  EXPECT_EQ(ResolveDataDir(std::nullopt, nullptr, bin, current).searched,
            (Places{"--data-dir (not given)", "QUORVINT_DATA (not set)",
                    share + " (beside the program: no such folder)",
                    current.string() + " (the current directory)"}));
  EXPECT_EQ(ResolveDataDir(std::nullopt, "/env/data", bin, current).searched,
            (Places{"--data-dir (not given)", "QUORVINT_DATA=/env/data"}));
  // With the option given the search stops at once, so the unset variable gets no entry.
  EXPECT_EQ(ResolveDataDir(std::filesystem::path("/opt"), nullptr, bin, current).searched,
            (Places{"--data-dir /opt"}));
}

TEST(DataDir, MissingFilesNamedCaseInsensitively) {
  testsupport::TempDir dir;
  // The vectors compare in order, so the sequence of the names is fixed too.
  EXPECT_EQ(frontend::MissingDataFiles(dir.path()),
            (std::vector<std::string>{"quorvint.dat", "quorvint.s3m", "dravok.s3m"}));
  testsupport::WriteBytes(dir.path() / "QUORVINT.DAT", {1});
  testsupport::WriteBytes(dir.path() / "Dravok.S3M", {1});
  std::filesystem::create_directory(dir.path() / "quorvint.s3m");  // a folder is not the file
  EXPECT_EQ(frontend::MissingDataFiles(dir.path()), (std::vector<std::string>{"quorvint.s3m"}));
  // A folder that does not exist reports all three files missing instead of throwing.
  EXPECT_EQ(frontend::MissingDataFiles(dir.path() / "absent").size(), 3u);
}

TEST(DataDir, DosEnvironmentOffersTheCardOnlyWhenAsked) {
  frontend::Options options;
  options.volume = 40;
  options.stereo_separation = 0;
  options.interpolation = frontend::Interpolation::kLinear;
  const std::string mix = "QUORVINT_MIX=volume=40,separation=0,interp=linear";
  // Without the card, a ULTRASND value from the host is left out too.
  EXPECT_EQ(frontend::DosEnvironment(options, false, "220,1,1,7,7"),
            (std::vector<std::string>{mix}));
  EXPECT_EQ(frontend::DosEnvironment(options, true, nullptr),
            (std::vector<std::string>{"ULTRASND=240,5,5,11,11", mix}));
  // The host's value replaces the default unchanged, so there is still just one ULTRASND entry,
  // ahead of the mix.
  EXPECT_EQ(frontend::DosEnvironment(options, true, "220,1,1,7,7"),
            (std::vector<std::string>{"ULTRASND=220,1,1,7,7", mix}));
}

}  // namespace
