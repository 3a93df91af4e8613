// Benchmarks of the drawing kernels, the fast form against the literal loop and against the floor
// of its memory traffic, on the resource file's tables, textures and pictures when it has been
// generated, on generated tunnel planes and a smooth word map, and on random bytes. One iteration
// is one frame; the offsets and the warp phases advance between frames as in the scenes. Names:
// BM_<kernel>/<form>/<data>, where form is literal or fast (the form the presentation runs on
// this CPU), and BM_Floor/<what>[/<data>].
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
#include "effects/kernels/SineWarpForms.h"
#include "effects/kernels/TextureForms.h"
#include "effects/kernels/Turn.h"
#include "hosts/window/PaletteToRgb.h"
#include "hosts/window/PaletteToRgbForms.h"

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
constexpr uint32_t kIndexPlaneAt = 0xB0000;  // the fast forms' prepared tables
constexpr uint32_t kTexelRingAt = 0xD0000;
// The window's converted frame (256000 bytes), 16 bytes into a page as the C library places a
// block that large. (At the same offset modulo 4 KB as the indexed frame, the table loop's stores
// meet its loads and it takes twice as long.)
constexpr uint32_t kRgbAt = 0x100010;
constexpr uint32_t kArenaBytes = 0x140000;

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

using WarpForm = void (*)(uint8_t*, const WarpBand&, WarpPhasesBytes);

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

void TunnelLiteralFrames(benchmark::State& state, const BenchData* d) {
  Arena arena;
  const uint8_t* u = arena.Place(kTableAt, d->u);
  const uint8_t* v = arena.Place(kImageAt, d->v);
  const uint8_t* texture = arena.Place(kTextureAt, d->texture);
  uint8_t* target = arena.At(kScreenAt);
  Frames(state, target, kTunnelStep,
         [&](uint16_t offset) { TunnelLiteral(target, u, v, texture, offset); });
}

void WordMapLiteralFrames(benchmark::State& state, const BenchData* d) {
  Arena arena;
  const uint8_t* table = arena.Place(kTableAt, d->table);
  const uint8_t* texture = arena.Place(kTextureAt, d->texture);
  uint8_t* screen = arena.At(kScreenAt);
  Frames(state, screen, kWordMapStep,
         [&](uint16_t offset) { WordMapLiteral(screen, table, texture, offset); });
}

// A data set's word-map table at its run-time place and the fast forms' tables prepared from its
// planes and texture once, before the timing, as the scenes prepare them when they load their
// data; BM_<kernel>/prepare times that preparation.
struct PreparedTables {
  explicit PreparedTables(const BenchData* d)
      : table(arena.Place(kTableAt, d->table)),
        plane(arena.At(kIndexPlaneAt)),
        ring(arena.At(kTexelRingAt)) {
    BuildIndexPlane(plane, d->u.data(), d->v.data());
    BuildTexelRing(ring, d->texture.data());
  }
  Arena arena;
  const uint8_t* table;
  uint8_t* plane;
  uint8_t* ring;
};

void TunnelFastFrames(benchmark::State& state, const BenchData* d) {
  PreparedTables p(d);
  uint8_t* target = p.arena.At(kScreenAt);
  Frames(state, target, kTunnelStep,
         [&](uint16_t offset) { TunnelFast(target, p.plane, p.ring, offset); });
}

