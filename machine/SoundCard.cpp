// The sound card's registers, output clock, block queue and timer (see SoundCard.h for the map).
#include "machine/SoundCard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "machine/Impl.h"

namespace machine {
namespace {

// Port writes build 16-bit register words, and a completed word can start or stop output, arm the
// timer or queue a copy of samples from machine memory. Output follows the clock: NextTime tells
// the scheduler when the card next needs it, and Advance then has Render bring played_ up to the
// frame count due. Register writes and the queue-length read render first too, so they act on
// current state. Heard blocks and timer fires share one status byte and one interrupt line.
constexpr uint64_t kChunkFrames = 480;  // frames handed to the sink at least every 10 ms
// The shortest wait between two looks at the sink's progress; it keeps the next check strictly
// after now, so the scheduler cannot spin on it at one instant.
constexpr TimeNs kHostRecheckNs = 1000000;
constexpr uint8_t kMixerRegister = 0x56;  // the first of the mixing settings

void WriteSelect(Machine::Impl& m, uint16_t, uint8_t v) { m.card->WriteSelect(v); }
void WriteLow(Machine::Impl& m, uint16_t, uint8_t v) { m.card->WriteLow(v); }
void WriteHigh(Machine::Impl& m, uint16_t, uint8_t v) { m.card->WriteHigh(m, v); }
uint8_t ReadLow(Machine::Impl& m, uint16_t) { return m.card->ReadData(m, false); }
uint8_t ReadHigh(Machine::Impl& m, uint16_t) { return m.card->ReadData(m, true); }
uint8_t ReadStatus(Machine::Impl& m, uint16_t) { return m.card->ReadStatus(); }

// A sample at frame k of the ramp: 1 - 3t^2 + 2t^3 of it for t = k / kRampFrames, flat at both
// ends, so the fall adds no edge of its own to what plays under it.
int32_t RampLevel(int32_t sample, uint32_t k) {
  // 64 bits are needed because 240^3 is 13824000 and is multiplied by a sample. At k = 120 the
  // weight is 6912000 / 13824000, exactly half.
  const int64_t n = kRampFrames, t = k;
  return static_cast<int32_t>(sample * (n * n * n - 3 * n * t * t + 2 * t * t * t) / (n * n * n));
}

}  // namespace

std::string SoundCardFault(const SoundCardConfig& card) {
  if (card.base_port < 0x100 || card.base_port + 0x6 >= 0x3C0) {
    return "the sound card's ports must lie on the expansion bus, from 0x100 up to the VGA's 0x3C0";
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

void SoundCard::Attach(PortBus& bus) {
  // The machine:: prefix selects the free functions; a bare WriteSelect would find the member of
  // the same name.
  bus.Map(config_.base_port + 0x3, nullptr, &machine::WriteSelect);
  bus.Map(config_.base_port + 0x4, &ReadLow, &machine::WriteLow);
  bus.Map(config_.base_port + 0x5, &ReadHigh, &machine::WriteHigh);
  bus.Map(config_.base_port + 0x6, &machine::ReadStatus, nullptr);
}

TimeNs SoundCard::FrameTime(uint64_t frame) const {
  return start_ns_ + ScaledTime(frame, 1, kAudioRate);
}

// Gives a count, not an index: frame 0 is due at the start itself, so t = start_ns_ gives 1, and
// 20833 ns later, when frame 1 falls due, it gives 2. When stopped with no ramp left it returns
// played_, which makes Render do nothing.
uint64_t SoundCard::FramesDueBy(TimeNs t) const {
  if ((!running_ && RampLeft() == 0) || t < start_ns_) return played_;
  // Frames n with floor(n * 1e9 / rate) <= t - start.
  const unsigned __int128 d = t - start_ns_;
  const uint64_t due = static_cast<uint64_t>(((d + 1) * kAudioRate - 1) / 1000000000ull) + 1;
  return running_ ? due : std::min(due, played_ + RampLeft());
}

TimeNs SoundCard::NextTime() const {
  TimeNs t = timer_next_ns_;
  if (!running_) {
    if (RampLeft() == 0) return t;
    const uint64_t chunk_end = (played_ / kChunkFrames + 1) * kChunkFrames;
    return std::min(t, FrameTime(std::min(chunk_end, played_ + RampLeft())));
  }
  // Only the front block can be partly played, so the next one to be heard is among the first two.
  for (size_t i = 0; i < queue_.size() && i < 2; ++i) {
    if (queue_[i].played == 0) {
      t = std::min(t, FrameTime(queue_[i].start_frame));
      break;
    }
  }
  t = std::min(t, FrameTime((played_ / kChunkFrames + 1) * kChunkFrames));
  return std::min(t, host_check_ns_);
}

void SoundCard::Advance(Machine::Impl& m) {
  Render(m, FramesDueBy(m.now_ns));
  if (timer_next_ns_ <= m.now_ns) {
    status_ |= 0x01;
    m.pic.Raise(config_.irq_line);
    ++timer_fires_;
    // Takes one fire per call. If more are overdue, this time is not after now and the scheduler
    // comes straight back.
    timer_next_ns_ = timer_start_ns_ + (timer_fires_ + 1) * timer_steps_ * kCardTimerStepNs;
  }
  if (host_check_ns_ <= m.now_ns) CheckHeardOnHost(m);
}

void SoundCard::Flush(Machine::Impl& m) {
  Render(m, FramesDueBy(m.now_ns));
  if (!running_) Render(m, played_ + RampLeft());  // the ramp plays out after the program
}

void SoundCard::Render(Machine::Impl& m, uint64_t frames_due) {
  if (played_ >= frames_due) return;
  const uint64_t first = played_;
  chunk_.clear();
  while (played_ < frames_due) {
    // Blocks whose first frame falls due now begin to be heard.
    while (!queue_.empty() && queue_.front().played == 0 && queue_.front().start_frame == played_) {
      const Block& block = queue_.front();
      if (m.config.clock == ClockKind::kReal && m.audio != nullptr) {
        // sink_frames_ grows only after this chunk is handed over, so the offset within the chunk
        // is added here.
        heard_on_host_.push_back({sink_frames_ + (played_ - first), block.tag});
        host_check_ns_ = std::min(host_check_ns_, m.now_ns);
      } else {
        MarkHeard(m, block.tag);
      }
      // A block with no frames is heard and dropped at once, and the loop goes on to the next
      // block, which can have the same start frame.
      if (!block.samples.empty()) break;
      queue_.pop_front();
    }
    uint64_t n = frames_due - played_;
    if (!queue_.empty() && queue_.front().start_frame <= played_) {
      Block& block = queue_.front();
      const uint64_t left = block.samples.size() / 2 - block.played;
      n = std::min(n, left);
      const int16_t* from = block.samples.data() + 2 * block.played;
      chunk_.insert(chunk_.end(), from, from + 2 * n);
      block.played += n;
      queued_frames_ -= n;
      if (block.played * 2 == block.samples.size()) queue_.pop_front();
    } else {
      // Ends the silence at the next block's first frame, so that its tag is handled at exactly
      // that frame.
      if (!queue_.empty()) n = std::min(n, queue_.front().start_frame - played_);
      chunk_.insert(chunk_.end(), 2 * n, int16_t{0});
    }
    played_ += n;
  }
  const uint64_t count = played_ - first;
  for (size_t i = 0; i < 2 * count && ramp_played_ < ramp_.size() / 2; i += 2, ++ramp_played_) {
    for (size_t side = 0; side < 2; ++side) {
      const int32_t sum = chunk_[i + side] + ramp_[2 * ramp_played_ + side];
      // A new run can play over the ramp, so the sum may leave the 16-bit range: 30000 + 10000 is
      // held at 32767.
      chunk_[i + side] = static_cast<int16_t>(std::clamp<int32_t>(sum, -32768, 32767));
    }
  }
  if (ramp_played_ == ramp_.size() / 2) {
    ramp_.clear();
    ramp_played_ = 0;
  }
  if (m.audio != nullptr) {
    m.audio->OnAudio(FrameTime(first), chunk_.data(), static_cast<uint32_t>(count));
    sink_frames_ += count;
  }
}

void SoundCard::MarkHeard(Machine::Impl& m, uint16_t tag) {
  heard_tag_ = tag;
  status_ |= 0x02;
  m.pic.Raise(config_.irq_line);
}

void SoundCard::CheckHeardOnHost(Machine::Impl& m) {
  host_check_ns_ = kNever;
  if (m.audio == nullptr) return;
  const uint64_t consumed = m.audio->FramesConsumed();
  const uint64_t latency = m.audio->OutputLatencyFrames();
  while (!heard_on_host_.empty() && consumed >= heard_on_host_.front().sink_frame + latency) {
    MarkHeard(m, heard_on_host_.front().tag);
    heard_on_host_.pop_front();
  }
  if (heard_on_host_.empty()) return;
  // The loop above ended with consumed below this sum, so the subtraction cannot wrap. With
  // sink_frame 4800, latency 960 and 5000 consumed, 760 frames are missing and the next look comes
  // about 15.8 ms later.
  const uint64_t missing = heard_on_host_.front().sink_frame + latency - consumed;
  host_check_ns_ = m.now_ns + std::max(kHostRecheckNs, ScaledTime(missing, 1, kAudioRate));
}

// Must run before Reset, which clears the queue read here.
void SoundCard::StartRamp() {
  std::vector<int32_t> ramp(2 * size_t{kRampFrames}, 0);
  // What the output would have played next: the queued frames in turn, the last of them held.
  int32_t held[2] = {0, 0};
  auto block = queue_.begin();
  size_t at = block == queue_.end() ? 0 : block->played;
  for (uint32_t k = 0; k < kRampFrames; ++k) {
    // Steps over used-up and empty blocks; past the last one, held keeps its final values.
    while (block != queue_.end() && at * 2 >= block->samples.size()) {
      if (++block != queue_.end()) at = block->played;
    }
    if (block != queue_.end()) {
      held[0] = block->samples[2 * at];
      held[1] = block->samples[2 * at + 1];
      ++at;
    }
    for (int side = 0; side < 2; ++side) ramp[2 * k + side] = RampLevel(held[side], k);
  }
  // A ramp still under way goes on beside the new one.
  for (size_t i = 0; i < ramp.size() && 2 * ramp_played_ + i < ramp_.size(); ++i) {
    ramp[i] += ramp_[2 * ramp_played_ + i];
  }
  ramp_ = std::move(ramp);
  ramp_played_ = 0;
}

// Leaves start_ns_ and played_ alone, because the ramp goes on along the same frame clock. Blocks
// still waiting for the host device are dropped and raise no interrupt.
void SoundCard::Reset() {
  running_ = false;
  queue_.clear();
  queued_frames_ = 0;
  heard_on_host_.clear();
  host_check_ns_ = kNever;
  status_ = 0;
  timer_steps_ = 0;
  timer_next_ns_ = kNever;
}

void SoundCard::WriteHigh(Machine::Impl& m, uint8_t value) {
  // The low byte has to be written first; its latch is shared by all registers and keeps its value
  // between writes.
  const uint16_t word = static_cast<uint16_t>(value << 8 | low_latch_);
  registers_[select_] = word;
  Render(m, FramesDueBy(m.now_ns));  // everything due so far plays under the old settings
  switch (select_) {
    case 0x41:
      if (!(word & 1)) {
        if (running_) StartRamp();
        Reset();
      } else if (!running_) {
        running_ = true;
        start_ns_ = m.now_ns;
        played_ = 0;
        uint64_t start = 0;  // blocks queued while stopped play from the first frame on
        for (Block& block : queue_) {
          block.start_frame = start;
          start += block.samples.size() / 2;
        }
      }
      break;
    case 0x45:
      timer_steps_ = word;
      timer_start_ns_ = m.now_ns;
      timer_fires_ = 0;
      // The timer does not depend on running_. A word of 10 gives a first fire 3.2 ms from now.
      timer_next_ns_ = word == 0 ? kNever : m.now_ns + word * kCardTimerStepNs;
      break;
    case 0x53: {
      Block block;
      block.tag = word;
      // Render above has brought played_ up to date, so with an empty queue the block starts at
      // the next frame to be played.
      block.start_frame =
          queue_.empty() ? played_ : queue_.back().start_frame + queue_.back().samples.size() / 2;
      const uint32_t address = uint32_t{registers_[0x51]} << 16 | registers_[0x50];
      const uint32_t frames = registers_[0x52];
      block.samples.assign(2 * size_t{frames}, 0);
      const uint64_t bytes = uint64_t{frames} * 4;
      // Adding in 64 bits keeps the end from wrapping; samples past the end of memory keep the
      // zeros assigned above.
      const uint64_t end = std::min<uint64_t>(uint64_t{address} + bytes, m.memory.size());
      if (address < end)
        std::memcpy(block.samples.data(), m.memory.data() + address, end - address);
      queued_frames_ += frames;
      queue_.push_back(std::move(block));
      break;
    }
    default:
      break;
  }
}

uint16_t SoundCard::Value(Machine::Impl& m, uint8_t reg) {
  // These come from the configuration, so a word written to one of these registers is stored but
  // not read back.
  if (reg >= kMixerRegister && size_t{reg} - kMixerRegister < config_.mixer.size()) {
    return config_.mixer[reg - kMixerRegister];
  }
  switch (reg) {
    case 0x54:
      return heard_tag_;
    case 0x55:
      Render(m, FramesDueBy(m.now_ns));
      return static_cast<uint16_t>(std::min<uint64_t>(queued_frames_, 0xFFFF));
    default:
      return registers_[reg];
  }
}

uint8_t SoundCard::ReadData(Machine::Impl& m, bool high) {
  const uint16_t value = Value(m, select_);
  return high ? static_cast<uint8_t>(value >> 8) : static_cast<uint8_t>(value);
}

uint8_t SoundCard::ReadStatus() {
  const uint8_t value = status_;
  status_ = 0;
  return value;
}

}  // namespace machine
