// The show map kept instead of surveyed: the map the build wrote beside the data is the one a
// fresh survey finds, the key changes with everything that decides the map (and with nothing
// else), a maps file's damaged lines are never taken, and the window's cache is filled by a
// survey, read back the next time, missed when a data file changes, and never used through a
// link.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "control/DemoSequence.h"
#include "hosts/cli/Options.h"
#include "hosts/cli/RunSetup.h"
#include "hosts/cli/ShowMapStore.h"
#include "hosts/common/ShowData.h"
#include "hosts/common/ShowMap.h"
#include "tests/support/Files.h"
#include "tests/support/ShowFixture.h"

namespace {

namespace fs = std::filesystem;
using hosts::ShowMap;

// Goes through MachineSetup with default options, so the tests get their configuration from the
// hosts' own setup code. The clock is virtual, and `card` decides whether there is a sound card.
machine::MachineConfig ConfigFor(const fs::path& data_dir, bool card) {
  hosts::DataDirChoice data;
  data.dir = data_dir;
  return hosts::MachineSetup(hosts::Options{}, machine::ClockKind::kVirtual, data, card);
}

// An evenly spaced made-up map: scene k starts at scale * k and the end follows one step after the
// last start. With nine scenes and a scale of 7 the starts run 0, 7, up to 56 and the end is 63.
// The first start keeps its default, and different scales give maps that compare unequal.
ShowMap SomeMap(machine::TimeNs scale) {
  ShowMap map;
  for (int k = 1; k < hosts::kSceneCount; ++k) map.scene_start[k] = scale * k;
  map.end_ns = scale * hosts::kSceneCount;
  map.known = true;
  return map;
}

// Ties the maps file to the data and the program: if either changes so that the key or the scene
// times move, the file has to be made again.
TEST(ShowMap, TheBuildsMapsAreWhatAFreshSurveyFinds) {
  const fs::path data = testsupport::BuiltDataDir();
  const std::string text = testsupport::ReadText(data / hosts::kShowMapsFileName);
  // The card is part of the key, so the file must hold one map for each of the two setups.
  for (const bool card : {true, false}) {
    const machine::MachineConfig config = ConfigFor(data, card);
    const std::optional<ShowMap> kept = hosts::FindShowMap(text, hosts::ShowMapKey(config));
    ASSERT_TRUE(kept) << "card " << card << ": no map under the key in\n" << text;
    const ShowMap surveyed = hosts::SurveyShow(config, &LoadProgram, &DemoMain);
    // Without this, two maps that are both unknown could compare equal and pass.
    ASSERT_TRUE(surveyed.known);
    EXPECT_EQ(*kept, surveyed) << "card " << card;
  }
}

// Both directions matter. A key that misses a deciding setting would hand out a stale map, and one
// that follows an irrelevant setting would cause needless surveys.
TEST(ShowMap, TheKeyFollowsWhatDecidesTheMapAndNothingElse) {
  testsupport::TempDir dir;
  testsupport::WriteDataDir(dir.path());
  testsupport::TempDir copy;
  testsupport::WriteDataDir(copy.path());
  const machine::MachineConfig base = ConfigFor(dir.path(), true);
  const uint64_t key = hosts::ShowMapKey(base);
  using Change = std::function<void(machine::MachineConfig&)>;
  // `same` says whether the key must survive the change. The order of the rows counts: the later
  // ones alter the files in `copy`, which the first row needs untouched.
  const struct {
    const char* what;
    Change change;
    bool same;
  } cases[] = {
      {"another folder with the same files", [&](auto& c) { c.data_dir = copy.path(); }, true},
      {"the real clock and other pacing",
       [](auto& c) {
         // The key has to ignore these so that a map surveyed on the virtual clock also serves a
         // run in real time.
         c.clock = machine::ClockKind::kReal;
         c.pacing.mode = machine::PaceMode::kNone;
       },
       true},
      {"a quiet moment", [](auto& c) { c.sound_card->quiet_until_ms = 5000; }, true},
      {"no card", [](auto& c) { c.sound_card.reset(); }, false},
      {"the card elsewhere", [](auto& c) { c.sound_card->base_port = 0x220; }, false},
      {"the card's line", [](auto& c) { c.sound_card->irq_line = 7; }, false},
      {"a mixing setting", [](auto& c) { c.sound_card->mixer[0] = 40; }, false},
      {"an environment entry", [](auto& c) { c.environment.push_back("TZ=UTC"); }, false},
      {"less memory", [](auto& c) { c.high_pool_bytes /= 2; }, false},
      {"a module one byte longer",
       [&](auto& c) {
         // One zero byte at the end is the smallest change to a module, and it must already give
         // another key.
         std::vector<uint8_t> song = testsupport::ShowSecondSong();
         song.push_back(0);
         testsupport::WriteBytes(copy / hosts::kSecondSongName, song);
         c.data_dir = copy.path();
       },
       false},
      {"a data file missing",
       [&](auto& c) {
         // A missing file must not stop the key from being made; it just has to be a different
         // key.
         fs::remove(copy / hosts::kResourceFileName);
         c.data_dir = copy.path();
       },
       false},
  };
  for (const auto& each : cases) {
    // A fresh copy for each row keeps one configuration change from leaking into the next.
    machine::MachineConfig config = base;
    each.change(config);
    EXPECT_EQ(hosts::ShowMapKey(config) == key, each.same) << each.what;
  }
}

TEST(ShowMap, AMapsFileKeepsItsLinesAndTakesNoDamagedOne) {
  const ShowMap a = SomeMap(1'000'000'000), b = SomeMap(7), unknown;
  // WithShowMap takes the old text and returns the new one, so each result is fed into the next
  // call.
  std::string text = hosts::WithShowMap("", 0xA, a);
  text = hosts::WithShowMap(text, 0xB, b);
  text = hosts::WithShowMap(text, 0xC, unknown);
  EXPECT_EQ(hosts::FindShowMap(text, 0xA), a);
  EXPECT_EQ(hosts::FindShowMap(text, 0xB), b);
  // An unknown map can be stored and comes back as a value, while a key never written, such as
  // 0xD, gives an empty result. The two answers must stay distinct.
  EXPECT_EQ(hosts::FindShowMap(text, 0xC), unknown);
  EXPECT_FALSE(hosts::FindShowMap(text, 0xD));
  // A key written again replaces its line, the newest first; the file keeps the newest few.
  text = hosts::WithShowMap(text, 0xA, b);
  EXPECT_EQ(hosts::FindShowMap(text, 0xA), b);
  // Adds exactly as many new keys as the file keeps. That pushes out 0xB, while 0x100, the oldest
  // of the new ones, must just survive; a limit one lower would lose it.
  for (uint64_t key = 0x100; key < 0x100 + hosts::kKeptShowMaps; ++key) {
    text = hosts::WithShowMap(text, key, a);
  }
  EXPECT_FALSE(hosts::FindShowMap(text, 0xB));
  EXPECT_EQ(hosts::FindShowMap(text, 0x100), a);

  // The format in one line: a key of 16 hex digits, the end time, then the nine scene starts,
  // parted by single spaces. Here the show ends at 90 and the scenes start at 0, 10, up to 80.
  const std::string good = "000000000000000a 90 0 10 20 30 40 50 60 70 80";
  ASSERT_TRUE(hosts::FindShowMap(good, 0xA));
  // Each entry is the good line with one thing wrong, so a reader that is lax on that one point is
  // caught by it.
  const char* damaged[] = {
      "000000000000000a 90 0 10 20 30 40 50 60 70",        // a scene short
      "000000000000000a 90 0 10 20 30 40 50 60 70 80 90",  // one too many
      "000000000000000a 90 0 10 20 30 40 50 60 70 95",     // a scene past the end
      "000000000000000a 90 0 10 20 30 40 50 60 70 80 ",    // trailing space
      "000000000000000a 90 0 10 20 30 40 50 60 70 8x",
      "000000000000000a 90 0 10 20 30 40 50 60 70 -80",
      "000000000000000a  90 0 10 20 30 40 50 60 70 80",
      "00000000000000a 90 0 10 20 30 40 50 60 70 80",  // a short key
      "000000000000000a 90 0 10 20 30 40 50 60 70 99999999999999999999999",
      "000000000000000a",
  };
  for (const char* line : damaged) {
    EXPECT_FALSE(hosts::FindShowMap(line, 0xA)) << line;
    // Rewriting drops it.
    EXPECT_EQ(hosts::WithShowMap(line, 0xB, b), hosts::WithShowMap("", 0xB, b)) << line;
  }
  // A damaged line under the key is not passed over for a later one.
  EXPECT_FALSE(hosts::FindShowMap(std::string(damaged[0]) + "\n" + good, 0xA));
  // The length is given because the text contains zero bytes, at which a plain C string would end.
  // The literal is split after \x7f because the E that follows would otherwise be read as another
  // hex digit.
  const std::string foreign(
      "\x7f"
      "ELF\0\0\x01\n\xff\xfe junk",
      16);
  EXPECT_EQ(hosts::WithShowMap(foreign, 0xB, b), hosts::WithShowMap("", 0xB, b));
}

// Every test gets its own fresh data and cache folders. Find builds the configuration anew on each
// call, so a change to the data files between two calls can change the key, and the origin it
// reports tells which way the map was obtained.
class ShowMapCache : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::WriteDataDir(data.path()); }
  hosts::FoundMap Find() {
    return hosts::FindOrSurveyShowMap(ConfigFor(data.path(), true), cache_file, &LoadProgram,
                                      &DemoMain);
  }
  testsupport::TempDir data;
  testsupport::TempDir cache;
  // Built from `cache`, so it must be declared after it. The subfolder does not exist yet, and
  // filling the cache has to create it.
  const fs::path cache_file = cache / "quorvint" / hosts::kShowMapsFileName;
};

