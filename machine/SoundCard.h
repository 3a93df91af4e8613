// The wavetable sound card stand-in: a queue of sample blocks played at 48000 stereo frames per
// second, and a timer. It exists when the machine's configuration fits it (SoundCardConfig), at
// base port B, raising its interrupt line.
//
//   B+0x3 write  register select
//   B+0x4        data low byte of the selected 16-bit register (read: current value)
//   B+0x5        data high byte; writing it makes the register take the value
//   B+0x6 read   interrupt status: bit 0 timer fired, bit 1 a tagged block began to be heard;
//                reading clears both
//
// Registers:
//   0x41 control    1 = run (the output clock starts: frame n falls due floor(n * 1e9 / 48000) ns
//                   after this), 0 = reset (timer stopped, queue cleared, status cleared; the
//                   output ramps down to silence, see below)
//   0x45 timer      period in 320 us steps; writing starts it (first fire one period later,
//                   repeating), 0 stops it
//   0x50 / 0x51     block address, low and high word (linear address of int16 frames, left then
//                   right)
//   0x52            block frame count
//   0x53 tag        writing queues a block: the card copies frame-count frames from the address at
//                   that moment and plays them after those queued before; bytes outside memory
//                   play as silence
//   0x54 read       the tag of the block that began to be heard last
//   0x55 read       frames queued and not yet played (at most 65535)
//   0x56-0x58 read  the mixing settings the card was fitted with (SoundCardConfig::mixer)
//
// While running, every frame falls due in turn, from the queue or silence when it is empty, and
// goes to the audio sink in chunks. A block is heard when its first frame falls due (virtual
// clock), or on the real clock when the sink reports that frame (plus its output latency) taken by
// the host device. Each heard block and each timer fire raises the card's line with its status
// bit.
//
// A reset while running does not cut the sound off in one frame: as the voices of a real card
// ramp their volume down when they are silenced, the output goes on for kRampFrames (5 ms) with
// what it would have played next (the queued frames, the last of them held if the queue runs
// short), its level falling smoothly from full to zero. The ramp raises no interrupt and counts
// as nothing queued; a run started during it plays over its rest, and at the end of a run the
// sink still gets all of it.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "machine/Machine.h"
#include "machine/PortBus.h"
#include "machine/Time.h"

namespace machine {

constexpr TimeNs kCardTimerStepNs = 320000;
constexpr uint32_t kRampFrames = 240;

class SoundCard {
 public:
  explicit SoundCard(const SoundCardConfig& config) : config_(config) {}
  void Attach(PortBus& bus);

  // The next time the card needs the clock: a timer fire, a block to be heard, a chunk to hand
  // over. kNever when idle.
  TimeNs NextTime() const;
  // Plays every frame due by `now_ns` and fires what is due.
  void Advance(Machine::Impl& m);
  // Hands the sink every frame due by `now_ns` (at the end of a run).
  void Flush(Machine::Impl& m);

  // Port handlers.
  void WriteSelect(uint8_t value) { select_ = value; }
  void WriteLow(uint8_t value) { low_latch_ = value; }
  void WriteHigh(Machine::Impl& m, uint8_t value);
  uint8_t ReadData(Machine::Impl& m, bool high);
  uint8_t ReadStatus();

 private:
  struct Block {
    uint16_t tag = 0;
    uint64_t start_frame = 0;  // output frame index (since the card started) of its first frame
    std::vector<int16_t> samples;
    size_t played = 0;  // frames of it already played
  };
  struct Heard {
    uint64_t sink_frame = 0;  // index of its first frame among all the sink was given
    uint16_t tag = 0;
  };

  TimeNs FrameTime(uint64_t frame) const;
  uint64_t FramesDueBy(TimeNs t) const;
  void Render(Machine::Impl& m, uint64_t frames_due);
  void MarkHeard(Machine::Impl& m, uint16_t tag);
  void CheckHeardOnHost(Machine::Impl& m);
  void Reset();
  void StartRamp();
  uint64_t RampLeft() const { return ramp_.size() / 2 - ramp_played_; }
  uint16_t Value(Machine::Impl& m, uint8_t reg);

  SoundCardConfig config_;
  uint8_t select_ = 0;
  uint8_t low_latch_ = 0;
  uint16_t registers_[256] = {};
  uint8_t status_ = 0;
  uint16_t heard_tag_ = 0;

  bool running_ = false;
  TimeNs start_ns_ = 0;
  uint64_t played_ = 0;       // frames played since the start
  uint64_t sink_frames_ = 0;  // frames handed to the sink in all
  std::deque<Block> queue_;
  uint64_t queued_frames_ = 0;
  std::deque<Heard> heard_on_host_;  // real clock: blocks started, waiting for the host device
  TimeNs host_check_ns_ = kNever;

  uint64_t timer_steps_ = 0;
  TimeNs timer_start_ns_ = 0;
  uint64_t timer_fires_ = 0;
  TimeNs timer_next_ns_ = kNever;

  std::vector<int32_t> ramp_;  // the ramp to silence after a reset, interleaved, already scaled
  size_t ramp_played_ = 0;     // frames of it played

  std::vector<int16_t> chunk_;
};

}  // namespace machine
