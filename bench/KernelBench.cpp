// Benchmarks of the drawing kernels, each form against the literal loop, on the resource file's
// tables, textures and pictures when it has been generated, on generated tunnel planes and a
// smooth word map, and on random bytes. One iteration is one frame; the offsets and the warp
// phases advance between frames as in the scenes. Names: BM_<kernel>/<form>/<data>, where form is
// literal, portable or fast (the form the presentation runs on this CPU).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "assets/ResourceLayout.h"
#include "effects/SineWarp.h"
#include "effects/kernels/KernelPath.h"
#include "effects/kernels/SineWarpForms.h"
#include "effects/kernels/TextureForms.h"
#include "effects/kernels/TurnForms.h"
#include "frontend/PaletteToRgb.h"
#include "frontend/PaletteToRgbForms.h"

namespace {

// The buffers lie where a run puts them, at fixed distances from each other modulo 4 KB: the work
// buffers one after the other from the start of the low memory pool, the screen at 0xA0000. (The
// kernels' speed depends on how loads and stores meet modulo 4 KB, so a layout left to the heap
// would change the figures from one process to the next.)
constexpr uint32_t kImageAt = 0x30000;
constexpr uint32_t kTableAt = kImageAt + 64000;
constexpr uint32_t kTextureAt = kTableAt + 128000;
constexpr uint32_t kAuxAt = kTextureAt + 65536;
constexpr uint32_t kScreenAt = 0xA0000;
constexpr uint32_t kIndexPlaneAt = 0xB0000;  // the vector forms' prepared tables
constexpr uint32_t kTexelRingAt = 0xD0000;
constexpr uint32_t kArenaBytes = 0x100000;

struct Arena {
  Arena() : base(static_cast<uint8_t*>(std::aligned_alloc(4096, kArenaBytes))) {
    std::memset(base, 0, kArenaBytes);
  }
  ~Arena() { std::free(base); }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  uint8_t* Place(uint32_t at, const std::vector<uint8_t>& bytes) {
    std::memcpy(base + at, bytes.data(), bytes.size());
    return base + at;
  }
  uint8_t* At(uint32_t at) { return base + at; }
  uint8_t* base;
};

// The inputs of one data set: planes, table, texture, the three warp pictures, a palette.
struct BenchData {
  std::string name;
  std::vector<uint8_t> u, v, table, texture, opening_warp, second_warp, warp_window, palette;
};

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& file, uint32_t offset, uint32_t size) {
  return std::vector<uint8_t>(file.begin() + offset, file.begin() + offset + size);
}

BenchData RandomData() {
  BenchData d;
  d.name = "random";
  d.u = RandomBytes(64000, 1);
  d.v = RandomBytes(64000, 2);
  d.table = RandomBytes(128000, 3);
  d.texture = RandomBytes(65536, 4);
  d.opening_warp = RandomBytes(65536, 5);
  d.second_warp = RandomBytes(64000, 6);
  d.warp_window = RandomBytes(64000, 7);
  d.palette = RandomBytes(768, 8);
  for (auto& c : d.palette) c &= 0x3F;
  return d;
}

// The resource file's own tables, texture and pictures; empty when the build has not made it.
std::optional<BenchData> ResourceData() {
  std::ifstream in(std::string(QUORVINT_DATA_DIR) + "/quorvint.dat", std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (file.size() < kResourceFileBytes) return std::nullopt;
  BenchData d = RandomData();
  d.name = "resource";
  d.u = Slice(file, kTunnelPlanesOffset, kTunnelPlaneBytes);
  d.v = Slice(file, kTunnelPlanesOffset + kTunnelPlaneBytes, kTunnelPlaneBytes);
  d.table = Slice(file, kWordMapTableOffset, kWordMapTableBytes);
  d.texture = Slice(file, kFirstTextureOffset + kRecordPixelsOffset, kTexturePixels);
  d.opening_warp = Slice(file, kOpeningWarpPictureOffset + kRecordPixelsOffset, kPicturePixels);
  d.opening_warp.resize(65536);
  d.second_warp = Slice(file, kSecondWarpPictureOffset + kRecordPixelsOffset, kPicturePixels);
  d.warp_window = Slice(file, kWarpWindowPictureOffset + kRecordPixelsOffset, kPicturePixels);
  d.palette = Slice(file, kFirstTextureOffset + kRecordPaletteOffset, kPaletteBytes);
  return d;
}

// Tunnel planes as the art draws them (angle and inverse distance) and a smooth word map, with
// random texture and pictures.
BenchData GeneratedData() {
  BenchData d = RandomData();
  d.name = "generated";
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const double dx = x - 160 + 0.5, dy = y - 100 + 0.5;
      d.u[320 * y + x] = static_cast<uint8_t>(std::lround(std::atan2(dy, dx) * 256 / M_PI) & 0xFF);
      d.v[320 * y + x] =
          static_cast<uint8_t>(std::lround(6000 / std::sqrt(dx * dx + dy * dy)) & 0xFF);
    }
  }
  for (uint32_t i = 0; i < 128000; i += 2) {
    const auto word = static_cast<uint16_t>(
        std::lround(32768 + 16000 * std::sin(i / 997.0) + 16000 * std::cos(i / 131.0)));
    d.table[i] = static_cast<uint8_t>(word);
    d.table[i + 1] = static_cast<uint8_t>(word >> 8);
  }
  return d;
}

