// The includes between folders run one way: the hosts stand on their floor (hosts/common/, which
// sees only the machine's host API) and see the presentation's few public headers; the tools see
// its tables; the presentation (control, then effects, then assets and platform) sees only the
// machine's guest API; the machine's two API headers show none of its devices. Each folder's
// README says the same. A test per direction reads every #include of the folder's sources and
// names each line that reaches further, and each library header of a folder that should not use
// that library. Another reads every CMake file: each folder's build compiles its own sources only.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Direction {
  const char* name;
  std::vector<std::string> files;  // folders (ending in /) or single files, from the top
  // Project headers these files may include: a folder (ending in /) or one header.
  std::vector<std::string> may_include;
  // Of the libraries below, the ones these files may use.
  std::vector<std::string> libraries;
};
void PrintTo(const Direction& d, std::ostream* out) { *out << d.name; }

// Library headers by the start of their name; the standard library, POSIX and the compiler's
// intrinsics are open to every folder.
const std::vector<std::string> kLibraries = {
    "SDL",          "xmp.h",    "png.h",  "libdeflate.h", "ft2build.h", "libimagequant.h",
    "samplerate.h", "xxhash.h", "gtest/", "gmock/",       "benchmark/"};

// The project's top folders: a quoted include that starts with one of them is a project header.
const std::vector<std::string> kTopFolders = {"control/", "effects/", "assets/", "platform/",
                                              "machine/", "hosts/",   "tools/",  "tests/",
                                              "bench/",   "fuzz/"};

const std::vector<std::string> kAllButMachineInternals = {
    "control/", "effects/", "assets/", "platform/",     "hosts/",           "tools/",
    "tests/",   "bench/",   "fuzz/",   "machine/Api.h", "machine/Machine.h"};

// What the window and the recorder stand on: the floor, the native hosts' shared rooms, the
// program's set-up, the machine's face and the program it runs.
std::vector<std::string> OnTheNativeFloor(std::string room) {
  return {room,
          "hosts/common/",
          "hosts/picture/",
          "hosts/posix/",
          "hosts/cli/Options.h",
          "hosts/cli/RunSetup.h",
          "hosts/cli/DataDir.h",
          "hosts/cli/Progress.h",
          "hosts/cli/ShowMapStore.h",
          "machine/Machine.h",
          "control/DemoSequence.h"};
}

// The window also keeps its settings file.
std::vector<std::string> WindowFloor() {
  std::vector<std::string> floor = OnTheNativeFloor("hosts/window/");
  floor.push_back("hosts/cli/Settings.h");
  return floor;
}

const Direction kDirections[] = {
    {"MachineApiShowsNoDevice", {"machine/Api.h", "machine/Machine.h"}, {"machine/Api.h"}, {}},
    {"MachineSeesOnlyItself", {"machine/"}, {"machine/"}, {}},
    {"PlatformSeesTheGuestApi", {"platform/"}, {"platform/", "machine/Api.h"}, {"xmp.h"}},
    {"AssetsSeeTheGuestApi", {"assets/"}, {"assets/", "machine/Api.h"}, {}},
    {"EffectsSeeAssetsAndPlatform",
     {"effects/"},
     {"effects/", "assets/", "platform/", "machine/Api.h"},
     {}},
    {"ControlSeesTheScenes",
     {"control/"},
     {"control/", "effects/Scenes.h", "assets/", "platform/", "machine/Api.h"},
     {}},
    // The floor every host stands on, the DOS program's too: the machine's face and nothing else
    // (and the trace's hash).
    {"HostsFloorSeesTheMachinesFace",
     {"hosts/common/"},
     {"hosts/common/", "machine/Machine.h"},
     {"xxhash.h"}},
    {"HostsPicturesSeeTheFloor",
     {"hosts/picture/"},
     {"hosts/picture/", "hosts/common/", "machine/Machine.h"},
     {"libdeflate.h", "ft2build.h"}},
    {"HostsPosixLayerSeesItself", {"hosts/posix/"}, {"hosts/posix/"}, {}},
    {"HostsProgramSeesItsHosts",
     {"hosts/cli/"},
     {"hosts/cli/", "hosts/common/", "hosts/posix/", "hosts/window/Window.h",
      "hosts/recorder/Headless.h", "machine/Machine.h", "assets/ResourceLayout.h",
      "assets/ImageRecord.h", "platform/MixSettings.h"},
     {}},
    {"HostsWindowSeesTheFloor", {"hosts/window/"}, WindowFloor(), {"SDL", "samplerate.h"}},
    {"HostsRecorderSeesTheFloor", {"hosts/recorder/"}, OnTheNativeFloor("hosts/recorder/"), {}},
    {"HostsWebSeesTheFloor",
     {"hosts/web/"},
     {"hosts/web/", "hosts/common/", "hosts/picture/TextScreen.h", "machine/Machine.h",
      "control/DemoSequence.h", "platform/MixSettings.h"},
     {}},
    // The DOS program: a second machine behind Api.h, and the presentation's entry and exit.
    {"HostsDosSeesTheGuestApi",
     {"hosts/dos/"},
     {"hosts/dos/", "machine/Api.h", "control/DemoSequence.h", "platform/Services.h"},
     {}},
    {"ToolsSeeTheTables",
     {"tools/"},
     {"tools/", "hosts/common/", "hosts/posix/FileWrites.h", "machine/Machine.h",
      "assets/ResourceLayout.h", "assets/ImageRecord.h", "platform/MixSettings.h"},
     {"xmp.h", "png.h", "ft2build.h", "libimagequant.h"}},
    {"TestsSeeTheMachineThroughItsApi",
     {"tests/", "bench/", "fuzz/"},
     kAllButMachineInternals,
     kLibraries},
};

