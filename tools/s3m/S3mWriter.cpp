// Lays a Module out as a file: the 96-byte header, the order list (padded to an even count), the
// instrument and pattern parapointers, the pan table when channels are panned, then instrument
// headers, packed patterns and sample data, each starting on a 16-byte boundary.
#include "tools/s3m/S3mWriter.h"

#include <algorithm>
#include <cstddef>

namespace s3m {
namespace {

// Serialises a Module into one S3M image and checks modules against the limits of the format and
// the generator. Write first emits the header, orders and zeroed pointer tables, then patches each
// pointer once the position of its target is known. Pointers count 16-byte paragraphs, so each
// target must be aligned before its position is taken. Validate returns the first problem as text,
// or an empty string, and calls Write itself to inspect the finished sample pointers. Write does
// not call Validate, so the caller has to.
constexpr size_t kHeaderBytes = 96;
constexpr uint8_t kPanTableFlag = 252;
constexpr uint8_t kSampleLoop = 0x01, kSample16Bit = 0x04;
constexpr size_t kMaxSampleEnd = size_t{0xFFFF} * 16;  // where a 16-bit memseg can point

// A growing little-endian buffer; the Put methods overwrite bytes that already exist and never
// extend it.
class Bytes {
 public:
  void U8(uint8_t value) { data_.push_back(value); }
  void U16(uint16_t value) {
    U8(static_cast<uint8_t>(value));
    U8(static_cast<uint8_t>(value >> 8));
  }
  void U32(uint32_t value) {
    U16(static_cast<uint16_t>(value));
    U16(static_cast<uint16_t>(value >> 16));
  }
  // `text` cut or NUL-padded to `size` bytes, always leaving a closing NUL.
  void Text(const std::string& text, size_t size) {
    // The last byte is always 0, so a 12-byte field holds at most 11 characters.
    for (size_t i = 0; i < size; ++i) U8(i + 1 < size && i < text.size() ? text[i] : 0);
  }
  void Raw(const char* text, size_t size) {
    for (size_t i = 0; i < size; ++i) U8(static_cast<uint8_t>(text[i]));
  }
  void Zeros(size_t count) { data_.insert(data_.end(), count, 0); }
  // The outer remainder adds nothing when the size is already aligned; a size of 100 gets 12
  // zeros.
  void AlignTo16() { Zeros((16 - data_.size() % 16) % 16); }
  // Exact only right after alignment, since the division drops any remainder, and the cast keeps
  // just 16 bits.
  uint16_t Paragraph() const { return static_cast<uint16_t>(data_.size() / 16); }
  size_t Size() const { return data_.size(); }
  void PutU16(size_t at, uint16_t value) {
    data_[at] = static_cast<uint8_t>(value);
    data_[at + 1] = static_cast<uint8_t>(value >> 8);
  }
  void PutU8(size_t at, uint8_t value) { data_[at] = value; }
  // Moves the buffer out, so this must be the last use of the object.
  std::vector<uint8_t> Take() { return std::move(data_); }

