// The wavetable sound card: 1 MB of its own sample memory, 32 voices that play from it, timer 2,
// and the interrupt line ULTRASND names. It exists when the machine's configuration fits it
// (SoundCardConfig), at base port B, with the register set a driver of the real card programs.
//
// Ports:
//   B+0x006 read   interrupt status: bit 2 timer 1, bit 3 timer 2, bit 5 a voice's wave interrupt
//                  is pending (see register 0x8F), bit 7 the DMA's terminal-count interrupt is
//                  pending (see register 0x41); reading clears nothing
//   B+0x008        timer control: a write selects the timer register (4 is the only one); a read
//                  gives bit 7 a timer expired, bit 5 timer 2 expired, bit 6 timer 1 expired
//   B+0x009 write  timer register 4: bit 1 starts timer 2 (0 stops it), bit 5 masks it, bit 7
//                  clears the expired bits of B+0x008
//   B+0x102        voice select (0-31), for registers 0x00-0x0D and 0x80-0x8D
//   B+0x103        register select
//   B+0x104/0x105  data low / high byte of the selected register; 8-bit registers use the high
//                  port alone. Each byte takes effect as it is written.
//   B+0x107        card memory data: the byte at the address in registers 0x43/0x44
//                  Any other port of the card, and any register not listed, is accepted and
//                  ignored.
//
// Registers (writes; 0x80 + n reads back register n of the voice):
//   0x00 voice control  bit 0 stopped, bit 1 stop, bit 2 16-bit samples, bit 3 loop, bit 4 loop
//                       back and forth, bit 5 wave interrupt at the end, bit 6 backwards, bit 7
//                       (read) interrupt pending
//   0x01 frequency      the step per output frame, in 1/1024 samples (1024: one sample a frame)
//   0x02/0x03 start     address, high word bits 12-0 = address bits 19-7; low word bits 15-9 =
//   0x04/0x05 end       address bits 6-0, bits 8-0 a fraction. A voice of 16-bit samples reads
//   0x0A/0x0B current   the word at byte ((A & 0x1FFFF) << 1) | (A & 0xC0000) for address A.
//   0x09 volume         bits 15-4: 12-bit logarithmic level, 256 steps an octave; 4095 is full
//                       (the samples as they are), 0 is silence
//   0x0C pan            0 hard left to 15 hard right, linear between
//   0x06-0x08, 0x0D     the volume ramp: accepted, not run (0x8D reads "stopped")
//   0x0E active voices  (voices - 1) in bits 5-0, 14 to 32: the output rate is 617400 / voices
//   0x8F read           voice interrupt source: bits 4-0 the lowest voice with a wave interrupt
//                       pending, bit 7 clear when there is one (bit 6, the ramp's, stays set);
//                       reading clears that voice's interrupt
//   0x41 DMA control    bit 0 start a transfer, bit 1 direction (set: from the card; only
//                       transfers into the card are made), bit 2 the channel is 16-bit, bits 4-3
//                       the rate, bit 5 interrupt at terminal count, bit 6 the data is 16-bit,
//                       bit 7 invert the top bit of each sample (8-bit data: every byte; 16-bit:
//                       every other byte, from the second). A read gives bit 6 set while the
//                       terminal-count interrupt is pending, which the read clears, and the other
//                       bits as written but bit 0, which clears when the transfer ends.
//   0x42 DMA address    where the transfer goes in card memory: address bits 19-4 (transfers
//                       start on 16 bytes). With bit 2 of 0x41 set, the value is the address of a
//                       16-bit sample (as the voices' addresses are), bits 19-5 of its byte.
//   0x43/0x44           card memory address: low 16 bits / bits 19-16 in bits 3-0
//   0x45 timer control  bit 3 timer 2's interrupt enabled: clearing it clears the timer's status
//                       bit (the acknowledgement), setting it arms it again
//   0x47 timer 2 count  the timer expires every (256 - count) steps of 320 us; a new count is
//                       taken at the next expiry
//   0x4C reset          bit 0 run (0 resets: every voice stopped and silent, timers stopped,
//                       interrupts cleared; memory is kept), bit 1 output on, bit 2 interrupts
//                       on (to the line)
//
// DMA: a transfer takes the card's DMA channel (ULTRASND's second field) from the PC's DMA
// controller until its terminal count, into card memory from the address of 0x42 up (wrapping at
// 1 MB). On this machine the bus moves it whole at the moment it can start: as 0x41's bit 0 is
// written, or as the channel is unmasked later. The terminal count comes then too, so a driver's
// first poll of 0x41 (or of the controller's status) sees it; a real card takes about 1.5 us a
// byte at the fastest rate, which a driver that waits for the terminal count never sees.
//
// The output clock: while the card runs with its output on, frame n falls due
// floor(n * 1e9 / kAudioRate) ns after the run began. Each frame every active voice adds its
// sample (linearly interpolated at its fraction) times its volume and pan, the sums clipped to
// 16 bits; then it steps on by its frequency, scaled by 14 / active voices (so with more voices
// they play slower, as the real card's rate falls), loops or stops at its end, and raises its
// wave interrupt there. The frames go to the audio sink in chunks. On the virtual clock a wave
// interrupt is raised at the frame that crossed the end; on the real clock when the sink reports
// that frame (plus its output latency) taken by the host device.
//
// A reset while the output plays does not cut the sound off in one frame: as the voices of a real
// card ramp their volume down when they are silenced, the output goes on for kRampFrames (5 ms)
// with what the voices would have played next, its level falling smoothly from full to zero.
// The ramp raises no interrupt; a run started during it plays over its rest, and at the end of a
// run the sink still gets all of it.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "machine/Machine.h"
#include "machine/PortBus.h"
#include "machine/Time.h"