// Includes that break a direction today and are being moved. Each must still be found, so that
// a fixed one is taken off the list.
struct Pending {
  const char* direction;
  const char* file;
  const char* header;
};
const std::vector<Pending> kPending = {};

bool StartsWithAny(const std::string& text, const std::vector<std::string>& starts) {
  return std::any_of(starts.begin(), starts.end(),
                     [&](const std::string& s) { return text.rfind(s, 0) == 0; });
}

// A header is allowed by a folder entry it lies in, or by an entry naming it.
bool Allowed(const std::string& header, const std::vector<std::string>& entries) {
  return std::any_of(entries.begin(), entries.end(), [&](const std::string& e) {
    return e.back() == '/' ? header.rfind(e, 0) == 0 : header == e;
  });
}

std::vector<std::string> SourcesOf(const fs::path& top, const std::string& entry) {
  std::vector<std::string> files;
  if (entry.back() != '/') return {entry};
  for (const auto& item : fs::recursive_directory_iterator(top / entry)) {
    const std::string ext = item.path().extension().string();
    if (item.is_regular_file() && (ext == ".h" || ext == ".cpp")) {
      files.push_back(fs::relative(item.path(), top).string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

class Includes : public ::testing::TestWithParam<Direction> {};

TEST_P(Includes, RunOneWay) {
  const fs::path top = QUORVINT_SOURCE_DIR;
  const Direction& d = GetParam();
  static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  size_t files = 0;
  std::vector<const Pending*> pending_seen;
  for (const std::string& entry : d.files) {
    for (const std::string& file : SourcesOf(top, entry)) {
      ++files;
      std::ifstream in(top / file);
      ASSERT_TRUE(in) << file;
      int number = 0;
      for (std::string line; std::getline(in, line);) {
        ++number;
        std::smatch m;
        if (!std::regex_search(line, m, kInclude)) continue;
        const std::string header = m[2];
        const std::string where = file + ":" + std::to_string(number) + ": " + line;
        if (m[1] == "<") {
          if (StartsWithAny(header, kLibraries) && !StartsWithAny(header, d.libraries)) {
            ADD_FAILURE() << where << "\n  this folder does not use that library";
          }
          continue;
        }
        if (!StartsWithAny(header, kTopFolders) || Allowed(header, d.may_include)) continue;
        const auto pending = std::find_if(std::begin(kPending), std::end(kPending), [&](auto& p) {
          return d.name == std::string(p.direction) && file == p.file && header == p.header;
        });
        if (pending != std::end(kPending)) {
          pending_seen.push_back(&*pending);
          continue;
        }
        std::string allowed;
        for (const std::string& e : d.may_include) allowed += " " + e;
        ADD_FAILURE() << where << "\n  may include only:" << allowed;
      }
    }
  }
  EXPECT_GT(files, 0u) << "no sources under the folders of " << d.name;
  for (const Pending& p : kPending) {
    if (d.name == std::string(p.direction) &&
        std::find(pending_seen.begin(), pending_seen.end(), &p) == pending_seen.end()) {
      ADD_FAILURE() << p.file << " no longer includes " << p.header << ": take it off kPending";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, Includes, ::testing::ValuesIn(kDirections),
                         [](const auto& info) { return std::string(info.param.name); });

// A source named by a CMake file lies under that file's folder: no host builds another's sources
// into itself, it links the other's library. The top file alone gathers the presentation's
// folders into its library.
TEST(CMakeSources, StayInTheirFolder) {
  const fs::path top = QUORVINT_SOURCE_DIR;
  static const std::regex kSource(R"re([^\s()"]+\.(cpp|cc|c)\b)re");
  const std::vector<std::string> kPresentation = {"control/", "effects/", "assets/", "platform/"};
  size_t files = 0;
  std::vector<fs::path> lists = {top / "CMakeLists.txt"};
  for (const std::string& folder : kTopFolders) {
    if (!fs::exists(top / folder)) continue;
    for (const auto& item : fs::recursive_directory_iterator(top / folder)) {
      const std::string name = item.path().filename().string();
      if (name == "CMakeLists.txt" || item.path().extension() == ".cmake") {
        lists.push_back(item.path());
      }
    }
  }
  for (const auto& item : fs::directory_iterator(top / "cmake")) lists.push_back(item.path());
  for (const fs::path& list : lists) {
    ++files;
    std::ifstream in(list);
    ASSERT_TRUE(in) << list;
    const std::string folder = fs::relative(list.parent_path(), top).string() + "/";
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      if (line.find('#') != std::string::npos) line.erase(line.find('#'));
      for (std::sregex_iterator m(line.begin(), line.end(), kSource), end; m != end; ++m) {
        std::string source = (*m)[0];
        const std::string where =
            fs::relative(list, top).string() + ":" + std::to_string(number) + ": " + source;
        EXPECT_EQ(source.find(".."), std::string::npos) << where;
        static const std::string kTop = "${CMAKE_SOURCE_DIR}/";
        if (source.rfind(kTop, 0) != 0) continue;  // beside the CMake file, or below it
        source.erase(0, kTop.size());
        const bool own = source.rfind(folder, 0) == 0;
        const bool presentation = folder == "./" && StartsWithAny(source, kPresentation);
        EXPECT_TRUE(own || presentation) << where << "\n  names a source of another folder";
      }
    }
  }
  EXPECT_GT(files, 10u);
}

}  // namespace
