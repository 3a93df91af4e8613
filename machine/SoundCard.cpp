// The sound card's ports and registers, its voices and output clock, and timer 2 (see SoundCard.h
// for the map).
#include "machine/SoundCard.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "machine/Impl.h"

namespace machine {
namespace {

constexpr uint64_t kChunkFrames = kAudioRate / 100;  // frames handed to the sink every 10 ms
constexpr TimeNs kHostRecheckNs = 1000000;
constexpr TimeNs kQuietSlackNs = 100000000;  // mixed this long before the quiet moment all the same
constexpr int kFewestVoices = 14;            // the card's rate is kAudioRate with these
constexpr uint32_t kAddressMask = 0x1FFFFFFF;  // 20 bits of address and 9 of fraction
static_assert(std::endian::native == std::endian::little, "card memory's words are read in place");
constexpr int64_t kWholeStep = 1 << 9;   // one sample a frame
constexpr int32_t kWholeGain = 1 << 16;  // volume 4095: the samples as they are

// Voice control bits.
constexpr uint8_t kStopped = 0x01, kStop = 0x02, kSixteenBit = 0x04, kLoop = 0x08;
constexpr uint8_t kBackAndForth = 0x10, kWaveInterrupt = 0x20, kBackwards = 0x40;
// Reset register bits.
constexpr uint8_t kRun = 0x01, kOutputOn = 0x02, kInterruptsOn = 0x04;
// Status and timer bits.
constexpr uint8_t kStatusTimer2 = 0x08, kStatusWave = 0x20, kStatusDma = 0x80;
constexpr uint8_t kTimer2Enabled = 0x08;
constexpr uint8_t kStartTimer2 = 0x02, kMaskTimer2 = 0x20, kClearExpired = 0x80;
// DMA control bits.
constexpr uint8_t kDmaStart = 0x01, kDmaFromCard = 0x02, kDmaWideChannel = 0x04;
constexpr uint8_t kDmaInterrupt = 0x20, kDmaPending = 0x40, kDmaWideData = 0x40;
constexpr uint8_t kDmaInvert = 0x80;

// The 12-bit logarithmic volume as a gain in 1/65536: 2^((v - 4095) / 256), 0 silent.
const std::array<int32_t, 4096>& VolumeGains() {
  static const std::array<int32_t, 4096> gains = [] {
    std::array<int32_t, 4096> g{};
    for (int v = 1; v < 4096; ++v) {
      g[v] = static_cast<int32_t>(std::lround(65536.0 * std::exp2((v - 4095) / 256.0)));
    }
    return g;
  }();
  return gains;
}

// A sample at frame k of the ramp: 1 - 3t^2 + 2t^3 of it for t = k / kRampFrames, flat at both
// ends, so the fall adds no edge of its own to what plays under it.
int32_t RampLevel(int32_t sample, uint32_t k) {
  // 64 bits are needed because 240^3 is 13824000 and is multiplied by a sample. At k = 120 the
  // weight is 6912000 / 13824000, exactly half.
  const int64_t n = kRampFrames, t = k;
  return static_cast<int32_t>(sample * (n * n * n - 3 * n * t * t + 2 * t * t * t) / (n * n * n));
}

bool Is8BitRegister(uint8_t reg) {
  switch (reg & 0x7F) {
    case 0x00:
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F:
    case 0x41:
    case 0x44:
    case 0x45:
    case 0x46:
    case 0x47:
    case 0x48:
    case 0x49:
    case 0x4B:
    case 0x4C:
      return true;
    default:
      return false;
  }
}

// The registers whose writes can move the card's next time: a voice's control, frequency and
// addresses, the active voices, the reset. The others (the volume, pan, memory address, DMA,
// timer acknowledgements and the count taken at the next expiry) change none of it.
bool MovesNextTime(uint8_t reg) {
  return reg <= 0x05 || reg == 0x0A || reg == 0x0B || reg == 0x0E || reg == 0x4C;
}

}  // namespace

std::string SoundCardFault(const SoundCardConfig& card) {
  if (card.base_port < 0x210 || card.base_port > 0x260 || (card.base_port & 0xF) != 0) {
    return "the sound card's base port must be one its jumpers offer: 0x210, 0x220, ... 0x260";
  }
  if (card.irq_line < 3 || card.irq_line > 15) {
    return "the sound card's line must be one of 3 to 15 (the timer, the keyboard and the "
           "cascade have 0 to 2)";
  }
  if (card.dma_channel > 7) return "the sound card's DMA channel must be one of 0 to 7";
  return {};
}

std::string SoundCardEnvironment(const SoundCardConfig& card) {
  char entry[48];
  std::snprintf(entry, sizeof entry, "ULTRASND=%X,%u,%u,%u,%u", card.base_port, card.dma_channel,
                card.dma_channel, card.irq_line, card.irq_line);
  return entry;
}

std::string MixingEnvironment(const SoundCardConfig& card) {
  if (std::all_of(card.mixer.begin(), card.mixer.end(),
                  [](uint16_t v) { return v == SoundCardConfig::kUnsetMixer; }) &&
      card.quiet_until_ms == 0) {
    return {};
  }
  std::string entry = "QUORVINT_MIX=";
  for (size_t k = 0; k < card.mixer.size(); ++k) {
    if (k > 0) entry += ',';
    if (card.mixer[k] != SoundCardConfig::kUnsetMixer) entry += std::to_string(card.mixer[k]);
  }
  if (card.quiet_until_ms != 0) entry += ',' + std::to_string(card.quiet_until_ms);
  return entry;
}

SoundCard::SoundCard(const SoundCardConfig& config)
    : config_(config), memory_(kCardMemoryBytes, 0), voices_(kCardVoices) {}

void SoundCard::Attach(PortBus& bus) {
  const auto read = [](Machine::Impl& m, uint16_t port) {
    return m.card->Read(m, static_cast<uint16_t>(port - m.card->config_.base_port));
  };
  const auto write = [](Machine::Impl& m, uint16_t port, uint8_t value) {
    m.card->Write(m, static_cast<uint16_t>(port - m.card->config_.base_port), value);
  };
  for (uint16_t offset : {0x006, 0x008, 0x009, 0x102, 0x103, 0x104, 0x105, 0x107}) {
    bus.Map(static_cast<uint16_t>(config_.base_port + offset), read, write);
  }
}

TimeNs SoundCard::FrameTime(uint64_t frame) const {
  return start_ns_ + ScaledTime(frame, 1, kAudioRate);
}

uint64_t SoundCard::FramesDueBy(TimeNs t) const {
  if ((!running_ && RampLeft() == 0) || t < start_ns_) return played_;
  // Frames n with floor(n * 1e9 / rate) <= t - start: floor(((d + 1) rate - 1) / 1e9) + 1, the
  // whole seconds of d + 1 apart so that it stays in 64 bits.
  const uint64_t d = t - start_ns_ + 1;
  const uint64_t rest = d % 1000000000ull;
  const uint64_t due = d / 1000000000ull * kAudioRate +
                       (rest == 0 ? 0 : (rest * kAudioRate - 1) / 1000000000ull + 1);
  return running_ ? due : std::min(due, played_ + RampLeft());
}

uint32_t SoundCard::Step(const Voice& voice) const {
  return static_cast<uint32_t>((voice.frequency >> 1) * kFewestVoices / active_voices_);
}

// The frames from the next one on until `voice` crosses its end (0: the next frame does).
uint64_t SoundCard::FramesToEnd(const Voice& voice) const {
  const uint64_t step = Step(voice);
  if (step == 0) return kNever;
  const bool backwards = (voice.control & kBackwards) != 0;
  const int64_t room =
      backwards ? int64_t{voice.current} - voice.start : int64_t{voice.end} - voice.current;
  if (room <= 0) return 0;
  if (step == kWholeStep) return static_cast<uint64_t>((room + kWholeStep - 1) >> 9) - 1;
  return static_cast<uint64_t>((room + step - 1) / step) - 1;
}

TimeNs SoundCard::ComputeNextTime() const {
  TimeNs t = timer_next_ns_;
  if (!running_) {
    if (RampLeft() == 0) return t;
    const uint64_t chunk_end = (played_ / kChunkFrames + 1) * kChunkFrames;
    return std::min(t, FrameTime(std::min(chunk_end, played_ + RampLeft())));
  }
  // The nearest frame that raises a wave interrupt or ends a chunk, then its time.
  uint64_t frame = (played_ / kChunkFrames + 1) * kChunkFrames;
  for (int v = 0; v < active_voices_; ++v) {
    const Voice& voice = voices_[v];
    if ((voice.control & (kStopped | kStop)) != 0 || (voice.control & kWaveInterrupt) == 0) {
      continue;
    }
    const uint64_t frames = FramesToEnd(voice);
    if (frames != kNever) frame = std::min(frame, played_ + frames);
  }
  t = std::min(t, FrameTime(frame));
  return std::min(t, host_check_ns_);
}

void SoundCard::Advance(Machine::Impl& m) {
  next_dirty_ = true;
  Render(m, FramesDueBy(m.now_ns));
  if (timer_next_ns_ <= m.now_ns) {
    if ((timer_command_ & kMaskTimer2) == 0) adlib_status_ |= 0xA0;
    if ((timer_control_ & kTimer2Enabled) != 0) {
      timer_status_ = kStatusTimer2;
      UpdateLine(m);
    }
    timer_steps_ = 256 - timer_count_;  // the count as it is at the expiry
    timer_next_ns_ += timer_steps_ * kCardTimerStepNs;
  }
  if (host_check_ns_ <= m.now_ns) CheckHeardOnHost(m);
}

void SoundCard::Flush(Machine::Impl& m) {
  Render(m, FramesDueBy(m.now_ns));
  if (!running_) Render(m, played_ + RampLeft());  // the ramp plays out after the program
}

int32_t SoundCard::SampleAt(const Voice& voice, uint32_t address) const {
  address &= kCardMemoryBytes - 1;
  if ((voice.control & kSixteenBit) == 0) return static_cast<int8_t>(memory_[address]) * 256;
  const uint32_t byte = (address & 0xC0000) | ((address & 0x1FFFF) << 1);
  return static_cast<int16_t>(memory_[byte] | memory_[byte + 1] << 8);
}

// Adds one frame of `voice` to `out` and steps it on; true when it crossed its end with its wave
// interrupt on. A voice at volume 0 adds nothing, so its samples are not read; nor are they
// where nobody listens (`heard` false).
bool SoundCard::PlayVoice(Voice& voice, Sides out, bool heard) const {
  const int32_t gain = heard ? VolumeGains()[voice.volume >> 4] : 0;
  if (gain != 0) {
    const uint32_t address = voice.current >> 9, fraction = voice.current & 0x1FF;
    int32_t sample = SampleAt(voice, address);
    if (fraction != 0) sample += (SampleAt(voice, address + 1) - sample) * int32_t(fraction) / 512;
    const int64_t level = int64_t{sample} * gain;
    const int pan = std::min<int>(voice.pan, 15);
    *out.left += static_cast<int32_t>(level * (15 - pan) / (65536 * 15));
    *out.right += static_cast<int32_t>(level * pan / (65536 * 15));
  }

  const int64_t step = Step(voice);
  const bool backwards = (voice.control & kBackwards) != 0;
  int64_t next = backwards ? int64_t{voice.current} - step : int64_t{voice.current} + step;
  const bool crossed = backwards ? next <= voice.start : next >= voice.end;
  if (crossed) {
    if ((voice.control & kBackAndForth) != 0) {
      next = backwards ? 2 * int64_t{voice.start} - next : 2 * int64_t{voice.end} - next;
      voice.control ^= kBackwards;
    } else if ((voice.control & kLoop) != 0) {
      next = backwards ? voice.end - (voice.start - next) : voice.start + (next - voice.end);
    } else {
      next = backwards ? voice.start : voice.end;
      voice.control |= kStopped;
    }
  }
  voice.current = static_cast<uint32_t>(std::clamp<int64_t>(next, 0, kAddressMask));
  return crossed && (voice.control & kWaveInterrupt) != 0;
}

// PlayVoice for `frames` frames in which `voice` does not reach its end; with `heard` false its
// samples are not read (nobody listens), and it only moves on.
void SoundCard::PlaySpan(Voice& voice, Sides out, uint64_t frames, bool heard) const {
  const int32_t gain = heard ? VolumeGains()[voice.volume >> 4] : 0;
  const int64_t step = Step(voice);
  const bool backwards = (voice.control & kBackwards) != 0;
  const int pan = std::min<int>(voice.pan, 15);
  if (gain != 0 && step == kWholeStep && !backwards && (voice.current & 0x1FF) == 0 &&
      (voice.control & kSixteenBit) != 0) {
    PlayWords(voice.current >> 9, gain, pan, out, frames);
  } else if (gain != 0) {
    uint32_t at = voice.current;
    for (uint64_t k = 0; k < frames; ++k) {
      const uint32_t address = at >> 9, fraction = at & 0x1FF;
      int32_t sample = SampleAt(voice, address);
      if (fraction != 0) {
        sample += (SampleAt(voice, address + 1) - sample) * int32_t(fraction) / 512;
      }
      const int64_t level = int64_t{sample} * gain;
      out.left[k] += static_cast<int32_t>(level * (15 - pan) / (65536 * 15));
      out.right[k] += static_cast<int32_t>(level * pan / (65536 * 15));
      at = static_cast<uint32_t>(backwards ? at - step : at + step);
    }
  }
  const int64_t moved = step * static_cast<int64_t>(frames);
  voice.current = static_cast<uint32_t>(backwards ? voice.current - moved : voice.current + moved);
}

// The frames of a 16-bit voice that plays forwards one whole sample a frame, from sample
// `address` on: its words in the order they lie in each 256 KB bank, read as SampleAt reads them,
// with no fraction to interpolate. At full volume, panned hard to one side, each is its sample
// on that side alone (level * 15 / (65536 * 15) is the sample exactly), the streaming driver's
// voices.
void SoundCard::PlayWords(uint32_t address, int32_t gain, int pan, Sides out,
                          uint64_t frames) const {
  constexpr uint64_t kBlock = 16;
  while (frames > 0) {
    const uint32_t in_bank = address & 0x1FFFF;
    const uint64_t run = std::min<uint64_t>(frames, 0x20000 - in_bank);
    const uint8_t* bytes = memory_.data() + ((address & 0xC0000) | in_bank << 1);
    if (gain == kWholeGain && (pan == 0 || pan == 15)) {
      // In blocks of 16 words (a loop the compiler makes vector steps of), then the rest.
      int32_t* side = pan == 0 ? out.left : out.right;
      uint64_t k = 0;
      for (; k + kBlock <= run; k += kBlock) {
        int16_t words[kBlock];
        std::memcpy(words, bytes + 2 * k, sizeof words);
        for (uint64_t j = 0; j < kBlock; ++j) side[k + j] += words[j];
      }
      for (; k < run; ++k) side[k] += static_cast<int16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8);
    } else {
      for (uint64_t k = 0; k < run; ++k) {
        const int64_t level =
            int64_t{static_cast<int16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8)} * gain;
        out.left[k] += static_cast<int32_t>(level * (15 - pan) / (65536 * 15));
        out.right[k] += static_cast<int32_t>(level * pan / (65536 * 15));
      }
    }
    out = {out.left + run, out.right + run};
    frames -= run;
    address += static_cast<uint32_t>(run);
  }
}

