// quorvint-art-preview FILE DIR: renders the entries of a resource file the way the scenes show
// them, into true-colour PNGs scaled to the 4:3 display (a 320 x 200 frame becomes 640 x 480, or
// 320 x 240 inside a sheet of four): every picture and texture as it is, the title card and its
// warped afterimage, the two warp bands, the window's four slices, the turned picture, and the
// tunnel and the word map with both textures after a few numbers of frames. For looking at the
// art; nothing checks these files.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hosts/common/HelpText.h"
#include "tools/art/DetMath.h"
#include "tools/art/PackFiles.h"
#include "tools/art/PngIo.h"
#include "tools/art/ResourceEntries.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Frame {
  Bytes screen = Bytes(64000, 0);
  Bytes palette = Bytes(768, 0);
};

const uint8_t* PaletteOf(const Bytes& file, const char* name) {
  return art::EntryPalette(file, *art::FindEntry(name)).data();
}
const uint8_t* PixelsOf(const Bytes& file, const char* name) {
  return art::EntryPixels(file, *art::FindEntry(name)).data();
}
void SetPalette(Frame& f, const uint8_t* palette) { f.palette.assign(palette, palette + 768); }

void Blit(const Frame& f, int width, int height, Bytes& rgb, int canvas_width, int left, int top) {
  for (int y = 0; y < height; ++y) {
    const int sy = y * 200 / height;
    for (int x = 0; x < width; ++x) {
      const uint8_t index = f.screen[size_t(sy) * 320 + x * 320 / width];
      uint8_t* out = &rgb[(size_t(top + y) * canvas_width + left + x) * 3];
      for (int c = 0; c < 3; ++c) out[c] = art::WidenComponent(f.palette[3 * index + c]);
    }
  }
}

// One frame at 640 x 480, or up to four in a 2 x 2 sheet.
bool Save(const fs::path& path, const std::vector<Frame>& frames) {
  std::string error;
  Bytes rgb;
  bool ok;
  if (frames.size() == 1) {
    rgb.assign(640 * 480 * 3, 0);
    Blit(frames[0], 640, 480, rgb, 640, 0, 0);
    ok = art::WriteRgbPng(path, 640, 480, rgb, error);
  } else {
    rgb.assign(644 * 484 * 3, 64);
    for (size_t i = 0; i < frames.size() && i < 4; ++i) {
      Blit(frames[i], 320, 240, rgb, 644, int(i % 2) * 324, int(i / 2) * 244);
    }
    ok = art::WriteRgbPng(path, 644, 484, rgb, error);
  }
  if (!ok) fprintf(stderr, "quorvint-art-preview: %s\n", error.c_str());
  return ok;
}

// A texture (256 x 256) shown at the top left of a black frame, tiled once to the right so the
// seam shows.
Frame TextureFrame(const Bytes& file, const char* name) {
  Frame f;
  SetPalette(f, PaletteOf(file, name));
  const uint8_t* t = PixelsOf(file, name);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x)
      f.screen[size_t(y) * 320 + x] = t[((y + 128) & 255) * 256 + ((x + 128) & 255)];
  }
  return f;
}

uint8_t Sine(int i) {
  return uint8_t(art::dm::RoundToInt(151 + 13 * art::dm::Sin(art::dm::kTwoPi * (i & 255) / 256.0)));
}

// One frame of the sine warp after `frames` earlier warp frames.
void Warp(Frame& f, const uint8_t* source, int top, int rows, uint32_t base, uint32_t added,
          int frames) {
  uint8_t w0 = uint8_t(-frames), w1 = uint8_t(2 * frames);
  uint32_t k = 0;
  for (int r = 0; r < rows; ++r) {
    uint8_t w2 = uint8_t(-3 * frames), w3 = uint8_t(4 * frames);
    for (int x = 0; x < 320; ++x) {
      const uint32_t s = Sine(w0) + Sine(w1) + Sine(w2) + Sine(w3);
      f.screen[320u * top + k] = source[s + added + base + k];
      w2 = uint8_t(w2 + 1);
      w3 = uint8_t(w3 + 2);
      ++k;
    }
    w1 = uint8_t(w1 + 1);
    w0 = uint8_t(w0 + 2);
  }
}

void Tunnel(Frame& f, const Bytes& file, const uint8_t* texture, uint16_t offset) {
  const uint8_t* u = file.data() + kTunnelPlanesOffset;
  const uint8_t* v = u + kTunnelPlaneBytes;
  for (int i = 0; i < 64000; ++i) {
    f.screen[size_t(i)] = texture[uint16_t(256 * v[i] + u[i] + offset)];
  }
}

void WordMap(Frame& f, const Bytes& file, const uint8_t* texture, uint16_t offset) {
  const uint8_t* table = file.data() + kWordMapTableOffset;
  for (int i = 0; i < 64000; ++i) {
    f.screen[size_t(i)] = texture[uint16_t(table[i] + 256 * table[i + 1] + offset)];
  }
}