namespace machine {

constexpr TimeNs kCardTimerStepNs = 320000;
constexpr uint32_t kRampFrames = kAudioRate / 200;
constexpr uint32_t kCardMemoryBytes = 1u << 20;
constexpr int kCardVoices = 32;

class SoundCard {
 public:
  explicit SoundCard(const SoundCardConfig& config);
  void Attach(PortBus& bus);

  // The next time the card needs the clock: a timer expiry, a wave interrupt, a chunk to hand
  // over. kNever when idle. Kept until the card's state changes (every port access asks).
  TimeNs NextTime() const {
    if (next_dirty_) {
      next_ns_ = ComputeNextTime();
      next_dirty_ = false;
    }
    return next_ns_;
  }
  // Plays every frame due by `now_ns` and fires what is due.
  void Advance(Machine::Impl& m);
  // Hands the sink every frame due by `now_ns` (at the end of a run).
  void Flush(Machine::Impl& m);
  // Port writes that only stream sample data into the card's memory, left out of the call log.
  // Asked at every port write, so inline.
  bool StreamsData(uint16_t port) const {
    const uint16_t offset = static_cast<uint16_t>(port - config_.base_port);
    if (offset == 0x107) return true;
    return (offset == 0x104 || offset == 0x105) &&
           (register_select_ == 0x43 || register_select_ == 0x44);
  }

  // The DMA controller has unmasked `channel`: a transfer waiting for it goes ahead.
  void DmaReady(Machine::Impl& m, int channel);

  // Port handlers.
  void Write(Machine::Impl& m, uint16_t offset, uint8_t value);
  uint8_t Read(Machine::Impl& m, uint16_t offset);

 private:
  struct Voice {
    uint8_t control = 0x03;  // stopped
    uint16_t frequency = 0;  // as written
    uint32_t start = 0;      // 20.9 fixed point: address << 9 | fraction
    uint32_t end = 0;
    uint32_t current = 0;
    uint16_t volume = 0;  // as written
    uint8_t pan = 7;
    uint8_t ramp[4] = {};  // rate, start, end, control: kept, not run
    bool wave_pending = false;
  };
  struct Heard {
    uint64_t sink_frame = 0;  // the frame that raised it, among all the sink was given
    int voice = 0;
  };