template <typename Ended>
void SoundCard::MixFrame(std::vector<Voice>& voices, int32_t out[2], Ended ended) {
  const Sides sides = {&out[0], &out[1]};
  for (int v = 0; v < active_voices_; ++v) {
    Voice& voice = voices[v];
    if ((voice.control & (kStopped | kStop)) != 0) continue;
    if (PlayVoice(voice, sides, true)) ended(v);
  }
}

// Whether anyone may listen to the frames up to `frames_due`: not before the host's quiet moment,
// less kQuietSlackNs so that no frame the host keeps is left out.
bool SoundCard::Listened(uint64_t frames_due) const {
  if (config_.quiet_until_ms == 0) return true;
  return FrameTime(frames_due) + kQuietSlackNs >= TimeNs{config_.quiet_until_ms} * 1000000;
}

void SoundCard::Render(Machine::Impl& m, uint64_t frames_due) {
  if (played_ >= frames_due) return;
  next_dirty_ = true;
  const uint64_t first = played_;
  const uint64_t count = frames_due - played_;
  // Voice by voice over all the frames due (a port access changes no voice in between), then the
  // wave interrupts in the order of their frames, as frame by frame would raise them. Frames
  // nobody listens to are silence (with the ramp, if one plays); the voices move on through them
  // all the same.
  const bool heard = running_ && Listened(frames_due);
  const bool summed = heard || RampLeft() > 0;
  if (summed) {
    left_.assign(count, 0);
    right_.assign(count, 0);
  }
  const auto sides = [&](uint64_t i) {
    return summed ? Sides{&left_[i], &right_[i]} : Sides{nullptr, nullptr};
  };
  ended_.clear();
  if (running_) {
    for (int v = 0; v < active_voices_; ++v) {
      Voice& voice = voices_[v];
      uint64_t i = 0;
      while (i < count && (voice.control & (kStopped | kStop)) == 0) {
        const uint64_t clear = std::min(FramesToEnd(voice), count - i);  // frames before its end
        if (clear > 0) {
          PlaySpan(voice, sides(i), clear, heard);
          i += clear;
        } else {
          if (PlayVoice(voice, sides(i), heard)) ended_.push_back({i, v});
          ++i;
        }
      }
    }
    std::sort(ended_.begin(), ended_.end(), [](const Heard& a, const Heard& b) {
      return a.sink_frame != b.sink_frame ? a.sink_frame < b.sink_frame : a.voice < b.voice;
    });
  }
  const bool on_host = m.config.clock == ClockKind::kReal && m.audio != nullptr;
  for (const Heard& ended : ended_) {
    if (on_host) {
      heard_on_host_.push_back({sink_frames_ + ended.sink_frame, ended.voice});
      host_check_ns_ = std::min(host_check_ns_, m.now_ns);
    } else {
      WaveInterrupt(m, ended.voice);
    }
  }
  if (summed) {
    Output(count);
  } else {
    chunk_.assign(2 * count, 0);
  }
  played_ = frames_due;
  if (ramp_played_ == ramp_.size() / 2) {
    ramp_.clear();
    ramp_played_ = 0;
  }
  if (m.audio != nullptr && m.stepping) {
    m.audio->OnStepAudio(FrameTime(first), chunk_.data(), static_cast<uint32_t>(count));
    sink_frames_ += count;
  } else if (m.audio != nullptr) {
    m.audio->OnAudio(FrameTime(first), chunk_.data(), static_cast<uint32_t>(count));
    sink_frames_ += count;
  }
}