void WordMapFastFrames(benchmark::State& state, const BenchData* d) {
  PreparedTables p(d);
  uint8_t* screen = p.arena.At(kScreenAt);
  Frames(state, screen, kWordMapStep,
         [&](uint16_t offset) { WordMapFast(screen, p.table, p.ring, offset); });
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

// The half turn has only its literal loop (it runs once a show): timed against its floor.
void Flip(benchmark::State& state, const BenchData* d) {
  Arena arena;
  const uint8_t* picture = arena.Place(kImageAt, d->second_warp);
  uint8_t* screen = arena.At(kScreenAt);
  for (auto _ : state) {
    TurnPicture(screen, picture);
    benchmark::DoNotOptimize(screen);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 64000);
}

// The literal form expands every pixel from the DAC. The table loop (the form for CPUs without
// SSE4.1) and the fast form convert with a table built beforehand, as the window does: it builds
// the table again only when the DAC changes, so a frame costs the conversion alone;
// BM_PaletteToRgb/table_build times that build on its own.
// The indexed frame lies at the screen's place, the converted one in a block of its own.
uint32_t* RgbOut(Arena& arena) { return reinterpret_cast<uint32_t*>(arena.At(kRgbAt)); }

void PaletteLiteral(benchmark::State& state, const BenchData* d) {
  Arena arena;
  const uint8_t* pixels = arena.Place(kScreenAt, d->second_warp);
  uint32_t* out = RgbOut(arena);
  for (auto _ : state) {
    PaletteToRgbLiteral(pixels, 64000, d->palette.data(), out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 64000);
}

void PaletteTable(benchmark::State& state, const BenchData* d,
                  void (*form)(const uint8_t*, size_t, const uint32_t*, uint32_t*)) {
  Arena arena;
  const uint8_t* pixels = arena.Place(kScreenAt, d->second_warp);
  uint32_t* out = RgbOut(arena);
  uint32_t lut[256];
  BuildRgbLut(d->palette.data(), lut);
  for (auto _ : state) {
    form(pixels, 64000, lut, out);
    benchmark::DoNotOptimize(out);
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

// The floors: the memory traffic each kernel's frame cannot do without, timed in the same run so
// that every kernel's figure reads as a ratio to its floor on whatever CPU runs it. A copy of the
// bytes drawn (the half turn and the warp bands), the texel loads of the tunnel and the word map
// alone (each pixel's word and its texel, summed instead of stored), and the store of a converted
// frame. The fast tunnel and word map read four words a load, so they can come in under the
// loads-alone loop, which reads one: a ratio near 1 says the texel loads bound them.
void FloorCopy(benchmark::State& state, uint32_t bytes) {
  Arena arena;
  const uint8_t* from = arena.At(kImageAt);
  uint8_t* to = arena.At(kScreenAt);
  for (auto _ : state) {
    std::memcpy(to, from, bytes);
    benchmark::DoNotOptimize(to);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * bytes);
}

inline uint16_t Load16(const uint8_t* p) {
  uint16_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// The texel loads alone: each pixel's 16-bit word read where the fast forms find it (pixel i's
// at byte `stride` i) and its texel added to one of four sums, with no frame assembled or stored.
void FloorLoads(benchmark::State& state, const uint8_t* words, uint32_t stride, const uint8_t* ring,
                uint16_t step) {
  uint16_t offset = 0;
  for (auto _ : state) {
    const uint8_t* base = ring + offset;
    uint32_t a = 0, b = 0, c = 0, d = 0;
    for (uint32_t i = 0; i < 64000; i += 4) {
      const uint8_t* w = words + stride * i;
      a += base[Load16(w)];
      b += base[Load16(w + stride)];
      c += base[Load16(w + 2 * stride)];
      d += base[Load16(w + 3 * stride)];
    }
    benchmark::DoNotOptimize(a + b + c + d);
    offset = static_cast<uint16_t>(offset + step);
  }
  state.SetItemsProcessed(state.iterations() * 64000);
}

void TunnelLoads(benchmark::State& state, const BenchData* d) {
  PreparedTables p(d);
  FloorLoads(state, p.plane, 2, p.ring, kTunnelStep);
}

void WordMapLoads(benchmark::State& state, const BenchData* d) {
  PreparedTables p(d);
  FloorLoads(state, p.table, 1, p.ring, kWordMapStep);
}

void FloorStore(benchmark::State& state) {
  Arena arena;
  uint32_t* out = RgbOut(arena);
  for (auto _ : state) {
    std::memset(out, 0, 64000 * sizeof out[0]);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 64000);
}

template <typename Fn>
void Register(const std::string& name, Fn&& fn) {
  benchmark::RegisterBenchmark(name.c_str(), std::forward<Fn>(fn));
}

void RegisterAll(const BenchData* d) {
  const std::string suffix = "/" + d->name;

  Register("BM_Tunnel/literal" + suffix, [=](auto& s) { TunnelLiteralFrames(s, d); });
  Register("BM_Tunnel/fast" + suffix, [=](auto& s) { TunnelFastFrames(s, d); });
  Register("BM_Tunnel/prepare" + suffix, [=](auto& s) { Prepare(s, d, true); });
  Register("BM_WordMap/literal" + suffix, [=](auto& s) { WordMapLiteralFrames(s, d); });
  Register("BM_WordMap/fast" + suffix, [=](auto& s) { WordMapFastFrames(s, d); });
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
    Register(base + "/fast" + suffix, [=](auto& s) { SineWarp(s, band, picture, SineWarpFast); });
  }

  Register("BM_Flip/literal" + suffix, [=](auto& s) { Flip(s, d); });

  Register("BM_PaletteToRgb/literal" + suffix, [=](auto& s) { PaletteLiteral(s, d); });
  Register("BM_PaletteToRgb/table" + suffix,
           [=](auto& s) { PaletteTable(s, d, PaletteToRgbPortable); });
  Register("BM_PaletteToRgb/fast" + suffix, [=](auto& s) { PaletteTable(s, d, PaletteToRgb); });
  Register("BM_PaletteToRgb/table_build" + suffix, [=](auto& s) { PaletteTableBuild(s, d); });

  Register("BM_Floor/tunnel_loads" + suffix, [=](auto& s) { TunnelLoads(s, d); });
  Register("BM_Floor/word_map_loads" + suffix, [=](auto& s) { WordMapLoads(s, d); });
}

// The floors that do not depend on the data: the copies of a whole picture and of each warp band,
// and the store of a converted frame.
void RegisterFloors() {
  for (const uint32_t bytes : {64000u, 320u * 74, 320u * 104, 320u * 50}) {
    Register("BM_Floor/copy/" + std::to_string(bytes), [=](auto& s) { FloorCopy(s, bytes); });
  }
  Register("BM_Floor/store/256000", [](auto& s) { FloorStore(s); });
}

}  // namespace

int main(int argc, char** argv) {
  static const std::optional<BenchData> resource = ResourceData();
  static const BenchData generated = GeneratedData();
  static const BenchData random = RandomData();
  if (resource) RegisterAll(&*resource);
  RegisterAll(&generated);
  RegisterAll(&random);
  RegisterFloors();
  // BM_WholeRun (WholeRunBench.cpp) registers itself.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
