// A single-producer single-consumer ring of stereo 16-bit frames, lock-free: the machine thread
// pushes what the sound card plays, the audio callback pops it. Counters only grow; each side
// writes its own and reads the other's with acquire/release ordering.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace hosts {

class AudioRing {
 public:
  explicit AudioRing(uint32_t capacity_frames);  // rounded up to a power of two

  // Producer side. Gives the number of frames taken (fewer than asked when the ring is full).
  uint32_t Push(const int16_t* frames, uint32_t frame_count);
  // Consumer side. Gives the number of frames copied into `out`.
  uint32_t Pop(int16_t* out, uint32_t frame_count);
  // Consumer side. Discards up to `frame_count` frames; gives the number discarded.
  uint32_t Skip(uint32_t frame_count);
  // Either side: frames waiting.
  uint32_t Available() const;
  uint32_t Capacity() const { return mask_ + 1; }

 private:
  std::vector<int16_t> samples_;
  uint32_t mask_ = 0;
  std::atomic<uint64_t> written_{0};  // frames pushed, by the producer
  std::atomic<uint64_t> read_{0};     // frames popped, by the consumer
};

}  // namespace hosts