// The sums of `count` frames as the sink takes them: the ramp after a reset added under the first
// ones, clipped to 16 bits and interleaved, in blocks of 16 frames that the compiler makes vector
// steps of, then the rest.
void SoundCard::Output(uint64_t count) {
  const uint64_t ramped = std::min<uint64_t>(count, ramp_.size() / 2 - ramp_played_);
  for (uint64_t i = 0; i < ramped; ++i) {
    left_[i] += ramp_[2 * (ramp_played_ + i)];
    right_[i] += ramp_[2 * (ramp_played_ + i) + 1];
  }
  ramp_played_ += ramped;
  chunk_.resize(2 * count);
  constexpr uint64_t kBlock = 16;
  const auto clip = [](int32_t level) {
    return static_cast<int16_t>(std::clamp<int32_t>(level, -32768, 32767));
  };
  uint64_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    for (uint64_t k = 0; k < kBlock; ++k) {
      chunk_[2 * (i + k)] = clip(left_[i + k]);
      chunk_[2 * (i + k) + 1] = clip(right_[i + k]);
    }
  }
  for (; i < count; ++i) {
    chunk_[2 * i] = clip(left_[i]);
    chunk_[2 * i + 1] = clip(right_[i]);
  }
}

void SoundCard::WaveInterrupt(Machine::Impl& m, int voice) {
  voices_[voice].wave_pending = true;
  UpdateLine(m);
}

