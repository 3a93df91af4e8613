// Where the data comes from: the order --data-dir, QUORVINT_DATA, beside the program, the current
// directory; and the missing-file check, which matches DOS names without regard to case.
#include <gtest/gtest.h>

#include "hosts/cli/DataDir.h"
#include "hosts/cli/RunSetup.h"
#include "tests/support/Files.h"

namespace {

using hosts::ResolveDataDir;

TEST(DataDir, ResolutionOrder) {
  testsupport::TempDir root;
  const auto bin = root.path() / "bin";
  const auto share = root.path() / "share" / "quorvint";
  std::filesystem::create_directories(bin);
  const auto current = root.path() / "cwd";

  // Nothing beside the program yet: the current directory.
  EXPECT_EQ(ResolveDataDir(std::nullopt, nullptr, bin, current).dir, current);
  EXPECT_EQ(ResolveDataDir(std::nullopt, "", bin, current).dir, current);
  std::filesystem::create_directories(share);
  EXPECT_EQ(ResolveDataDir(std::nullopt, nullptr, bin, current).dir, share);
  EXPECT_EQ(ResolveDataDir(std::nullopt, nullptr, bin, current).source, "beside the program");
  EXPECT_EQ(ResolveDataDir(std::nullopt, "/env/data", bin, current).dir, "/env/data");
  EXPECT_EQ(ResolveDataDir(std::filesystem::path("/opt"), "/env/data", bin, current).dir, "/opt");
  EXPECT_EQ(ResolveDataDir(std::filesystem::path("/opt"), "/env/data", bin, current).source,
            "--data-dir");
  // An unknown program folder falls through to the current directory.
  EXPECT_EQ(ResolveDataDir(std::nullopt, nullptr, {}, current).dir, current);
}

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
  EXPECT_EQ(ResolveDataDir(std::filesystem::path("/opt"), nullptr, bin, current).searched,
            (Places{"--data-dir /opt"}));
}

TEST(DataDir, MissingFilesNamedCaseInsensitively) {
  testsupport::TempDir dir;
  EXPECT_EQ(hosts::MissingDataFiles(dir.path()),
            (std::vector<std::string>{"quorvint.dat", "quorvint.s3m", "dravok.s3m"}));
  testsupport::WriteBytes(dir.path() / "QUORVINT.DAT", {1});
  testsupport::WriteBytes(dir.path() / "Dravok.S3M", {1});
  std::filesystem::create_directory(dir.path() / "quorvint.s3m");  // a folder is not the file
  EXPECT_EQ(hosts::MissingDataFiles(dir.path()), (std::vector<std::string>{"quorvint.s3m"}));
  EXPECT_EQ(hosts::MissingDataFiles(dir.path() / "absent").size(), 3u);
}

// The card sits where the host's ULTRASND says, and carries the command line's mixing settings; a
// host ULTRASND that names no place the card can take fits no card and says why, briefly.
TEST(RunSetup, SoundCardSitsWhereTheHostsUltrasndSays) {
  hosts::Options options;
  options.mix = {40, 0, 1};
  struct Case {
    const char* host;
    bool fitted;
    uint16_t port;
    uint8_t dma;
    uint8_t line;
  };
  const std::string huge = "240" + std::string(100000, '0') + ",5,5,11,11";
  const Case cases[] = {
      {nullptr, true, 0x240, 5, 11},      {"", true, 0x240, 5, 11},
      {"220,1,1,7,7", true, 0x220, 1, 7}, {"25a,3,3,2,2", false, 0, 0, 0},
      {"260,6,6,15", true, 0x260, 6, 15}, {"250,3,3,2,2", true, 0x250, 3, 9},  // 2 arrives on 9
      {"2a0,3,3,5,5", false, 0, 0, 0},    {"nonsense", false, 0, 0, 0},
      {"240,5,5", false, 0, 0, 0},        {"240,x,5,11,11", false, 0, 0, 0},
      {"240, 5,5,11,11", false, 0, 0, 0}, {"3C0,5,5,11,11", false, 0, 0, 0},
      {"80,5,5,11,11", false, 0, 0, 0},   {"240,5,5,1,1", false, 0, 0, 0},
      {"240,5,5,16,16", false, 0, 0, 0},  {"240,9,9,11,11", false, 0, 0, 0},
      {huge.c_str(), false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string name = c.host == nullptr ? "(none)" : std::string(c.host).substr(0, 20);
    const hosts::SoundCardChoice choice = hosts::ChooseSoundCard(options, c.host);
    ASSERT_EQ(choice.card.has_value(), c.fitted) << name;
    if (!c.fitted) {
      EXPECT_NE(choice.warning.find("ULTRASND"), std::string::npos) << name;
      EXPECT_LT(choice.warning.size(), 200u) << name;
      continue;
    }
    EXPECT_EQ(choice.warning, "") << name;
    EXPECT_EQ(choice.card->base_port, c.port) << name;
    EXPECT_EQ(choice.card->dma_channel, c.dma) << name;
    EXPECT_EQ(choice.card->irq_line, c.line) << name;
    EXPECT_EQ(choice.card->mixer, (std::array<uint16_t, 3>{40, 0, 1})) << name;
  }
}

}  // namespace
