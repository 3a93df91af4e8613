// quorvint-render-music FILE.s3m OUT.wav [--seconds N]: plays a module through libxmp at the
// shared mix settings (one pass of the song, or N seconds for a looping piece), writes a 16-bit
// stereo WAV and prints the peak, RMS and loudness levels, overall and per order.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/MixSettings.h"
#include "tools/s3m/Loudness.h"
#include "tools/s3m/Render.h"

namespace {

// The bytes go out lowest first, as WAV wants, whatever the host's own byte order: 0x00012345 is
// written as 45 23 01 00.
void Put32(std::ofstream& out, uint32_t value) {
  const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8),
                         static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
  out.write(bytes, 4);
}
void Put16(std::ofstream& out, uint16_t value) {
  const char bytes[2] = {static_cast<char>(value), static_cast<char>(value >> 8)};
  out.write(bytes, 2);
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& frames) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The vector holds single 16-bit samples, left and right in turn, so each entry takes two bytes.
  const uint32_t data_bytes = static_cast<uint32_t>(frames.size() * 2);
  out.write("RIFF", 4);
  // This size counts all that follows it: 4 bytes of "WAVE", 24 of the format chunk, 8 of the data
  // chunk's header, then the samples.
  Put32(out, 36 + data_bytes);
  out.write("WAVEfmt ", 8);
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 2);
  Put32(out, kMixRateHz);
  // Bytes per second: two channels of two bytes make 4 bytes a frame, the same 4 as the block size
  // on the next line.
  Put32(out, kMixRateHz * 4);
  Put16(out, 4);
  Put16(out, 16);
  out.write("data", 4);
  Put32(out, data_bytes);
  // The cast keeps the bit pattern, so -2 becomes 0xFFFE and is stored as FE FF.
  for (int16_t sample : frames) Put16(out, static_cast<uint16_t>(sample));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--seconds") == 0)) {
    std::fprintf(stderr, "usage: %s FILE.s3m OUT.wav [--seconds N]\n", argv[0]);
    return 2;
  }
  // Without the option this stays 0, which asks Render for one pass. Text that is no number also
  // gives 0 from atoi, so the range test must apply only when the option is present.
  const int seconds = argc == 5 ? std::atoi(argv[4]) : 0;
  if (argc == 5 && (seconds <= 0 || seconds > 3600)) {
    std::fprintf(stderr, "--seconds wants 1 to 3600\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  // The extra parentheses round the first argument matter: without them the line would declare a
  // function instead of reading the file.
  const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  const s3m::Rendering rendering = s3m::Render(image, seconds);
  if (!rendering.error.empty()) {
    std::fprintf(stderr, "%s: %s\n", argv[1], rendering.error.c_str());
    return 1;
  }
  if (!WriteWav(argv[2], rendering.frames)) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  // Built once from the whole rendering, then asked for each order's span and for the total.
  const s3m::Loudness loudness(rendering);
  for (const s3m::OrderSpan& span : rendering.orders) {
    const s3m::Level level = s3m::Measure(rendering, span.first_frame, span.frame_count);
    std::printf(
        "order %2d  %6.2f s  peak %6.1f dBFS  rms %6.1f dBFS  %6.1f LUFS (short-term up to %.1f)\n",
        span.order, static_cast<double>(span.first_frame) / kMixRateHz, level.peak_dbfs,
        level.rms_dbfs, loudness.Integrated(span.first_frame, span.frame_count),
        loudness.MaxShortTerm(span.first_frame, span.frame_count));
  }
  const s3m::Level level = s3m::Measure(rendering);
  std::printf("%s: %.1f s, tempo %d-%d, speed %d-%d%s\n", argv[1],
              static_cast<double>(rendering.FrameCount()) / kMixRateHz, rendering.min_bpm,
              rendering.max_bpm, rendering.min_speed, rendering.max_speed,
              rendering.wrapped ? ", wrapped to order 0" : "");
  std::printf("peak %.2f dBFS  rms %.2f dBFS  %.1f LUFS  range %.1f LU\n", level.peak_dbfs,
              level.rms_dbfs, loudness.Integrated(), loudness.Range(0, rendering.FrameCount()));
  return 0;
}