void SoundCard::UpdateLine(Machine::Impl& m) {
  if ((reset_ & kInterruptsOn) != 0) m.pic.Raise(config_.irq_line);
}

void SoundCard::CheckHeardOnHost(Machine::Impl& m) {
  next_dirty_ = true;
  host_check_ns_ = kNever;
  if (m.audio == nullptr) return;
  const uint64_t consumed = m.audio->FramesConsumed();
  const uint64_t latency = m.audio->OutputLatencyFrames();
  while (!heard_on_host_.empty() && consumed >= heard_on_host_.front().sink_frame + latency) {
    WaveInterrupt(m, heard_on_host_.front().voice);
    heard_on_host_.pop_front();
  }
  if (heard_on_host_.empty()) return;
  const uint64_t missing = heard_on_host_.front().sink_frame + latency - consumed;
  host_check_ns_ = m.now_ns + std::max(kHostRecheckNs, ScaledTime(missing, 1, kAudioRate));
}

void SoundCard::StartRamp() {
  // What the voices would have played next, falling to silence.
  std::vector<Voice> voices = voices_;
  std::vector<int32_t> ramp(2 * size_t{kRampFrames}, 0);
  for (uint32_t k = 0; k < kRampFrames; ++k) {
    int32_t out[2] = {0, 0};
    MixFrame(voices, out, [](int) {});
    for (int side = 0; side < 2; ++side) {
      ramp[2 * k + side] = RampLevel(std::clamp<int32_t>(out[side], -32768, 32767), k);
    }
  }
  // A ramp still under way goes on beside the new one.
  for (size_t i = 0; i < ramp.size() && 2 * ramp_played_ + i < ramp_.size(); ++i) {
    ramp[i] += ramp_[2 * ramp_played_ + i];
  }
  ramp_ = std::move(ramp);
  ramp_played_ = 0;
}

