// The recorder's writers: an indexed PNG read back with libpng (palette widened from 6 bits,
// pixels, text entries), the WAV header before and after close, the refresh-to-sample mapping,
// and the ordered pool that keeps frames in order whatever its thread count.
#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <thread>

#include "hosts/common/RecordFormat.h"
#include "hosts/picture/PngWriter.h"
#include "hosts/recorder/OrderedWorkers.h"
#include "hosts/recorder/WavWriter.h"
#include "tests/support/Files.h"

namespace {

// Holds copies of what Decode reads, so it stays usable after libpng's own structures are gone.
// Pixels are stored row after row from the top, one byte each with no padding. A failed read
// leaves it all zero and empty.
struct DecodedPng {
  int width = 0, height = 0, bit_depth = 0, colour_type = 0;
  std::vector<png_color> palette;
  std::vector<uint8_t> pixels;
  std::map<std::string, std::string> text;
};

// Runs the whole read through libpng from memory. Broken input adds a test failure and returns an
// empty DecodedPng, so the caller's comparisons fail as well instead of crashing.
DecodedPng Decode(const std::vector<uint8_t>& bytes) {
  DecodedPng out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // The read callback's cursor: `at` counts the bytes already handed to libpng. It lives on this
  // stack frame, which is enough because reading ends before Decode returns.
  struct Source {
    const std::vector<uint8_t>* bytes;
    size_t at;
  } source{&bytes, 0};
  png_set_read_fn(png, &source, [](png_structp p, png_bytep data, png_size_t size) {
    auto* s = static_cast<Source*>(png_get_io_ptr(p));
    // png_error does not return: it jumps to the setjmp below, so the copy never runs past the end
    // of the bytes.
    if (s->at + size > s->bytes->size()) png_error(p, "short");
    std::memcpy(data, s->bytes->data() + s->at, size);
    s->at += size;
  });
  // Must be set before png_read_png, since libpng reports errors by jumping back here. The first
  // pass yields zero and skips the block.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    ADD_FAILURE() << "libpng could not read the file";
    return {};
  }
  // The identity transform keeps the samples as stored, so the rows hold palette indices and not
  // expanded colours.
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  out.bit_depth = png_get_bit_depth(png, info);
  out.colour_type = png_get_color_type(png, info);
  png_colorp palette = nullptr;
  int count = 0;
  // The palette pointer belongs to libpng's info structure, so the entries are copied before it is
  // destroyed. An image without a palette leaves the vector empty.
  if (png_get_PLTE(png, info, &palette, &count)) out.palette.assign(palette, palette + count);
  png_bytepp rows = png_get_rows(png, info);
  // Copying `width` bytes a row fits 8-bit indexed images, where a pixel is one byte.
  for (int y = 0; y < out.height; ++y)
    out.pixels.insert(out.pixels.end(), rows[y], rows[y] + out.width);
  png_textp texts = nullptr;
  int text_count = 0;
  png_get_text(png, info, &texts, &text_count);
  for (int i = 0; i < text_count; ++i) out.text[texts[i].key] = texts[i].text;
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}

