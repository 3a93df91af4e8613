// quorvint-fuzz-seeds DIR: writes the seed inputs of the fuzz targets into DIR/<target>/, made by
// our own S3M writer and PNG writer. The committed corpus under fuzz/corpus is this program's
// output; run it again after changing it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/ResourceLayout.h"
#include "fuzz/FuzzSupport.h"
#include "tests/support/TestSongs.h"
#include "tools/art/PngIo.h"

namespace {

namespace fs = std::filesystem;
using testsupport::EffectCell;

void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Each module twice: as it is and one byte longer, so both drivers play it.
void WriteModule(const fs::path& dir, const std::string& name, std::vector<uint8_t> bytes) {
  Write(dir / (name + (bytes.size() % 2 ? "-card" : "-silent")), bytes);
  bytes.push_back(0);
  Write(dir / (name + (bytes.size() % 2 ? "-card" : "-silent")), bytes);
}

s3m::Sample Sample(int length, bool sixteen_bit, bool loop) {
  s3m::Sample sample;
  sample.name = "s";
  sample.sixteen_bit = sixteen_bit;
  for (int i = 0; i < length; ++i) sample.data.push_back(int16_t((i * 977) % 16000 - 8000));
  sample.loop = loop;
  sample.loop_begin = 2;
  sample.loop_end = uint32_t(length - 1);
  return sample;
}

s3m::Module Minimal() {
  s3m::Module module;
  module.channels = 1;
  module.patterns.emplace_back(1);
  module.orders = {0, s3m::kOrderEnd};
  return module;
}

// Jumps back and forth, a pattern loop, breaks past the last row, a note delay and a cut.
s3m::Module Jumps() {
  s3m::Module module;
  module.channels = 4;
  module.initial_speed = 2;
  module.samples = {Sample(64, true, true)};
  s3m::Pattern a(module.channels), b(module.channels);
  a.at(0, 0) = {s3m::Note(4, 0), 1, 64, s3m::Command('S'), 0xD2};
  a.at(2, 1) = EffectCell('S', 0xB0);
  a.at(4, 1) = EffectCell('S', 0xB2);
  a.at(8, 2) = EffectCell('B', 2);
  b.at(0, 0) = {s3m::Note(5, 3), 1, 32, s3m::Command('S'), 0xC1};
  b.at(6, 2) = EffectCell('C', 0x99);
  module.patterns = {a, b};
  module.orders = {0, 1, 1, 0, s3m::kOrderEnd};
  return module;
}

// The resource-file description of the whole-show target: length, then repeated content.
std::vector<uint8_t> FileDescription(uint32_t length, const std::vector<uint8_t>& content) {
  std::vector<uint8_t> bytes = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16)};
  bytes.insert(bytes.end(), content.begin(), content.end());
  return bytes;
}

// A whole-show input (fuzz_whole_show.cpp): the driver and pacing byte, the frame rate, the keys
// (in 10 ms; the run-up in the count's byte), the changes to the songs (song and kind, offset,
// value), then the resource file.
struct SongChange {
  uint8_t what;
  uint16_t offset;
  uint8_t value;
};
std::vector<uint8_t> ShowInput(uint8_t choice, uint8_t fps, const std::vector<uint16_t>& keys,
                               const std::vector<SongChange>& changes,
                               const std::vector<uint8_t>& file, uint8_t run_up = 0) {
  std::vector<uint8_t> bytes = {choice, fps, uint8_t(keys.size() | run_up)};
  for (uint16_t key : keys) bytes.insert(bytes.end(), {uint8_t(key), uint8_t(key >> 8)});
  bytes.push_back(uint8_t(changes.size()));
  for (const SongChange& c : changes) {
    bytes.insert(bytes.end(), {c.what, uint8_t(c.offset), uint8_t(c.offset >> 8), c.value});
  }
  bytes.insert(bytes.end(), file.begin(), file.end());
  return bytes;
}

