// quorvint-dos-replay: the stand-in PC as the judge's twin of a run of the DOS program in an
// emulator. It runs the show on the virtual clock with the frame times of that run (the DOS
// program's frame log: for every frame a scene finished, the scene and the timer ticks since the
// music's timer started), so that each scene draws the same frames at the same song ticks, and
// keeps every picture it draws (every frame and every refresh) as row hashes and a palette. Then
// it says of each screenshot from the emulator whether it is one of those pictures, or two
// consecutive ones split at a row (the screenshot caught a frame being drawn).
//
//   quorvint-dos-replay --data DIR --frames FRAMES.TXT --shots DIR --console FILE
//
// Prints one line per screenshot and a summary ("matched N of M"), writes the stand-in's console
// text to FILE, and exits 0 when every screenshot matched, 1 when some did not, 2 on bad input.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "control/DemoSequence.h"
#include "machine/Machine.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 320, kHeight = 200;
// A screenshot may take its rows from this many pictures either side of its best one, and hold
// this many rows that the program was writing while they were scanned.
constexpr size_t kWindow = 4;
constexpr int kMixedRows = 3;
constexpr uint16_t kSilentDivisor = 23863;
// One silent-driver tick in nanoseconds (the timer's 1193182 Hz over the divisor).
constexpr double kTickNs = kSilentDivisor * 1e9 / 1193182.0;

struct LoggedFrame {
  uint8_t scene;
  uint16_t ticks;
};

struct Picture {
  uint8_t scene;
  uint64_t palette;
  std::array<uint64_t, kHeight> rows;
};

uint64_t Hash(const uint8_t* bytes, size_t size) {
  uint64_t h = 1469598103934665603ull;
  for (size_t k = 0; k < size; ++k) h = (h ^ bytes[k]) * 1099511628211ull;
  return h;
}

Picture Take(const machine::Refresh& r, uint8_t scene) {
  Picture p;
  p.scene = scene;
  p.palette = Hash(r.dac, 768);
  for (int y = 0; y < kHeight; ++y) p.rows[y] = Hash(r.screen + y * kWidth, kWidth);
  return p;
}

bool SamePicture(const Picture& a, const Picture& b) {
  return a.palette == b.palette && a.rows == b.rows;
}

// Every picture shown or drawn, in the order they came, with runs of one picture kept once.
struct Pictures : machine::DisplaySink {
  machine::Machine* m = nullptr;
  std::vector<Picture> all;
  bool finale_key = false;
  void OnRefresh(const machine::Refresh& r) override {
    if (r.mode != 0x13) return;
    const volatile uint8_t* scene = m->Symbol("Scene");
    const uint8_t s = scene != nullptr ? *scene : 0;
    Picture p = Take(r, s);
    if (all.empty() || !SamePicture(all.back(), p)) all.push_back(p);
    if (s == 9 && !finale_key) {  // the finale waits for a key: give it one, as the test did
      finale_key = true;
      m->ScheduleKey(r.time_ns + 2000000000ull, 0x39);
      m->ScheduleKey(r.time_ns + 2100000000ull, 0xB9);
    }
  }
};

// Notes when the music's timer got its divisor: the last refresh before it was set.
struct TimerWatch : machine::DisplaySink {
  machine::Machine* m = nullptr;
  Pictures* pictures = nullptr;
  machine::TimeNs last_before = 0;
  bool set = false;
  void OnRefresh(const machine::Refresh& r) override {
    if (!set) {
      if (m->TimerDivisor() == kSilentDivisor) {
        set = true;
      } else {
        last_before = r.time_ns;
      }
    }
    pictures->OnRefresh(r);
  }
};

struct Console : machine::TextSink {
  std::string text;
  void Write(const char* bytes, size_t size) override { text.append(bytes, size); }
};

std::vector<LoggedFrame> ReadLog(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<LoggedFrame> frames;
  uint8_t b[4];
  while (in.read(reinterpret_cast<char*>(b), 4)) {
    frames.push_back({b[0], static_cast<uint16_t>(b[2] | b[3] << 8)});
  }
  return frames;
}