  TimeNs FrameTime(uint64_t frame) const;
  uint64_t FramesDueBy(TimeNs t) const;
  TimeNs ComputeNextTime() const;
  void Render(Machine::Impl& m, uint64_t frames_due);
  // Mixes one frame of `voices` into `out` and steps them on; calls `ended` for each voice that
  // raised its wave interrupt.
  template <typename Ended>
  void MixFrame(std::vector<Voice>& voices, int32_t out[2], Ended ended);
  // Where frames are summed: a sum a frame for each side, the frames in order.
  struct Sides {
    int32_t* left;
    int32_t* right;
  };
  bool PlayVoice(Voice& voice, Sides out, bool heard) const;
  void PlaySpan(Voice& voice, Sides out, uint64_t frames, bool heard) const;
  void PlayWords(uint32_t address, int32_t gain, int pan, Sides out, uint64_t frames) const;
  bool Listened(uint64_t frames_due) const;
  void Output(uint64_t count);
  int32_t SampleAt(const Voice& voice, uint32_t address) const;
  void WaveInterrupt(Machine::Impl& m, int voice);
  void CheckHeardOnHost(Machine::Impl& m);
  void UpdateLine(Machine::Impl& m);
  void Reset(Machine::Impl& m);
  void StartRamp();
  uint64_t RampLeft() const { return ramp_.size() / 2 - ramp_played_; }
  void StartDma(Machine::Impl& m);
  void WriteRegister(Machine::Impl& m, bool high, uint8_t value);
  uint8_t ReadRegister(Machine::Impl& m, bool high);
  void WriteTimer(Machine::Impl& m, uint8_t value);
  void StartTimer(TimeNs now);
  uint64_t FramesToEnd(const Voice& voice) const;
  uint32_t Step(const Voice& voice) const;

  SoundCardConfig config_;
  std::vector<uint8_t> memory_;
  std::vector<Voice> voices_;
  uint8_t voice_select_ = 0;
  uint8_t register_select_ = 0;
  uint8_t timer_select_ = 0;  // B+0x008's last write
  uint8_t active_voices_ = 14;
  uint32_t memory_address_ = 0;
  uint8_t reset_ = 0;
  uint8_t timer_control_ = 0;  // register 0x45
  uint8_t timer_count_ = 0;    // register 0x47
  uint8_t timer_command_ = 0;  // B+0x009's last write
  uint8_t adlib_status_ = 0;   // B+0x008's expired bits
  uint8_t timer_status_ = 0;   // B+0x006 bit 3
  uint8_t dma_control_ = 0;    // register 0x41 as written; bit 0 clears at terminal count
  uint16_t dma_address_ = 0;   // register 0x42
  bool dma_pending_ = false;   // the terminal-count interrupt

  bool running_ = false;
  TimeNs start_ns_ = 0;
  uint64_t played_ = 0;       // frames played since the start
  uint64_t sink_frames_ = 0;  // frames handed to the sink in all
  std::deque<Heard> heard_on_host_;
  TimeNs host_check_ns_ = kNever;

  uint64_t timer_steps_ = 0;  // the period running now, in 320 us steps
  TimeNs timer_next_ns_ = kNever;

  std::vector<int32_t> ramp_;  // the ramp to silence after a reset, interleaved, already scaled
  size_t ramp_played_ = 0;     // frames of it played

  std::vector<int32_t> left_, right_;  // the frames being rendered, summed voice by voice
  std::vector<Heard> ended_;           // their wave interrupts: the frame among them, the voice
  std::vector<int16_t> chunk_;
  mutable TimeNs next_ns_ = kNever;
  mutable bool next_dirty_ = true;
};

}  // namespace machine
