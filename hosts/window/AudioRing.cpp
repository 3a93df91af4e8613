// The ring's index arithmetic: frame n lives at slot n & mask.
#include "hosts/window/AudioRing.h"

#include <algorithm>
#include <cstring>

namespace hosts {

// Moves stereo frames from one pushing thread to one popping thread without a lock. Push copies
// samples in and then publishes its counter; Pop and Skip load that counter before they take
// frames and then publish their own, which hands the room back. The counters run on past the
// capacity, so their difference is the fill and the mask alone picks the slot.
AudioRing::AudioRing(uint32_t capacity_frames) {
  uint32_t capacity = 1;
  while (capacity < capacity_frames) capacity <<= 1;
  mask_ = capacity - 1;
  samples_.assign(2 * static_cast<size_t>(capacity), 0);
}

uint32_t AudioRing::Push(const int16_t* frames, uint32_t frame_count) {
  const uint64_t written = written_.load(std::memory_order_relaxed);
  const uint64_t read = read_.load(std::memory_order_acquire);
  // The consumer may free more meanwhile, so this room can only be too small, never too large.
  const uint32_t room = Capacity() - static_cast<uint32_t>(written - read);
  const uint32_t count = std::min(room, frame_count);
  for (uint32_t done = 0; done < count;) {
    const uint32_t slot = static_cast<uint32_t>(written + done) & mask_;
    // Stops at the array's end: with capacity 8, slot 6 and 5 frames, 2 go there and the next
    // round puts 3 at slot 0.
    const uint32_t run = std::min(count - done, Capacity() - slot);
    std::memcpy(&samples_[2 * size_t{slot}], frames + 2 * size_t{done}, 4 * size_t{run});
    done += run;
  }
  written_.store(written + count, std::memory_order_release);
  return count;
}

uint32_t AudioRing::Pop(int16_t* out, uint32_t frame_count) {
  const uint64_t read = read_.load(std::memory_order_relaxed);
  const uint64_t written = written_.load(std::memory_order_acquire);
  const uint32_t count = std::min(static_cast<uint32_t>(written - read), frame_count);
  for (uint32_t done = 0; done < count;) {
    const uint32_t slot = static_cast<uint32_t>(read + done) & mask_;
    const uint32_t run = std::min(count - done, Capacity() - slot);
    std::memcpy(out + 2 * size_t{done}, &samples_[2 * size_t{slot}], 4 * size_t{run});
    done += run;
  }
  // Stored only after the copies, since it lets the producer overwrite these slots.
  read_.store(read + count, std::memory_order_release);
  return count;
}

uint32_t AudioRing::Skip(uint32_t frame_count) {
  const uint64_t read = read_.load(std::memory_order_relaxed);
  const uint64_t written = written_.load(std::memory_order_acquire);
  const uint32_t count = std::min(static_cast<uint32_t>(written - read), frame_count);
  read_.store(read + count, std::memory_order_release);
  return count;
}

uint32_t AudioRing::Available() const {
  return static_cast<uint32_t>(written_.load(std::memory_order_acquire) -
                               read_.load(std::memory_order_acquire));
}

}  // namespace hosts