// An indexed 320x200 screenshot as the judge wrote it; false for anything else.
bool ReadShot(const fs::path& path, Picture& shot) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_png(png, info, PNG_TRANSFORM_PACKING, nullptr);
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_image_width(png, info) == kWidth && png_get_image_height(png, info) == kHeight &&
        png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
        png_get_PLTE(png, info, &colours, &count) != 0) {
      // The judge widens each 6-bit component c to (c << 2) | (c >> 4).
      uint8_t dac[768] = {};
      for (int k = 0; k < std::min(count, 256); ++k) {
        dac[3 * k] = colours[k].red >> 2;
        dac[3 * k + 1] = colours[k].green >> 2;
        dac[3 * k + 2] = colours[k].blue >> 2;
      }
      shot.palette = Hash(dac, 768);
      png_bytepp rows = png_get_rows(png, info);
      for (int y = 0; y < kHeight; ++y) shot.rows[y] = Hash(rows[y], kWidth);
      ok = true;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path data, frames_path, shots, console_path;
  for (int k = 1; k + 1 < argc; k += 2) {
    const std::string option = argv[k];
    if (option == "--data") data = argv[k + 1];
    if (option == "--frames") frames_path = argv[k + 1];
    if (option == "--shots") shots = argv[k + 1];
    if (option == "--console") console_path = argv[k + 1];
  }
  if (data.empty() || frames_path.empty() || shots.empty() || console_path.empty()) {
    std::fprintf(stderr,
                 "usage: quorvint-dos-replay --data DIR --frames FRAMES.TXT --shots DIR "
                 "--console FILE\n");
    return 2;
  }
  const std::vector<LoggedFrame> log = ReadLog(frames_path);
  if (log.empty()) {
    std::fprintf(stderr, "quorvint-dos-replay: %s holds no frames\n", frames_path.c_str());
    return 2;
  }

  machine::MachineConfig config;
  config.data_dir = data;
  Pictures pictures;
  TimerWatch watch;
  Console console;
  machine::TimeNs timer_set = 0;
  uint64_t scene_mismatch = 0;
  bool mismatch_seen = false;
  machine::Machine* running = nullptr;
  config.pacing.mode = machine::PaceMode::kHost;
  config.frame_end = [&](uint64_t frame, machine::TimeNs now) -> machine::TimeNs {
    if (frame == 0) {
      // The music started at a refresh: the last one before the divisor changed, snapped to
      // the tick grid of this first frame (which ends a wait on a tick).
      const double ticks = static_cast<double>(now - watch.last_before) / kTickNs;
      timer_set = now - static_cast<machine::TimeNs>(static_cast<double>(llround(ticks)) * kTickNs);
    }
    if (frame >= log.size()) return now + 1000000000ull / 70;
    const volatile uint8_t* scene = running->Symbol("Scene");
    if (!mismatch_seen && scene != nullptr && *scene != log[frame].scene) {
      mismatch_seen = true;
      scene_mismatch = frame;
    }
    return timer_set + static_cast<machine::TimeNs>((log[frame].ticks + 0.5) * kTickNs);
  };
  machine::Machine m(config);
  running = &m;
  pictures.m = &m;
  watch.m = &m;
  watch.pictures = &pictures;
  m.SetDisplaySink(&watch);
  m.SetFrameSink(&pictures);
  m.SetConsoleSink(&console);
  m.Run(&LoadProgram, &DemoMain);
  std::ofstream(console_path, std::ios::binary) << console.text;
  if (mismatch_seen) {
    std::printf("frame %llu: the stand-in ran another scene than the DOS program\n",
                static_cast<unsigned long long>(scene_mismatch));
  }

  {
    std::map<int, int> per_scene;
    for (const Picture& p : pictures.all) ++per_scene[p.scene];
    std::string counts;
    for (const auto& [scene, count] : per_scene) {
      counts += " " + std::to_string(scene) + ":" + std::to_string(count);
    }
    std::printf("the stand-in drew %zu pictures (scene:pictures%s) for %zu logged frames\n",
                pictures.all.size(), counts.c_str(), log.size());
  }

  // Look-ups by the whole picture and by the first row.
  const std::vector<Picture>& all = pictures.all;
  std::unordered_map<uint64_t, std::vector<size_t>> by_first_row;
  for (size_t k = 0; k < all.size(); ++k) by_first_row[all[k].rows[0]].push_back(k);

  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(shots)) {
    if (entry.path().extension() == ".png") names.push_back(entry.path());
  }
  std::sort(names.begin(), names.end());
  int matched = 0, split = 0, composite = 0, total = 0;
  std::set<int> scenes;
  for (const fs::path& name : names) {
    Picture shot;
    if (!ReadShot(name, shot)) {
      std::printf("%s: not a 320x200 indexed picture (text mode)\n", name.filename().c_str());
      continue;
    }
    ++total;
    std::string verdict = "no picture of the stand-in";
    const auto candidates = by_first_row.find(shot.rows[0]);
    if (candidates != by_first_row.end()) {
      for (size_t k : candidates->second) {
        const Picture& p = all[k];
        int row = 0;
        while (row < kHeight && p.rows[row] == shot.rows[row]) ++row;
        if (row == kHeight && p.palette == shot.palette) {
          verdict = "scene " + std::to_string(p.scene) + ", picture " + std::to_string(k);
          scenes.insert(p.scene);
          ++matched;
          break;
        }
        // The top from picture k, the rest from the one before it.
        if (k > 0 && row > 0 && p.palette == shot.palette && all[k - 1].palette == shot.palette) {
          const Picture& before = all[k - 1];
          int rest = row;
          while (rest < kHeight && before.rows[rest] == shot.rows[rest]) ++rest;
          if (rest == kHeight) {
            verdict = "scene " + std::to_string(p.scene) + ", pictures " + std::to_string(k - 1) +
                      " and " + std::to_string(k) + " split at row " + std::to_string(row);
            scenes.insert(p.scene);
            ++matched;
            ++split;
            break;
          }
        }
      }
    }
    if (verdict[0] == 'n') {
      // The display scans out while the program draws (several frames a refresh): each row may
      // come from another of a few consecutive pictures, and a row the program was writing while
      // it was scanned is a mix. Around the picture with the most rows alike, each row must be
      // one of those pictures' (same palette), all but at most kMixedRows.
      size_t best = 0;
      int best_rows = -1;
      for (size_t k = 0; k < all.size(); ++k) {
        if (all[k].palette != shot.palette) continue;
        int rows = 0;
        for (int y = 0; y < kHeight; ++y) rows += all[k].rows[y] == shot.rows[y] ? 1 : 0;
        if (rows > best_rows) {
          best_rows = rows;
          best = k;
        }
      }
      if (best_rows >= 0) {
        const size_t from = best >= kWindow ? best - kWindow : 0;
        const size_t to = std::min(all.size(), best + kWindow + 1);
        int unmatched = 0;
        size_t lowest = best, highest = best;
        for (int y = 0; y < kHeight; ++y) {
          bool found = false;
          for (size_t k = from; k < to && !found; ++k) {
            if (all[k].palette == shot.palette && all[k].rows[y] == shot.rows[y]) {
              found = true;
              lowest = std::min(lowest, k);
              highest = std::max(highest, k);
            }
          }
          unmatched += found ? 0 : 1;
        }
        if (unmatched <= kMixedRows) {
          verdict = "scene " + std::to_string(all[best].scene) + ", rows of pictures " +
                    std::to_string(lowest) + " to " + std::to_string(highest) + " (" +
                    std::to_string(unmatched) + " rows mixed)";
          scenes.insert(all[best].scene);
          ++matched;
          ++composite;
        } else {
          verdict += "; nearest: scene " + std::to_string(all[best].scene) + ", picture " +
                     std::to_string(best) + ", " + std::to_string(best_rows) + " rows alike, " +
                     std::to_string(unmatched) + " rows in none of its neighbours";
        }
      }
    }
    std::printf("%s: %s\n", name.filename().c_str(), verdict.c_str());
  }
  std::string covered;
  for (int s : scenes) covered += " " + std::to_string(s);
  std::printf(
      "matched %d of %d screenshots (%d exactly, %d split between two frames, %d from the rows of "
      "a few consecutive frames); scenes%s\n",
      matched, total, matched - split - composite, split, composite, covered.c_str());
  return matched == total && total > 0 ? 0 : 1;
}
