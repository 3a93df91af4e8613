// The writer's files read back through libxmp: what was written (orders, speed, tempo, panning,
// notes, volumes and commands, sample lengths, loops and data) is what the player loads. Validate
// is checked against a table of broken modules.
#include <gtest/gtest.h>
#include <xmp.h>

#include <cstring>
#include <functional>
#include <memory>

#include "tools/s3m/S3mWriter.h"

namespace {

using s3m::Cell;
using s3m::Command;
using s3m::Note;

// Fixture builds one small module, with its samples from Ramp, and the three tests use it in
// different ways. The first walks the written bytes by offset without a player, the second loads
// them into libxmp and compares field by field, and the third breaks a fresh copy for each case
// and looks at the message from Validate. This struct owns the libxmp context and frees it on
// scope exit, also when an ASSERT leaves a test early. What libxmp hands out about the module is
// used only while the context lives.
struct XmpContext {
  xmp_context context = xmp_create_context();
  ~XmpContext() {
    xmp_release_module(context);
    xmp_free_context(context);
  }
};

// The high byte rises by one per sample and the low byte is 0: sample 0 is -32768, sample 255 is
// 32512, and sample 256 wraps back to -32768. Dropping to eight bits therefore loses nothing, and
// a shifted or swapped byte shows at once.
s3m::Sample Ramp(bool sixteen_bit, bool loop, int length) {
  s3m::Sample sample;
  sample.name = sixteen_bit ? "ramp16" : "ramp8";
  sample.sixteen_bit = sixteen_bit;
  for (int i = 0; i < length; ++i) sample.data.push_back(static_cast<int16_t>(i * 256 - 32768));
  sample.c2spd = 22050;
  sample.volume = 48;
  sample.loop = loop;
  // Both loop ends lie inside the data: 256 samples loop from 10 up to 250, so the loop end cannot
  // be mistaken for the sample length.
  if (loop) sample.loop_begin = 10, sample.loop_end = static_cast<uint32_t>(length) - 6;
  return sample;
}

s3m::Module Fixture() {
  s3m::Module module;
  module.title = "round trip";
  module.initial_speed = 5;
  module.initial_tempo = 140;
  module.channels = 6;
  module.panning = {0, 15, 3, 12, 7, 8};
  // Out of numeric order and with pattern 0 twice, so an order list that was sorted or stripped of
  // repeats would not match.
  module.orders = {2, 0, 1, 0};
  module.samples = {Ramp(true, true, 256), Ramp(false, false, 200)};
  // The width of each pattern must agree with module.channels above.
  module.patterns.assign(3, s3m::Pattern(6));
  auto& p0 = module.patterns[0];
  p0.at(0, 0) = Cell{Note(4, 0), 1, 64, 0, 0};
  p0.at(0, 5) = Cell{Note(7, 11), 2, s3m::kNoVolume, Command('T'), 0x90};
  p0.at(17, 2) = Cell{s3m::kNoteOff, 0, s3m::kNoVolume, 0, 0};
  // Volume 0 is a real volume, distinct from kNoVolume; the read-back expects 1 for it and 0 for
  // none.
  p0.at(30, 3) = Cell{s3m::kNoNote, 0, 0, Command('D'), 0x0F};
  p0.at(63, 4) = Cell{Note(0, 1), 2, 32, Command('A'), 3};
  module.patterns[1].at(5, 1) = Cell{s3m::kNoNote, 0, s3m::kNoVolume, Command('C'), 0x16};
  module.patterns[2].at(12, 0) = Cell{Note(5, 7), 1, 10, Command('J'), 0x47};
  return module;
}

TEST(S3mWriter, FileLayoutIsWhatPlayersCheck) {
  const std::vector<uint8_t> file = s3m::Write(Fixture());
  ASSERT_GE(file.size(), 96u);
  EXPECT_EQ(0, std::memcmp(file.data() + 44, "SCRM", 4));
  EXPECT_EQ(16, file[29]);
  EXPECT_EQ(0x1A, file[28]);
  EXPECT_EQ(2, file[42] | file[43] << 8);
  EXPECT_EQ(0u, file.size() % 16);
  // Little-endian 16-bit read; the shift binds tighter than the or.
  auto word = [&](size_t at) { return static_cast<size_t>(file[at] | file[at + 1] << 8); };
  const size_t orders = word(32), instruments = word(34), patterns = word(36);
  EXPECT_EQ(4u, orders);
  for (size_t p = 0; p < patterns; ++p) {
    // Each pattern's length word counts itself and covers exactly 64 row ends.
    const size_t at = word(96 + orders + 2 * instruments + 2 * p) * 16;
    const size_t length = word(at);
    size_t rows = 0, i = at + 2;
    while (i < at + length) {
      const uint8_t what = file[i++];
      if (what == 0) {
        ++rows;
        continue;
      }
      // The flag bits tell how many bytes follow: two for 0x20, one for 0x40, two for 0x80. A
      // marker with all three skips five, and its other bits do not matter here.
      i += (what & 0x20 ? 2 : 0) + (what & 0x40 ? 1 : 0) + (what & 0x80 ? 2 : 0);
    }
    EXPECT_EQ(64u, rows) << "pattern " << p;
    // Stopping exactly at the end shows that the last cell did not run past the stated length.
    EXPECT_EQ(at + length, i) << "pattern " << p;
  }
}

TEST(S3mWriter, LibxmpReadsBackWhatWasWritten) {
  const s3m::Module module = Fixture();
  // An empty string means that Validate found no problem; without it the comparison below would
  // rest on a bad fixture.
  ASSERT_EQ("", s3m::Validate(module));
  std::vector<uint8_t> file = s3m::Write(module);
  XmpContext xmp;
  ASSERT_EQ(0,
            xmp_load_module_from_memory(xmp.context, file.data(), static_cast<long>(file.size())));
  xmp_module_info info;
  xmp_get_module_info(xmp.context, &info);
  const xmp_module& mod = *info.mod;

  EXPECT_STREQ("round trip", mod.name);
  EXPECT_EQ(5, mod.spd);
  EXPECT_EQ(140, mod.bpm);
  EXPECT_EQ(6, mod.chn);
  ASSERT_EQ(4, mod.len);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(module.orders[i], mod.xxo[i]) << "order " << i;
  for (int c = 0; c < 6; ++c) EXPECT_EQ(module.panning[c] * 16, mod.xxc[c].pan) << "channel " << c;

  ASSERT_EQ(2, mod.smp);
  const xmp_sample& s16 = mod.xxs[0];
  EXPECT_EQ(256, s16.len);
  EXPECT_EQ(10, s16.lps);
  // The end is exclusive: 256 - 6 = 250, the same number the loop below compares up to.
  EXPECT_EQ(250, s16.lpe);
  EXPECT_TRUE(s16.flg & XMP_SAMPLE_16BIT);
  EXPECT_TRUE(s16.flg & XMP_SAMPLE_LOOP);
  const auto* data16 = reinterpret_cast<const int16_t*>(s16.data);
  // libxmp copies the loop's start past its end for interpolation, so only the loop is compared.
  for (int i = 0; i < 250; ++i) ASSERT_EQ(module.samples[0].data[i], data16[i]) << "sample " << i;
  const xmp_sample& s8 = mod.xxs[1];
  EXPECT_EQ(200, s8.len);
  EXPECT_FALSE(s8.flg & (XMP_SAMPLE_16BIT | XMP_SAMPLE_LOOP));
  const auto* data8 = reinterpret_cast<const int8_t*>(s8.data);
  // Eight-bit data is the high byte of each value, signed: sample 0 reads -128 and sample 199
  // reads 71.
  for (int i = 0; i < 200; ++i)
    ASSERT_EQ(module.samples[1].data[i] >> 8, data8[i]) << "sample " << i;
  EXPECT_EQ(48, mod.xxi[0].sub[0].vol);

  // Every cell as libxmp numbers it: notes from C-0 = 13, volumes one up, its own effect codes.
  struct Expected {
    int pattern, row, channel, note, ins, vol, fxt, fxp;
  };
  // Note(4, 0) becomes 13 + 4 * 12 = 61. The last row is a cell the fixture never set, which must
  // read back empty.
  const Expected cells[] = {
      {0, 0, 0, 13 + 48, 1, 65, 0, 0},
      {0, 0, 5, 13 + 84 + 11, 2, 0, 0xab, 0x90},
      {0, 17, 2, XMP_KEY_OFF, 0, 0, 0, 0},
      {0, 30, 3, 0, 0, 1, 0x0a, 0x0f},
      {0, 63, 4, 14, 2, 33, 0xa3, 3},
      {1, 5, 1, 0, 0, 0, 0x0d, 0x16},
      {2, 12, 0, 13 + 60 + 7, 1, 11, 0x00, 0x47},
      {1, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Expected& e : cells) {
    // A pattern holds a track number per channel, and the track holds the rows, so the lookup
    // takes two steps.
    const xmp_event& event = mod.xxt[mod.xxp[e.pattern]->index[e.channel]]->event[e.row];
    SCOPED_TRACE(testing::Message()
                 << "pattern " << e.pattern << " row " << e.row << " channel " << e.channel);
    EXPECT_EQ(e.note, event.note);
    EXPECT_EQ(e.ins, event.ins);
    EXPECT_EQ(e.vol, event.vol);
    // An expected code of 0 leaves the event's code uncompared; the parameter is compared in each
    // case.
    if (e.fxt != 0) {
      EXPECT_EQ(e.fxt, event.fxt);
    }
    EXPECT_EQ(e.fxp, event.fxp);
  }
}

TEST(S3mWriter, ValidateNamesTheFirstProblem) {
  // Most cases sit just past a limit: pattern 3 where 0 to 2 exist, a loop end of 257 for 256
  // samples, or a loop whose begin equals its end at 250. The text needs only to occur somewhere
  // in the message.
  const std::pair<const char*, std::function<void(s3m::Module&)>> cases[] = {
      {"channel count", [](s3m::Module& m) { m.channels = 33; }},
      {"initial speed", [](s3m::Module& m) { m.initial_speed = 0; }},
      {"initial tempo", [](s3m::Module& m) { m.initial_tempo = 31; }},
      {"missing pattern", [](s3m::Module& m) { m.orders[1] = 3; }},
      {"no pattern",
       [](s3m::Module& m) {
         // The playable 0 stands after the end mark, so it does not count as a pattern to play.
         m.orders = {s3m::kOrderSkip, s3m::kOrderEnd, 0};
       }},
      {"loop outside", [](s3m::Module& m) { m.samples[0].loop_end = 257; }},
      {"loop outside", [](s3m::Module& m) { m.samples[0].loop_begin = 250; }},
      {"C2Spd", [](s3m::Module& m) { m.samples[0].c2spd = 70000; }},
      {"longer than 64000", [](s3m::Module& m) { m.samples[1].data.assign(64001, 0); }},
      {"missing instrument", [](s3m::Module& m) { m.patterns[1].at(3, 3).instrument = 3; }},
      {"A00",
       [](s3m::Module& m) {
         m.patterns[1].at(3, 3) = Cell{255, 0, 255, Command('A'), 0};
       }},
      {"tempo below",
       [](s3m::Module& m) {
         m.patterns[2].at(9, 1) = Cell{255, 0, 255, 20, 0x1F};
       }},
      {"note outside", [](s3m::Module& m) { m.patterns[2].at(9, 1).note = 0x0C; }},
      {"beyond 1 MiB",
       [](s3m::Module& m) {
         // Ten samples of 60000 16-bit values add 1200000 bytes, over the 1048576 of 1 MiB, while
         // each stays below the 64000 length limit.
         for (int i = 0; i < 10; ++i) m.samples.push_back(Ramp(true, false, 60000));
       }},
  };
  for (const auto& [problem, damage] : cases) {
    // A fresh module per case, so that damage from one case cannot cause the message of the next.
    s3m::Module module = Fixture();
    damage(module);
    EXPECT_NE(std::string::npos, s3m::Validate(module).find(problem))
        << problem << ": got \"" << s3m::Validate(module) << "\"";
  }
}

}  // namespace