using TunnelForm = void (*)(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint16_t);
using WordMapForm = void (*)(uint8_t*, const uint8_t*, const uint8_t*, uint16_t);
using WarpForm = void (*)(uint8_t*, const WarpBand&, WarpPhasesBytes);
using TurnForm = void (*)(uint8_t*, const uint8_t*);

// One frame per iteration into `target`, the offset advancing by `step` as in the scenes.
template <typename Draw>
void Frames(benchmark::State& state, uint8_t* target, uint16_t step, Draw draw) {
  uint16_t offset = 0;
  for (auto _ : state) {
    draw(offset);
    benchmark::DoNotOptimize(target);
    benchmark::ClobberMemory();
    offset = static_cast<uint16_t>(offset + step);
  }
  state.SetItemsProcessed(state.iterations() * 64000);
}

constexpr uint16_t kTunnelStep = 0x0303, kWordMapStep = 0x0204;

void Tunnel(benchmark::State& state, const BenchData* d, TunnelForm form) {
  Arena arena;
  const uint8_t* u = arena.Place(kTableAt, d->u);
  const uint8_t* v = arena.Place(kImageAt, d->v);
  const uint8_t* texture = arena.Place(kTextureAt, d->texture);
  uint8_t* target = arena.At(kScreenAt);
  Frames(state, target, kTunnelStep, [&](uint16_t offset) { form(target, u, v, texture, offset); });
}

void WordMap(benchmark::State& state, const BenchData* d, WordMapForm form) {
  Arena arena;
  const uint8_t* table = arena.Place(kTableAt, d->table);
  const uint8_t* texture = arena.Place(kTextureAt, d->texture);
  uint8_t* screen = arena.At(kScreenAt);
  Frames(state, screen, kWordMapStep,
         [&](uint16_t offset) { form(screen, table, texture, offset); });
}

// The vector forms, from tables prepared once beforehand as the scenes do when they load their
// planes or texture; BM_<kernel>/prepare times that preparation.
void TunnelPrepared(benchmark::State& state, const BenchData* d) {
  Arena arena;
  uint8_t* plane = arena.At(kIndexPlaneAt);
  uint8_t* ring = arena.At(kTexelRingAt);
  BuildIndexPlane(plane, d->u.data(), d->v.data());
  BuildTexelRing(ring, d->texture.data());
  uint8_t* target = arena.At(kScreenAt);
  Frames(state, target, kTunnelStep,
         [&](uint16_t offset) { TunnelVector(target, plane, ring, offset); });
}

void WordMapPrepared(benchmark::State& state, const BenchData* d) {
  Arena arena;
  const uint8_t* table = arena.Place(kTableAt, d->table);
  uint8_t* ring = arena.At(kTexelRingAt);
  BuildTexelRing(ring, d->texture.data());
  uint8_t* screen = arena.At(kScreenAt);
  Frames(state, screen, kWordMapStep,
         [&](uint16_t offset) { WordMapVector(screen, table, ring, offset); });
}

void Prepare(benchmark::State& state, const BenchData* d, bool with_plane) {
  Arena arena;
  const uint8_t* u = arena.Place(kTableAt, d->u);
  const uint8_t* v = arena.Place(kImageAt, d->v);
  const uint8_t* texture = arena.Place(kTextureAt, d->texture);
  uint8_t* plane = arena.At(kIndexPlaneAt);
  uint8_t* ring = arena.At(kTexelRingAt);
  for (auto _ : state) {
    if (with_plane) BuildIndexPlane(plane, u, v);
    BuildTexelRing(ring, texture);
    benchmark::DoNotOptimize(ring);
    benchmark::ClobberMemory();
  }
}

// `picture` goes to AuxBuffer for Scene 2's band (its source), else to ImageBuffer.
void SineWarp(benchmark::State& state, WarpBand band, const std::vector<uint8_t>* picture,
              WarpForm form) {
  Arena arena;
  band.Source = arena.Place(band.SourceBase == 17600 ? kAuxAt : kImageAt, *picture);
  uint8_t* screen = arena.At(kScreenAt);
  WarpPhasesBytes phases = {0, 0, 0, 0};
  for (auto _ : state) {
    form(screen, band, phases);
    benchmark::DoNotOptimize(screen);
    benchmark::ClobberMemory();
    phases = {static_cast<uint8_t>(phases.p0 - 1), static_cast<uint8_t>(phases.p1 + 2),
              static_cast<uint8_t>(phases.p2 - 3), static_cast<uint8_t>(phases.p3 + 4)};
  }
  state.SetItemsProcessed(state.iterations() * 320 * band.Rows);
}

void Flip(benchmark::State& state, const BenchData* d, TurnForm form) {
  Arena arena;
  const uint8_t* picture = arena.Place(kImageAt, d->second_warp);
  uint8_t* screen = arena.At(kScreenAt);
  for (auto _ : state) {
    form(screen, picture);
    benchmark::DoNotOptimize(screen);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 64000);
}