TEST(PngWriter, IndexedFrameReadsBack) {
  std::vector<uint8_t> pixels(320 * 200);
  // The i / 320 term moves the pattern on by one more each row: pixel 320 is 2240 + 1, which is
  // 193 in a byte. The step of 7 is odd, so the first 256 pixels already use every index.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + i / 320);
  std::vector<uint8_t> dac(768);
  // The 768 bytes are 256 entries of three components, counting 0 to 63 again and again, so every
  // 6-bit value occurs. Entry 0 is (0, 1, 2) and entry 21 is (63, 0, 1).
  for (int i = 0; i < 768; ++i) dac[i] = static_cast<uint8_t>(i % 64);
  hosts::IndexedImage image;
  image.width = 320;
  image.height = 200;
  // The image is given bare pointers, so both vectors must stay alive and unresized until the
  // second encode below.
  image.pixels = pixels.data();
  image.dac = dac.data();
  image.text = {
      {"frame", "12"}, {"time_us", "171217"}, {"order", "4"}, {"row", "63"}, {"border", "255"}};
  std::vector<uint8_t> png;
  std::string error;
  ASSERT_TRUE(hosts::EncodeIndexedPng(image, png, error)) << error;

  const DecodedPng decoded = Decode(png);
  EXPECT_EQ(decoded.width, 320);
  EXPECT_EQ(decoded.height, 200);
  EXPECT_EQ(decoded.bit_depth, 8);
  EXPECT_EQ(decoded.colour_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(decoded.pixels, pixels);
  ASSERT_EQ(decoded.palette.size(), 256u);
  // 6-bit c becomes (c << 2) | (c >> 4): 0 -> 0, 1 -> 4, 32 -> 130, 63 -> 255.
  const std::pair<int, int> widened[] = {{0, 0}, {1, 4}, {16, 65}, {32, 130}, {62, 251}, {63, 255}};
  for (auto [six, eight] : widened) {
    EXPECT_EQ(machine::WidenDacComponent(static_cast<uint8_t>(six)), eight);
    // The first 64 palette bytes equal their own index, so value `six` is found at byte `six`: 32
    // is entry 10, component 2 (blue), and must read 130.
    const int entry = six / 3, component = six % 3;
    const png_color& c = decoded.palette[static_cast<size_t>(entry)];
    EXPECT_EQ(component == 0 ? c.red : component == 1 ? c.green : c.blue, eight) << six;
  }
  // Comparing whole maps also catches an entry too many, while the order of the entries in the
  // file does not matter.
  EXPECT_EQ(decoded.text, (std::map<std::string, std::string>{{"frame", "12"},
                                                              {"time_us", "171217"},
                                                              {"order", "4"},
                                                              {"row", "63"},
                                                              {"border", "255"}}));
  // The same image gives the same bytes.
  std::vector<uint8_t> again;
  // Encodes into a fresh vector, so a time stamp or anything else that varies between calls would
  // show as a difference.
  ASSERT_TRUE(hosts::EncodeIndexedPng(image, again, error));
  EXPECT_EQ(again, png);
}

// Reads a little-endian number: 80 BB 00 00 gives 0xBB80, or 48000. The top byte is widened before
// its shift because a byte of 0x80 or more would overflow a signed int. The caller makes sure that
// four bytes exist at `at`.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(WavWriter, HeaderValidEarlyAndSizedOnClose) {
  testsupport::TempDir dir;
  const auto path = dir.path() / "audio.wav";
  hosts::WavWriter wav;
  std::string error;
  ASSERT_TRUE(wav.Open(path, 48000, error)) << error;
  // Three stereo frames, left and right interleaved. Append is given the count of frames, 3, and
  // not of the six samples.
  const int16_t frames[6] = {1, -1, 0x1234, -2, 32767, -32768};
  ASSERT_TRUE(wav.Append(frames, 3, error));
  // Flushes every open stdio output stream, so the file can be read back while the writer still
  // has it open.
  std::fflush(nullptr);
  {
    // Before close the header is whole and claims no data.
    const std::vector<uint8_t> early = testsupport::ReadBytes(path);
    // 44 bytes are the RIFF header (12), the format chunk (24) and the data chunk's header (8).
    // Samples may already follow, hence no exact size here.
    ASSERT_GE(early.size(), 44u);
    EXPECT_EQ(std::string(early.begin(), early.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(early.begin() + 8, early.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Le32(early, 40), 0u);
  }
  ASSERT_TRUE(wav.AppendSilence(5000, error));
  ASSERT_TRUE(wav.Close(error)) << error;
  const std::vector<uint8_t> bytes = testsupport::ReadBytes(path);
  // 3 appended and 5000 silent frames at 4 bytes each make 20012 bytes of data. The RIFF size at
  // offset 4 leaves out the file's first 8 bytes, hence 36 and not 44 below.
  ASSERT_EQ(bytes.size(), 44u + 4 * 5003);
  EXPECT_EQ(Le32(bytes, 4), 36u + 4 * 5003);
  EXPECT_EQ(Le32(bytes, 24), 48000u);   // rate
  EXPECT_EQ(Le32(bytes, 28), 192000u);  // bytes per second
  EXPECT_EQ(bytes[22], 2);              // channels
  EXPECT_EQ(bytes[34], 16);             // bits
  EXPECT_EQ(Le32(bytes, 40), 4u * 5003);
  // The first 12 data bytes are the three appended frames, low byte first: 0x1234 is stored as 34
  // 12 and -32768 as 00 80.
  const std::vector<uint8_t> first(bytes.begin() + 44, bytes.begin() + 56);
  EXPECT_EQ(first,
            (std::vector<uint8_t>{1, 0, 0xFF, 0xFF, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0x7F, 0, 0x80}));
}

TEST(WavWriter, UnwritablePlaceSaysSo) {
  hosts::WavWriter wav;
  std::string error;
  EXPECT_FALSE(wav.Open("/nonexistent-folder/audio.wav", 48000, error));
  // The message must name the path that could not be opened, not merely report a failure.
  EXPECT_NE(error.find("/nonexistent-folder/audio.wav"), std::string::npos);
}

TEST(RecordFormat, RefreshStartsAtItsSample) {
  // floor(k * 44100 * 1796 / 125875): about 629.22 samples a refresh.
  const std::pair<uint64_t, uint64_t> cases[] = {
      {0, 0}, {1, 629}, {2, 1258}, {3, 1887}, {70, 44045}, {125875, 79203600}, {19000, 11955260}};
  // The result is floored, not rounded: refresh 70 falls at 44045.69 and gives 44045. Refresh
  // 125875 lands exactly on 44100 * 1796, so no error may build up over a long run.
  for (auto [k, sample] : cases) EXPECT_EQ(hosts::RefreshFirstSample(k), sample) << k;
  // A refresh's own time maps back to the sample it starts at (to the nearest sample), and the
  // card's frame times map back to their frames.
  for (uint64_t k = 0; k < 3000; ++k) {
    const uint64_t sample = hosts::SampleAt(machine::RefreshTime(k));
    // The subtraction is unsigned, so a sample before the refresh's first one wraps to a huge
    // value and fails too. Only 0 or 1 passes: for refresh 70 the nearest sample is 44046, one
    // above the floor.
    EXPECT_LE(sample - hosts::RefreshFirstSample(k), 1u) << k;
  }
  for (uint64_t n = 0; n < 100000; n += 7) {
    // The division drops part of a nanosecond, so SampleAt has to round: sample 7 becomes 158730
    // ns, which is 6.99999 samples, and flooring would give 6.
    EXPECT_EQ(hosts::SampleAt(n * 1'000'000'000ull / 44100), n);
  }
}

TEST(RecordFormat, TraceLineReadsBackAsWritten) {
  hosts::RefreshFacts facts;
  facts.frame = 12;
  facts.time_us = 171217;
  // The mode is written in hexadecimal, the other small fields in decimal.
  facts.mode = 0x13;
  facts.scene = 3;
  facts.order = 4;
  facts.row = 7;
  facts.border = 255;
  facts.key_hit = 1;
  facts.screen_hash = 0x0123456789abcdefull;
  // A small value shows that hashes are padded to 16 digits.
  facts.palette_hash = 0xfull;
  EXPECT_EQ(hosts::TraceLine(facts),
            "frame=12 time_us=171217 mode=13 scene=3 order=4 row=7 border=255 keyhit=1 "
            "screen=0123456789abcdef palette=000000000000000f\n");
  hosts::RefreshFacts back;
  ASSERT_TRUE(hosts::ReadTraceLine(hosts::TraceLine(facts), back));
  // Comparing the written lines covers every field that the trace carries.
  EXPECT_EQ(hosts::TraceLine(back), hosts::TraceLine(facts));
  // A line cut short, a field out of its place or out of range, or something after it is none.
  const std::string line = hosts::TraceLine(facts);
  // The first case loses its newline and the last four hash digits; the fourth has its newline
  // replaced by more text.
  for (const std::string& bad :
       {line.substr(0, line.size() - 5), std::string("time_us=1 ") + line,
        std::string("frame=1 time_us=1 mode=13 scene=300 order=0 row=0 border=0 keyhit=0 "
                    "screen=0000000000000000 palette=0000000000000000"),
        line.substr(0, line.size() - 1) + " more", std::string()}) {
    EXPECT_FALSE(hosts::ReadTraceLine(bad, back)) << bad;
  }
  EXPECT_EQ(hosts::FrameFileName(12), "frame-000012.png");
  // XXH3 64 without a seed, as xxHash's own tests give it.
  EXPECT_EQ(hosts::TraceHash(nullptr, 0), 0x2d06800538d394c2ull);
}

TEST(OrderedWorkers, FinishesInSubmissionOrder) {
  for (unsigned threads : {1u, 3u, 8u}) {
    std::vector<int> finished;
    {
      // The inner scope destroys the pool before `finished` is read, as the finishing steps hold a
      // reference to that vector.
      hosts::OrderedWorkers workers(threads);
      for (int i = 0; i < 200; ++i) {
        // The product goes from the work to its finishing step through what both hold.
        auto product = std::make_shared<int>(-1);
        workers.Submit(
            [i, product](std::string&) {
              // Later jobs are quicker, so they complete first.
              if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
              *product = i;
              return true;
            },
            [i, product, &finished](std::string&) {
              // The product starts at -1, so a finishing step that ran ahead of its work would be
              // caught here.
              EXPECT_EQ(*product, i);
              // There is no lock: the test relies on finishing steps running one at a time.
              finished.push_back(i);
              return true;
            });
      }
      // Waits for the submitted jobs, so that Failed answers for all 200.
      workers.Drain();
      EXPECT_FALSE(workers.Failed());
    }
    ASSERT_EQ(finished.size(), 200u) << threads;
    for (int i = 0; i < 200; ++i) EXPECT_EQ(finished[static_cast<size_t>(i)], i);
  }
}

TEST(OrderedWorkers, FailureStopsLaterFinishingSteps) {
  std::atomic<int> finished{0};
  hosts::OrderedWorkers workers(4);
  for (int i = 0; i < 50; ++i) {
    workers.Submit(
        [i](std::string& error) {
          // Job 20 fails in its work step: it sets the message and returns false.
          if (i == 20) error = "disk full";
          return i != 20;
        },
        [&finished](std::string&) {
          ++finished;
          return true;
        });
  }
  workers.Drain();
  EXPECT_TRUE(workers.Failed());
  EXPECT_EQ(workers.Error(), "disk full");
  // Only jobs 0 to 19 finish. Job 20's own finishing step is skipped along with those of 21 to 49,
  // even where their work had already run.
  EXPECT_EQ(finished, 20);
}

}  // namespace