std::vector<uint8_t> Png(int width, int height, bool indexed, bool rgb) {
  const fs::path path = fuzzsupport::ScratchDir() / "seed.png";
  std::string error;
  const size_t pixels = size_t(width) * height;
  if (rgb) {
    std::vector<uint8_t> values(pixels * 3);
    for (size_t i = 0; i < values.size(); ++i) values[i] = uint8_t((i / 3) % width + i % 3 * 40);
    art::WriteRgbPng(path, width, height, values, error);
  } else {
    std::vector<uint8_t> values(pixels), palette;
    for (size_t i = 0; i < pixels; ++i) values[i] = uint8_t(i % width + i / width);
    if (indexed) {
      for (int i = 0; i < 768; ++i) palette.push_back(uint8_t(i / 3));
    }
    art::WritePng(path, width, height, values, palette, error);
  }
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Even length for the table role, odd for the picture role (a byte after the PNG's end).
std::vector<uint8_t> WithParity(std::vector<uint8_t> bytes, int parity) {
  if (int(bytes.size() % 2) != parity) bytes.push_back(0);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: quorvint-fuzz-seeds DIR\n", stderr);
    return 2;
  }
  const fs::path dir = argv[1];

  const fs::path modules = dir / "module_load";
  WriteModule(modules, "minimal", s3m::Write(Minimal()));
  WriteModule(modules, "busy", s3m::Write(testsupport::BusyModule()));
  WriteModule(modules, "jumps", s3m::Write(Jumps()));
  WriteModule(modules, "short-show", fuzzsupport::ShortShowFirstSong());
  // The damaged module after whose first tick the player reports tempo 0 (found by this target).
  std::ifstream tempo_zero(
      fs::path(QUORVINT_SOURCE_DIR) / "tests" / "platform" / "modules" / "tempo-zero.s3m",
      std::ios::binary);
  WriteModule(modules, "tempo-zero",
              std::vector<uint8_t>(std::istreambuf_iterator<char>(tempo_zero), {}));

  const fs::path show = dir / "whole_show";
  std::vector<uint8_t> ramp(256);
  for (int i = 0; i < 256; ++i) ramp[size_t(i)] = uint8_t(i);
  const auto plain = [](const std::vector<uint8_t>& file) { return ShowInput(0, 0, {}, {}, file); };
  Write(show / "exact-ramp", plain(FileDescription(kResourceFileBytes, ramp)));
  Write(show / "exact-zeros", plain(FileDescription(kResourceFileBytes, {})));
  Write(show / "cut-in-the-tunnel-planes",
        plain(FileDescription(455962, {0x3F, 0x00, 0x80, 0xFF})));
  Write(show / "cut-in-the-first-table", plain(FileDescription(1000, {9})));
  Write(show / "longer-of-headers",
        plain(FileDescription(900000, {'R', 'I', 'X', '3', 0x40, 0x01, 0xC8, 0x00, 0xAF, 0x00})));
  Write(show / "two-bytes", plain({'x', 'y'}));
  const std::vector<uint8_t> ramp_file = FileDescription(kResourceFileBytes, ramp);
  // The card, the display's pacing, a slow and a fast fixed rate.
  Write(show / "card-vsync", ShowInput(1 | 2 << 1, 0, {}, {}, ramp_file));
  Write(show / "card-slow", ShowInput(1 | 1 << 1, 3, {}, {}, ramp_file));
  Write(show / "silent-fast", ShowInput(1 << 1, 90, {}, {}, ramp_file));
  // Keys at the start, in the walk, in the tunnel, in the finale's handover.
  Write(show / "key-at-the-start", ShowInput(0, 0, {0}, {}, ramp_file));
  Write(show / "keys-in-the-walk-and-tunnel", ShowInput(1, 0, {150, 420}, {}, ramp_file));
  Write(show / "key-at-the-finale", ShowInput(2 << 1, 0, {840, 845, 850}, {}, ramp_file));
  // Damaged songs: cut in the header, a pattern byte flipped, the finale's order list, an order
  // pointing past the patterns.
  Write(show / "first-song-cut", ShowInput(0, 0, {}, {{2 << 1, 60, 0}}, ramp_file));
  Write(show / "first-song-flipped", ShowInput(1, 0, {}, {{1 << 1, 400, 0x5A}}, ramp_file));
  Write(show / "finale-song-changed",
        ShowInput(1, 0, {}, {{1, 96, 0x07}, {1 | 3 << 1, 97, 0}}, ramp_file));
  Write(show / "orders-past-patterns",
        ShowInput(0, 0, {}, {{0, 100, 0x40}, {0, 101, 0x41}}, ramp_file));
  // The card at its other places and with the listener's mixing settings.
  for (uint8_t card = 1; card < 8; ++card) {
    Write(show / ("card-" + std::to_string(card)), ShowInput(1 | card << 3, 0, {}, {}, ramp_file));
  }
  // Run-ups as the window makes them (the key byte's bits 2-3 and 4-7): to a time, a song
  // position, a scene, a time after the end; with a key soon after, and on the card with a damaged
  // pattern so the card plays the damaged song on.
  Write(show / "run-up-to-a-time", ShowInput(0, 0, {}, {}, ramp_file, 1 << 2 | 3 << 4));
  Write(show / "run-up-to-an-order", ShowInput(1, 0, {50}, {}, ramp_file, 2 << 2 | 5 << 4));
  Write(show / "run-up-to-the-finale", ShowInput(1, 0, {}, {}, ramp_file, 3 << 2 | 8 << 4));
  Write(show / "run-up-past-the-end", ShowInput(0, 0, {}, {}, ramp_file, 1 << 2 | 15 << 4));
  Write(show / "run-up-on-a-damaged-song",
        ShowInput(1, 0, {}, {{1 << 1, 300, 0xFF}, {0, 310, 'T'}}, ramp_file, 2 << 2 | 15 << 4));

  const fs::path pictures = dir / "png_import";
  Write(pictures / "table-grey", WithParity(Png(320, 400, false, false), 0));
  Write(pictures / "table-wrong-size", WithParity(Png(320, 200, false, false), 0));
  Write(pictures / "texture-indexed", WithParity(Png(256, 256, true, false), 1));
  Write(pictures / "texture-grey", WithParity(Png(256, 256, false, false), 1));
  Write(pictures / "texture-rgb", WithParity(Png(256, 256, false, true), 1));
  Write(pictures / "small-rgb", WithParity(Png(16, 16, false, true), 1));
  return 0;
}