// The steps build on each other: each Find may write the cache that the next one reads, so their
// order must be kept.
TEST_F(ShowMapCache, ASurveyFillsItAndTheNextRunReadsIt) {
  const hosts::FoundMap first = Find();
  EXPECT_EQ(first.origin, hosts::MapOrigin::kSurvey);
  ASSERT_TRUE(first.map.known);
  // The survey's result has to be passed on unaltered, not merely stored.
  EXPECT_EQ(first.map, hosts::SurveyShow(ConfigFor(data.path(), true), &LoadProgram, &DemoMain));
  const hosts::FoundMap second = Find();
  EXPECT_EQ(second.origin, hosts::MapOrigin::kCache);
  EXPECT_EQ(second.map, first.map);

  // A changed data file is a miss: surveyed again, both maps kept.
  std::vector<uint8_t> song = testsupport::ShowFirstSong();
  song.push_back(0);
  testsupport::WriteBytes(data / hosts::kFirstSongName, song);
  // The first call misses and surveys, and that same call stores the map which the second one
  // reads.
  EXPECT_EQ(Find().origin, hosts::MapOrigin::kSurvey);
  EXPECT_EQ(Find().origin, hosts::MapOrigin::kCache);
  // Putting the original files back restores the first key. A hit now shows that storing the
  // second map did not drop the first.
  testsupport::WriteDataDir(data.path());
  EXPECT_EQ(Find().origin, hosts::MapOrigin::kCache);

  // A maps file beside the data comes first; a damaged one there is passed over.
  const uint64_t key = hosts::ShowMapKey(ConfigFor(data.path(), true));
  // A made-up map under the right key: getting it back shows that it was read from this file and
  // did not come from the cache or a survey.
  const std::string beside = hosts::WithShowMap("", key, SomeMap(1000));
  testsupport::WriteBytes(data / hosts::kShowMapsFileName, {beside.begin(), beside.end()});
  EXPECT_EQ(Find().origin, hosts::MapOrigin::kBesideData);
  EXPECT_EQ(Find().map, SomeMap(1000));
  // The search goes on to the cache, which still holds the map for this key, so no new survey is
  // needed.
  testsupport::WriteBytes(data / hosts::kShowMapsFileName, {'x', '\n'});
  EXPECT_EQ(Find().origin, hosts::MapOrigin::kCache);
}