void SoundCard::Reset(Machine::Impl& m) {
  if (running_) StartRamp();
  running_ = false;
  std::fill(voices_.begin(), voices_.end(), Voice{});
  active_voices_ = kFewestVoices;
  heard_on_host_.clear();
  host_check_ns_ = kNever;
  timer_control_ = timer_count_ = timer_command_ = adlib_status_ = timer_status_ = 0;
  timer_next_ns_ = kNever;
  dma_control_ = 0;
  dma_pending_ = false;
  (void)m;
}

void SoundCard::DmaReady(Machine::Impl& m, int channel) {
  if (channel == config_.dma_channel) StartDma(m);
}

void SoundCard::StartDma(Machine::Impl& m) {
  if ((dma_control_ & (kDmaStart | kDmaFromCard)) != kDmaStart) return;
  if (!m.dma.Ready(config_.dma_channel)) return;  // it goes ahead when the channel is unmasked
  uint32_t at = uint32_t{dma_address_} << 4;
  if ((dma_control_ & kDmaWideChannel) != 0) at = (at & 0xC0000) | ((at & 0x1FFFF) << 1);
  // Straight into card memory up to its end, the rest from its start.
  bool ended = false;
  uint32_t moved =
      m.dma.Read(m, config_.dma_channel, memory_.data() + at, kCardMemoryBytes - at, ended);
  if (!ended) {
    moved += m.dma.Read(m, config_.dma_channel, memory_.data(), at, ended);
  }
  if ((dma_control_ & kDmaInvert) != 0) {
    const uint32_t every = (dma_control_ & kDmaWideData) != 0 ? 2 : 1;
    for (uint32_t k = every - 1; k < moved; k += every) {
      memory_[(at + k) & (kCardMemoryBytes - 1)] ^= 0x80;
    }
  }
  if (!ended) return;
  dma_control_ &= static_cast<uint8_t>(~kDmaStart);
  if ((dma_control_ & kDmaInterrupt) != 0) {
    dma_pending_ = true;
    UpdateLine(m);
  }
}