// The literal form expands every pixel from the DAC. The table forms convert with a table built
// beforehand, as the window does: it builds the table again only when the DAC changes, so a frame
// costs the conversion alone; BM_PaletteToRgb/table_build times that build on its own.
void PaletteLiteral(benchmark::State& state, const BenchData* d) {
  std::vector<uint32_t> out(64000);
  for (auto _ : state) {
    PaletteToRgbLiteral(d->second_warp.data(), 64000, d->palette.data(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 64000);
}

void PaletteTable(benchmark::State& state, const BenchData* d,
                  void (*form)(const uint8_t*, size_t, const uint32_t*, uint32_t*)) {
  std::vector<uint32_t> out(64000);
  uint32_t lut[256];
  BuildRgbLut(d->palette.data(), lut);
  for (auto _ : state) {
    form(d->second_warp.data(), 64000, lut, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 64000);
}

void PaletteTableBuild(benchmark::State& state, const BenchData* d) {
  uint32_t lut[256];
  for (auto _ : state) {
    BuildRgbLut(d->palette.data(), lut);
    benchmark::DoNotOptimize(lut);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 256);
}

template <typename Fn>
void Register(const std::string& name, Fn&& fn) {
  benchmark::RegisterBenchmark(name.c_str(), std::forward<Fn>(fn));
}

void RegisterAll(const BenchData* d) {
  const std::string suffix = "/" + d->name;
  const bool vector = VectorKernelsAvailable();
  const WarpForm warp_fast = vector ? SineWarpVector : SineWarpPortable;
  const TurnForm turn_fast = vector ? TurnPictureVector : TurnPicturePortable;

  Register("BM_Tunnel/literal" + suffix, [=](auto& s) { Tunnel(s, d, TunnelLiteral); });
  Register("BM_Tunnel/portable" + suffix, [=](auto& s) { Tunnel(s, d, TunnelPortable); });
  Register("BM_Tunnel/fast" + suffix, [=](auto& s) {
    if (vector) {
      TunnelPrepared(s, d);
    } else {
      Tunnel(s, d, TunnelPortable);
    }
  });
  Register("BM_Tunnel/prepare" + suffix, [=](auto& s) { Prepare(s, d, true); });
  Register("BM_WordMap/literal" + suffix, [=](auto& s) { WordMap(s, d, WordMapLiteral); });
  Register("BM_WordMap/portable" + suffix, [=](auto& s) { WordMap(s, d, WordMapPortable); });
  Register("BM_WordMap/fast" + suffix, [=](auto& s) {
    if (vector) {
      WordMapPrepared(s, d);
    } else {
      WordMap(s, d, WordMapPortable);
    }
  });
  Register("BM_WordMap/prepare" + suffix, [=](auto& s) { Prepare(s, d, false); });

  const struct {
    const char* name;
    WarpBand band;
    const std::vector<uint8_t>* picture;
  } bands[] = {{"scene2", {55, 74, nullptr, 17600, 20}, &d->opening_warp},
               {"scene5", {45, 104, nullptr, 13440, 20}, &d->second_warp},
               {"scene8", {75, 50, nullptr, 46720, 40}, &d->warp_window}};
  for (const auto& b : bands) {
    const std::string base = std::string("BM_SineWarp/") + b.name;
    const WarpBand band = b.band;
    const std::vector<uint8_t>* picture = b.picture;
    Register(base + "/literal" + suffix,
             [=](auto& s) { SineWarp(s, band, picture, SineWarpLiteral); });
    Register(base + "/portable" + suffix,
             [=](auto& s) { SineWarp(s, band, picture, SineWarpPortable); });
    Register(base + "/fast" + suffix, [=](auto& s) { SineWarp(s, band, picture, warp_fast); });
  }

  Register("BM_Flip/literal" + suffix, [=](auto& s) { Flip(s, d, TurnPictureLiteral); });
  Register("BM_Flip/portable" + suffix, [=](auto& s) { Flip(s, d, TurnPicturePortable); });
  Register("BM_Flip/fast" + suffix, [=](auto& s) { Flip(s, d, turn_fast); });

  Register("BM_PaletteToRgb/literal" + suffix, [=](auto& s) { PaletteLiteral(s, d); });
  Register("BM_PaletteToRgb/portable" + suffix,
           [=](auto& s) { PaletteTable(s, d, PaletteToRgbPortable); });
  Register("BM_PaletteToRgb/fast" + suffix, [=](auto& s) { PaletteTable(s, d, PaletteToRgb); });
  Register("BM_PaletteToRgb/table_build" + suffix, [=](auto& s) { PaletteTableBuild(s, d); });
}

}  // namespace

int main(int argc, char** argv) {
  static const std::optional<BenchData> resource = ResourceData();
  static const BenchData generated = GeneratedData();
  static const BenchData random = RandomData();
  if (resource) RegisterAll(&*resource);
  RegisterAll(&generated);
  RegisterAll(&random);
  // BM_WholeRun (WholeRunBench.cpp) registers itself.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