 private:
  std::vector<uint8_t> data_;
};

uint8_t ChannelSetting(int channel) {
  // L1..L8 then R1..R8; beyond 16 channels the settings repeat, left then right.
  return static_cast<uint8_t>(channel < 16 ? channel : channel - 16);
}

std::vector<uint8_t> PackPattern(const Pattern& pattern, int channels) {
  // Reserves the length word, which is filled in at the end and counts its own two bytes; 64 empty
  // rows give 66.
  std::vector<uint8_t> packed = {0, 0};
  for (size_t row = 0; row < 64; ++row) {
    // Missing rows are written as empty ones, so the pattern still has 64.
    if (row < pattern.rows.size()) {
      const auto& cells = pattern.rows[row];
      for (size_t c = 0; c < cells.size() && c < static_cast<size_t>(channels); ++c) {
        const Cell& cell = cells[c];
        // The low five bits hold the channel and the top three tell which fields follow. A note
        // and volume on channel 3 give 0x63, then note, instrument and volume.
        uint8_t what = static_cast<uint8_t>(c);
        if (cell.note != kNoNote || cell.instrument != 0) what |= 0x20;
        if (cell.volume != kNoVolume) what |= 0x40;
        if (cell.command != 0) what |= 0x80;
        // An empty cell must be skipped: on channel 0 its byte would be 0, which ends the row.
        if (what == c) continue;
        packed.push_back(what);
        if (what & 0x20) {
          packed.push_back(cell.note);
          packed.push_back(cell.instrument);
        }
        if (what & 0x40) packed.push_back(cell.volume);
        if (what & 0x80) {
          packed.push_back(cell.command);
          packed.push_back(cell.info);
        }
      }
    }
    packed.push_back(0);
  }
  packed[0] = static_cast<uint8_t>(packed.size());
  packed[1] = static_cast<uint8_t>(packed.size() >> 8);
  return packed;
}

void WriteSampleData(Bytes& out, const Sample& sample) {
  for (int16_t value : sample.data) {
    if (sample.sixteen_bit) {
      // Shifts signed values to the unsigned form declared in the header: -32768 becomes 0 and 0
      // becomes 32768. The 8-bit branch keeps the high byte, so 0 becomes 128.
      out.U16(static_cast<uint16_t>(value + 32768));
    } else {
      out.U8(static_cast<uint8_t>((value >> 8) + 128));
    }
  }
}

}  // namespace

std::vector<uint8_t> Write(const Module& module) {
  const int channels = std::clamp(module.channels, 1, 32);
  std::vector<uint8_t> orders = module.orders;
  // The padding entry is included in the order count below, and the pointer tables are located
  // from that count.
  if (orders.size() % 2 != 0) orders.push_back(kOrderEnd);
  const bool panned = !module.panning.empty();

  Bytes out;
  out.Text(module.title, 28);
  out.U8(0x1A);
  out.U8(16);
  out.U16(0);
  out.U16(static_cast<uint16_t>(orders.size()));
  out.U16(static_cast<uint16_t>(module.samples.size()));
  out.U16(static_cast<uint16_t>(module.patterns.size()));
  out.U16(0);       // flags
  out.U16(0x1320);  // tracker and version
  out.U16(2);       // unsigned samples
  out.Raw("SCRM", 4);
  out.U8(module.global_volume);
  out.U8(module.initial_speed);
  out.U8(module.initial_tempo);
  out.U8(module.master_volume);
  out.U8(0);  // ultra-click removal
  out.U8(panned ? kPanTableFlag : 0);
  out.Zeros(8);
  out.U16(0);  // special
  // Ends the 96-byte header. 255 marks a channel as unused.
  for (int c = 0; c < 32; ++c) out.U8(c < channels ? ChannelSetting(c) : 255);

  for (uint8_t order : orders) out.U8(order);
  const size_t instrument_pointers = out.Size();
  out.Zeros(2 * module.samples.size());
  const size_t pattern_pointers = out.Size();
  out.Zeros(2 * module.patterns.size());
  if (panned) {
    for (int c = 0; c < 32; ++c) {
      const bool set = c < channels && static_cast<size_t>(c) < module.panning.size();
      // Bit 0x20 marks the entry as set, so pan 10 is stored as 0x2A; channels without a pan value
      // get 0.
      out.U8(set ? static_cast<uint8_t>(0x20 | (module.panning[c] & 0x0F)) : 0);
    }
  }
  out.AlignTo16();

  std::vector<size_t> instrument_at;
  for (size_t i = 0; i < module.samples.size(); ++i) {
    const Sample& sample = module.samples[i];
    // No alignment is needed inside this loop, because each instrument header is exactly 80 bytes,
    // five paragraphs.
    out.PutU16(instrument_pointers + 2 * i, out.Paragraph());
    instrument_at.push_back(out.Size());
    const uint32_t length = static_cast<uint32_t>(sample.data.size());
    out.U8(1);
    out.Text(sample.name, 12);
    out.U8(0);   // memseg, high byte: filled in below
    out.U16(0);  // memseg, low word
    // The length and the loop points count samples, not bytes, in the 16-bit case too.
    out.U32(length);
    out.U32(sample.loop ? sample.loop_begin : 0);
    out.U32(sample.loop ? sample.loop_end : 0);
    out.U8(sample.volume);
    out.U8(0);
    out.U8(0);  // not packed
    out.U8(static_cast<uint8_t>((sample.loop ? kSampleLoop : 0) |
                                (sample.sixteen_bit ? kSample16Bit : 0)));
    out.U32(sample.c2spd & 0xFFFF);
    out.Zeros(12);
    out.Text(sample.name, 28);
    out.Raw("SCRS", 4);
  }

  for (size_t p = 0; p < module.patterns.size(); ++p) {
    out.AlignTo16();
    out.PutU16(pattern_pointers + 2 * p, out.Paragraph());
    for (uint8_t byte : PackPattern(module.patterns[p], channels)) out.U8(byte);
  }

  for (size_t i = 0; i < module.samples.size(); ++i) {
    out.AlignTo16();
    // Kept at full width instead of using Paragraph(), so that the high byte is not lost. Offset
    // 0x123450 is paragraph 0x12345, stored as 0x01 at byte 13 and 0x2345 at byte 14.
    const size_t paragraph = out.Size() / 16;
    out.PutU8(instrument_at[i] + 13, static_cast<uint8_t>(paragraph >> 16));
    out.PutU16(instrument_at[i] + 14, static_cast<uint16_t>(paragraph));
    WriteSampleData(out, module.samples[i]);
  }
  out.AlignTo16();
  return out.Take();
}

std::string Validate(const Module& module) {
  if (module.channels < 1 || module.channels > 32) return "channel count outside 1..32";
  if (module.title.size() > 27) return "title longer than 27 characters";
  if (module.initial_speed == 0) return "initial speed 0";
  if (module.initial_tempo < 32) return "initial tempo below 32";
  if (module.global_volume > 64) return "global volume above 64";
  // 254 is even, so the padding in Write cannot lengthen the list beyond it.
  if (module.orders.empty() || module.orders.size() > 254) return "order list not 1..254 long";
  if (module.samples.size() > 255) return "more than 255 instruments";
  if (module.patterns.empty() || module.patterns.size() > 255) return "pattern count not 1..255";
  for (uint8_t pan : module.panning) {
    if (pan > 15) return "panning above 15";
  }
  bool playable = false;
  for (uint8_t order : module.orders) {
    // Entries after the end marker are not checked, and skip markers do not count as playable.
    if (order == kOrderEnd) break;
    if (order == kOrderSkip) continue;
    if (order >= module.patterns.size()) return "order names a missing pattern";
    playable = true;
  }
  if (!playable) return "no pattern before the end of the order list";
  for (const Sample& sample : module.samples) {
    if (sample.name.size() > 27) return "sample name longer than 27 characters";
    if (sample.data.size() > 64000) return "sample longer than 64000, more than the tracker holds";
    if (sample.c2spd == 0 || sample.c2spd > 0xFFFF) return "C2Spd outside 1..65535";
    if (sample.volume > 64) return "sample volume above 64";
    if (sample.loop &&
        !(sample.loop_begin < sample.loop_end && sample.loop_end <= sample.data.size())) {
      return "sample loop outside the sample";
    }
  }
  for (const Pattern& pattern : module.patterns) {
    if (pattern.rows.size() != 64) return "pattern without 64 rows";
    for (const auto& cells : pattern.rows) {
      if (cells.size() > static_cast<size_t>(module.channels)) return "row wider than the module";
      for (const Cell& cell : cells) {
        if (cell.instrument > module.samples.size()) return "cell names a missing instrument";
        if (cell.note != kNoNote && cell.note != kNoteOff &&
            ((cell.note >> 4) > 7 || (cell.note & 15) > 11)) {
          return "note outside octaves 0..7";
        }
        if (cell.volume != kNoVolume && cell.volume > 64) return "volume above 64";
        if (cell.command > 26) return "command beyond Z";
        if (cell.command == Command('A') && cell.info == 0) return "A00 reuses a parameter";
        if (cell.command == Command('T') && cell.info < 0x20) return "tempo below 0x20";
      }
    }
  }
  // Read the memsegs back from the image: libxmp uses only their low words.
  const std::vector<uint8_t> image = Write(module);
  auto word = [&](size_t at) { return static_cast<size_t>(image[at] | (image[at + 1] << 8)); };
  // Byte 32 of the header holds the padded order count, and the instrument pointers follow
  // directly after the orders.
  const size_t instrument_pointers = kHeaderBytes + word(32);
  for (size_t i = 0; i < module.samples.size(); ++i) {
    const size_t header = word(instrument_pointers + 2 * i) * 16;
    // Joins all 24 bits, because the low word alone would wrap: paragraph 0x10000 would read as 0.
    // Paragraph 0xFFFF is the last one accepted.
    const size_t paragraph = (size_t{image[header + 13]} << 16) | word(header + 14);
    if (paragraph * 16 > kMaxSampleEnd) return "sample data starts beyond 1 MiB";
  }
  return {};
}

}  // namespace s3m