void SoundCard::StartTimer(TimeNs now) {
  timer_steps_ = 256 - timer_count_;
  timer_next_ns_ = now + timer_steps_ * kCardTimerStepNs;
}

void SoundCard::WriteTimer(Machine::Impl& m, uint8_t value) {
  next_dirty_ = true;
  if ((value & kClearExpired) != 0) {
    adlib_status_ = 0;
    return;
  }
  const bool was_running = (timer_command_ & kStartTimer2) != 0;
  timer_command_ = value;
  if ((value & kStartTimer2) == 0) {
    timer_next_ns_ = kNever;
  } else if (!was_running && (reset_ & kRun) != 0) {
    StartTimer(m.now_ns);
  }
}

void SoundCard::Write(Machine::Impl& m, uint16_t offset, uint8_t value) {
  switch (offset) {
    case 0x008:
      timer_select_ = value;
      break;
    case 0x009:
      if (timer_select_ == 4) WriteTimer(m, value);
      break;
    case 0x102:
      voice_select_ = value & 0x1F;
      break;
    case 0x103:
      register_select_ = value;
      break;
    case 0x104:
    case 0x105:
      WriteRegister(m, offset == 0x105, value);
      break;
    case 0x107:
      memory_[memory_address_ & (kCardMemoryBytes - 1)] = value;
      break;
    default:
      break;
  }
}