TEST_F(ShowMapCache, ADamagedFileIsWrittenAnewAndALinkIsNeverFollowed) {
  // No Find has run yet, so the test must make the folder itself before it can plant a damaged
  // file.
  fs::create_directories(cache_file.parent_path());
  testsupport::WriteBytes(cache_file, {0xFF, 'x', '\n'});
  // Nothing usable is found, so a survey runs and its map replaces the damaged contents; the next
  // call then hits.
  EXPECT_EQ(Find().origin, hosts::MapOrigin::kSurvey);
  EXPECT_EQ(Find().origin, hosts::MapOrigin::kCache);

  // A link at the file's name: what it leads to is neither read nor written.
  const std::string good = testsupport::ReadText(cache_file);
  const fs::path elsewhere = cache / "elsewhere";
  // The target holds a valid map under the right key. Had the link been followed, the next Find
  // would report the cache, so a survey there proves the point.
  testsupport::WriteBytes(elsewhere, {good.begin(), good.end()});
  fs::remove(cache_file);
  fs::create_symlink(elsewhere, cache_file);
  EXPECT_EQ(Find().origin, hosts::MapOrigin::kSurvey);
  EXPECT_EQ(testsupport::ReadText(elsewhere), good);
  // The link itself has given way to an ordinary file, which is why the call after this one may
  // use the cache again.
  EXPECT_FALSE(fs::is_symlink(cache_file));
  EXPECT_EQ(Find().origin, hosts::MapOrigin::kCache);

  // A link for the folder: the cache is not used at all.
  fs::remove_all(cache / "quorvint");
  fs::create_directory(cache / "real");
  fs::create_directory_symlink(cache / "real", cache / "quorvint");
  EXPECT_EQ(Find().origin, hosts::MapOrigin::kSurvey);
  // A second survey in a row shows that the first one stored nothing.
  EXPECT_EQ(Find().origin, hosts::MapOrigin::kSurvey);
  EXPECT_TRUE(fs::is_empty(cache / "real"));
}

