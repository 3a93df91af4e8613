// A copy of what a refresh shows (the mode, the border, the DAC and the screen: the 64000 bytes
// in mode 0x13, the 4000 text bytes otherwise), and the one test every host makes of whether a
// refresh shows something new: the window hands its picture over only then, the page draws it
// only then.
#pragma once

#include <array>
#include <cstdint>

#include "machine/Machine.h"

namespace hosts {

struct FrameCopy {
  uint64_t version = 0;         // grows with each new picture taken
  machine::TimeNs time_ns = 0;  // of the refresh that first showed it
  uint8_t mode = 0x03;
  uint8_t border = 0;
  std::array<uint8_t, 64000> screen{};
  std::array<uint8_t, 4000> text{};
  std::array<uint8_t, 768> dac{};

  // Copies `refresh` in, a version on, when it shows anything else than the copy (or the copy
  // holds none yet); false, and nothing copied, when it shows the same.
  bool TakeIfChanged(const machine::Refresh& refresh);
};

}  // namespace hosts