bool Render(const Bytes& file, const fs::path& dir) {
  bool ok = true;
  for (const art::Entry& entry : art::kEntries) {
    if (entry.kind == art::EntryKind::kPicture) {
      Frame f;
      SetPalette(f, PaletteOf(file, std::string(entry.name).c_str()));
      const uint8_t* p = PixelsOf(file, std::string(entry.name).c_str());
      f.screen.assign(p, p + 64000);
      ok &= Save(dir / (std::string(entry.name) + ".png"), {f});
    } else if (entry.kind == art::EntryKind::kTexture) {
      ok &= Save(dir / (std::string(entry.name) + "-tiled.png"),
                 {TextureFrame(file, std::string(entry.name).c_str())});
    }
  }
  // Scene 2: the title card, then its pixels in the second palette around the warp band.
  {
    std::vector<Frame> frames;
    for (int n : {0, 40, 90}) {
      Frame f;
      const uint8_t* title = PixelsOf(file, "OpeningPicture");
      f.screen.assign(title, title + 64000);
      SetPalette(f, PaletteOf(file, "OpeningWarpPicture"));
      Warp(f, PixelsOf(file, "OpeningWarpPicture"), 55, 74, 17600, 20, n);
      frames.push_back(f);
    }
    Frame title;
    SetPalette(title, PaletteOf(file, "OpeningPicture"));
    const uint8_t* p = PixelsOf(file, "OpeningPicture");
    title.screen.assign(p, p + 64000);
    frames.insert(frames.begin(), title);
    ok &= Save(dir / "scene2-opening.png", frames);
  }
  // Scene 5: the band over a black screen.
  {
    std::vector<Frame> frames;
    for (int n : {200, 260, 330, 420}) {
      Frame f;
      SetPalette(f, PaletteOf(file, "SecondWarpPicture"));
      Warp(f, PixelsOf(file, "SecondWarpPicture"), 45, 104, 13440, 20, n);
      frames.push_back(f);
    }
    ok &= Save(dir / "scene5-warp.png", frames);
  }
  // Scene 8: the window at its four source bases.
  {
    std::vector<Frame> frames;
    const uint32_t bases[4] = {0, 16000, 32000, 46720};
    for (int i = 0; i < 4; ++i) {
      Frame f;
      SetPalette(f, PaletteOf(file, "WarpWindowPicture"));
      Warp(f, PixelsOf(file, "WarpWindowPicture"), 75, 50, bases[i], 40, 600 + 37 * i);
      frames.push_back(f);
    }
    ok &= Save(dir / "scene8-window.png", frames);
  }
  // Scene 6: upright, then turned half over.
  {
    Frame up, turned;
    SetPalette(up, PaletteOf(file, "FlipScenePicture"));
    SetPalette(turned, PaletteOf(file, "FlipScenePicture"));
    const uint8_t* p = PixelsOf(file, "FlipScenePicture");
    up.screen.assign(p, p + 64000);
    turned.screen[0] = 0;
    for (int k = 1; k < 64000; ++k) turned.screen[size_t(k)] = p[64000 - k];
    ok &= Save(dir / "scene6-upright.png", {up});
    ok &= Save(dir / "scene6-turned.png", {turned});
  }
  // Scenes 3 and 7: the tunnel; Scene 4: the word map.
  for (const char* texture : {"FirstTexture", "SecondTexture"}) {
    std::vector<Frame> tunnel, words;
    for (int n : {0, 37, 150, 400}) {
      Frame t, w;
      SetPalette(t, PaletteOf(file, texture));
      SetPalette(w, PaletteOf(file, texture));
      Tunnel(t, file, PixelsOf(file, texture), uint16_t(n * 0x0303));
      WordMap(w, file, PixelsOf(file, texture), uint16_t(n * 0x0204));
      tunnel.push_back(t);
      words.push_back(w);
    }
    ok &= Save(dir / (std::string("tunnel-") + texture + ".png"), tunnel);
    ok &= Save(dir / (std::string("wordmap-") + texture + ".png"), words);
    ok &= Save(dir / (std::string("wordmap-") + texture + "-big.png"), {words[1]});
    ok &= Save(dir / (std::string("tunnel-") + texture + "-big.png"), {tunnel[1]});
  }
  return ok;
}

constexpr const char* kUsage =
    "usage: quorvint-art-preview FILE DIR\n"
    "Renders the entries of FILE (a quorvint.dat) as the scenes show them, into PNGs in DIR.\n";

}  // namespace

int main(int argc, char** argv) {
  if (const int code = hosts::AnswerHelp(argc, argv, kUsage); code >= 0) return code;
  if (argc != 3) {
    fputs(kUsage, stderr);
    return 2;
  }
  Bytes file;
  std::string error;
  if (!art::ReadWholeFile(argv[1], kResourceFileBytes, file, error)) {
    fprintf(stderr, "quorvint-art-preview: %s\n", error.c_str());
    return 1;
  }
  if (file.size() < kResourceFileBytes) {
    fprintf(stderr, "quorvint-art-preview: %s: shorter than %u bytes\n", argv[1],
            kResourceFileBytes);
    return 1;
  }
  std::error_code code;
  fs::create_directories(argv[2], code);
  return Render(file, argv[2]) ? 0 : 1;
}