// An absolute XDG_CACHE_HOME wins; otherwise the path is .cache under HOME, and if HOME is not
// absolute either, there is none.
TEST(ShowMapCachePath, FromTheXdgVariables) {
  const struct {
    const char* xdg;
    const char* home;
    std::optional<fs::path> path;
  } cases[] = {
      {"/c", "/h", fs::path("/c/quorvint/show-maps")},
      {"relative", "/h", fs::path("/h/.cache/quorvint/show-maps")},
      {nullptr, "/h", fs::path("/h/.cache/quorvint/show-maps")},
      {"", "relative", std::nullopt},
      {nullptr, nullptr, std::nullopt},
  };
  // A null pointer stands for an unset variable, which setenv cannot express, so that case goes to
  // unsetenv.
  const auto set = [](const char* name, const char* value) {
    value != nullptr ? setenv(name, value, 1) : unsetenv(name);
  };
  // Each row sets or clears both variables, so nothing carries over from the row before.
  for (const auto& each : cases) {
    set("XDG_CACHE_HOME", each.xdg);
    set("HOME", each.home);
    EXPECT_EQ(hosts::ShowMapCachePath(), each.path)
        << (each.xdg ? each.xdg : "unset") << ", " << (each.home ? each.home : "unset");
  }
}

}  // namespace
