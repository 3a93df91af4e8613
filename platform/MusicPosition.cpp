// SongPosition as the scenes count it, from the player's frame info after each tick. The order
// index counts the order list with its skip markers dropped (the loader compacts the list, so the
// player's position is already that index) and the row is the player's row. One rule is ours to
// add: while a row that jumps (command B) or loops back (command SBx) lasts, the order index reads
// one less than the value it takes next. The frame info shows the row's commands on every tick of
// the row; whether an SBx loops back this time depends on how many passes it has made, which the
// tracker counts per channel exactly as the player does:
//   SB0 marks the loop start; SBx (x > 0) with its count at 0 sets the count to x and loops back;
//   with a count left it lowers it and loops back unless the count has reached 0.
#include <cstring>

#include "platform/Music.h"
#include "platform/MusicPlayer.h"

// The player's codes for the commands that move the song (its frame info's event fields).
constexpr uint8_t kJumpCommand = 0x0B;      // B: position jump, parameter = order index
constexpr uint8_t kExtendedCommand = 0x0E;  // S: parameter 0x6x is SBx, the pattern loop
constexpr uint8_t kLoopNibble = 0x6;

static uint8_t LoopCount[XMP_MAX_CHANNELS] = {};  // passes left per channel
static int TrackedOrder = -1;  // order of the last row seen; loop counts start again on a new one
static uint8_t RowOrder = 0;   // the order index shown while the current row lasts

void ResetPositionTracker() {
  std::memset(LoopCount, 0, sizeof LoopCount);
  TrackedOrder = -1;
  RowOrder = 0;
}

// Advances channel `channel`'s loop count for one SBx with parameter nibble x; true when the row
// loops back.
static bool LoopsBack(int channel, uint8_t x) {
  if (LoopCount[channel] == 0) {
    LoopCount[channel] = x;
    return true;
  }
  return --LoopCount[channel] != 0;
}

// The order index to show while the row that has just begun lasts.
static uint8_t OrderWhileRowLasts(const xmp_frame_info& info) {
  int jump_target = -1;
  bool loops_back = false;
  for (int channel = 0; channel < ChannelCount && channel < XMP_MAX_CHANNELS; ++channel) {
    const xmp_event& event = info.channel_info[channel].event;
    const uint8_t types[2] = {event.fxt, event.f2t};
    const uint8_t parameters[2] = {event.fxp, event.f2p};
    for (int k = 0; k < 2; ++k) {
      if (types[k] == kJumpCommand) jump_target = parameters[k];  // a later channel wins
      if (types[k] == kExtendedCommand && parameters[k] >> 4 == kLoopNibble &&
          (parameters[k] & 0xF) != 0 && LoopsBack(channel, parameters[k] & 0xF)) {
        loops_back = true;
      }
    }
  }
  if (jump_target >= 0) {
    // A target past the list starts the song again, as the wrap does.
    const int next = jump_target < OrderCount ? jump_target : 0;
    return static_cast<uint8_t>(next - 1);
  }
  if (loops_back) return static_cast<uint8_t>(info.pos - 1);
  return static_cast<uint8_t>(info.pos);
}

uint16_t TickPosition(const xmp_frame_info& info) {
  if (info.frame == 0) {  // the first tick of a row: its commands take effect now
    if (info.pos != TrackedOrder) {
      std::memset(LoopCount, 0, sizeof LoopCount);
      TrackedOrder = info.pos;
    }
    RowOrder = OrderWhileRowLasts(info);
  }
  return PositionWord(RowOrder, static_cast<uint8_t>(info.row));
}

void PublishPosition(uint16_t position) {
  SongPosition.OrderIndex = static_cast<uint8_t>(position >> 8);
  SongPosition.Row = static_cast<uint8_t>(position & 0xFF);
}