uint8_t SoundCard::Read(Machine::Impl& m, uint16_t offset) {
  switch (offset) {
    case 0x006: {
      bool wave = false;
      for (const Voice& voice : voices_) wave = wave || voice.wave_pending;
      return static_cast<uint8_t>(timer_status_ | (wave ? kStatusWave : 0) |
                                  (dma_pending_ ? kStatusDma : 0));
    }
    case 0x008:
      return adlib_status_;
    case 0x102:
      return voice_select_;
    case 0x103:
      return register_select_;
    case 0x104:
    case 0x105:
      return ReadRegister(m, offset == 0x105);
    case 0x107:
      return memory_[memory_address_ & (kCardMemoryBytes - 1)];
    default:
      return 0xFF;
  }
}

void SoundCard::WriteRegister(Machine::Impl& m, bool high, uint8_t value) {
  const uint8_t reg = register_select_;
  if (reg == 0x43) {  // the memory address, once for every byte a driver writes
    const uint32_t shift = high ? 8 : 0;
    memory_address_ = (memory_address_ & ~(0xFFu << shift)) | uint32_t{value} << shift;
    return;
  }
  if (Is8BitRegister(reg) && !high) return;  // 8-bit registers take the high port's byte
  // A 16-bit register takes each byte as it comes.
  const auto merge = [&](uint16_t word) {
    return high ? static_cast<uint16_t>((word & 0x00FF) | value << 8)
                : static_cast<uint16_t>((word & 0xFF00) | value);
  };
  const auto merge_high = [&](uint32_t fixed) {  // bits 12-0 of the high word: bits 28-16
    const uint16_t word = merge(static_cast<uint16_t>(fixed >> 16)) & 0x1FFF;
    return (fixed & 0xFFFF) | uint32_t{word} << 16;
  };
  const auto merge_low = [&](uint32_t fixed, uint16_t mask) {
    return (fixed & 0x1FFF0000) | (merge(static_cast<uint16_t>(fixed)) & mask);
  };
  if (reg < 0x10) Render(m, FramesDueBy(m.now_ns));  // what is due plays under the old settings
  if (MovesNextTime(reg)) next_dirty_ = true;
  Voice& voice = voices_[voice_select_];
  switch (reg) {
    case 0x00:
      voice.control = value & 0x7F;
      break;
    case 0x01:
      voice.frequency = merge(voice.frequency);
      break;
    case 0x02:
      voice.start = merge_high(voice.start);
      break;
    case 0x03:
      voice.start = merge_low(voice.start, 0xFFE0);
      break;
    case 0x04:
      voice.end = merge_high(voice.end);
      break;
    case 0x05:
      voice.end = merge_low(voice.end, 0xFFE0);
      break;
    case 0x06:
    case 0x07:
    case 0x08:
      voice.ramp[reg - 0x06] = value;
      break;
    case 0x09:
      voice.volume = merge(voice.volume);
      break;
    case 0x0A:
      voice.current = merge_high(voice.current);
      break;
    case 0x0B:
      voice.current = merge_low(voice.current, 0xFFFF);
      break;
    case 0x0C:
      voice.pan = value & 0x0F;
      break;
    case 0x0D:
      voice.ramp[3] = value;
      break;
    case 0x0E:
      active_voices_ = static_cast<uint8_t>(std::clamp((value & 0x1F) + 1, kFewestVoices, 32));
      break;
    case 0x41:
      dma_control_ = value;
      StartDma(m);
      break;
    case 0x42:
      dma_address_ = merge(dma_address_);
      break;
    case 0x44:
      memory_address_ = (memory_address_ & 0xFFFF) | uint32_t{value & 0x0Fu} << 16;
      break;
    case 0x45:
      timer_control_ = value;
      if ((value & kTimer2Enabled) == 0) timer_status_ = 0;  // the acknowledgement
      break;
    case 0x47:
      timer_count_ = value;
      break;
    case 0x4C: {
      Render(m, FramesDueBy(m.now_ns));
      const uint8_t was = reset_;
      if ((value & kRun) == 0) {
        Reset(m);
      } else if ((was & (kRun | kOutputOn)) != (kRun | kOutputOn) &&
                 (value & (kRun | kOutputOn)) == (kRun | kOutputOn)) {
        running_ = true;  // the output clock starts with the sound
        start_ns_ = m.now_ns;
        played_ = 0;
      } else if (running_ && (value & kOutputOn) == 0) {
        StartRamp();
        running_ = false;
      }
      reset_ = value & 0x07;
      break;
    }
    default:
      break;  // the DMA, sampling and joystick registers, and any other: accepted, ignored
  }
}

uint8_t SoundCard::ReadRegister(Machine::Impl& m, bool high) {
  const uint8_t reg = register_select_;
  Render(m, FramesDueBy(m.now_ns));  // positions as they are now
  const Voice& voice = voices_[voice_select_];
  uint16_t word = 0;
  switch (reg) {
    case 0x80:
      word = static_cast<uint16_t>(voice.control | (voice.wave_pending ? 0x80 : 0));
      break;
    case 0x81:
      word = voice.frequency;
      break;
    case 0x82:
      word = static_cast<uint16_t>(voice.start >> 16);
      break;
    case 0x83:
      word = static_cast<uint16_t>(voice.start);
      break;
    case 0x84:
      word = static_cast<uint16_t>(voice.end >> 16);
      break;
    case 0x85:
      word = static_cast<uint16_t>(voice.end);
      break;
    case 0x86:
    case 0x87:
    case 0x88:
      word = voice.ramp[reg - 0x86];
      break;
    case 0x89:
      word = voice.volume;
      break;
    case 0x8A:
      word = static_cast<uint16_t>(voice.current >> 16);
      break;
    case 0x8B:
      word = static_cast<uint16_t>(voice.current);
      break;
    case 0x8C:
      word = voice.pan;
      break;
    case 0x8D:
      word = 0x03;  // the ramp is stopped
      break;
    case 0x8E:
      word = static_cast<uint16_t>(0xC0 | (active_voices_ - 1));
      break;
    case 0x8F: {
      word = 0xFF;  // bit 7 set: no wave interrupt pending
      for (int v = 0; v < kCardVoices; ++v) {
        if (!voices_[v].wave_pending) continue;
        word = static_cast<uint16_t>(0x60 | v);
        if (high) voices_[v].wave_pending = false;
        break;
      }
      break;
    }
    case 0x41:
      word = static_cast<uint8_t>((dma_control_ & ~kDmaPending) | (dma_pending_ ? kDmaPending : 0));
      dma_pending_ = false;
      break;
    case 0x42:
      word = dma_address_;
      break;
    case 0x43:
      word = static_cast<uint16_t>(memory_address_);
      break;
    case 0x44:
      word = static_cast<uint16_t>(memory_address_ >> 16);
      break;
    case 0x45:
      word = timer_control_;
      break;
    case 0x47:
      word = timer_count_;
      break;
    case 0x4C:
      word = reset_;
      break;
    default:
      word = 0;
      break;
  }
  if (Is8BitRegister(reg)) return static_cast<uint8_t>(word);
  return high ? static_cast<uint8_t>(word >> 8) : static_cast<uint8_t>(word);
}

}  // namespace machine
