// SongPosition as the scenes count it, from the player's frame info after each tick. The order
// index counts the order list with its skip markers dropped (the loader compacts the list, so the
// player's position is already that index) and the row is the player's row. One rule is ours to
// add: while a row that jumps (command B) or loops back (command SBx) lasts, the order index reads
// one less than the value it takes next.
//
// Whether a row loops back is the player's own decision, made from every channel's loop start and
// count, which it keeps across patterns, and undone by a break or jump on the same row. Rather
// than restate those rules, a second player (the scout) plays the same module without samples one
// row ahead of the first: at the first tick of each row the scout plays on to the first tick of
// the next one and so tells where the row goes. Both players see the same calls in the same
// order, so they move alike tick for tick. A row then reads:
//   - with a B on any channel: one less than the order the scout reached (the jump always wins);
//   - with a C (and no B): its own order, as for any row that goes on to the next pattern;
//   - otherwise, when the scout stayed in the order on another row than the next one, without
//     starting a new pass of the song (the player's time starts again when the song wraps): one
//     less than its own order, the row loops; in every other case its own order.
#include <initializer_list>

#include "platform/Music.h"
#include "platform/MusicPlayer.h"

// The player's codes for the commands that end a pattern (its frame info's event fields).
constexpr uint8_t kJumpCommand = 0x0B;   // B: position jump
constexpr uint8_t kBreakCommand = 0x0D;  // C: pattern break

static bool ScoutTicked = false;  // the scout has played the first tick of the playback
static xmp_frame_info ScoutInfo;  // the scout's last tick
static uint8_t RowOrder = 0;      // the order index shown while the current row lasts
// The silent driver's song, which is the scout's: the position while the current row lasts and
// how many of its ticks are still to come.
static uint16_t SilentRow = 0;
static int SilentTicksLeft = 0;

void ResetPositionTracker() {
  ScoutTicked = false;
  RowOrder = 0;
  SilentRow = 0;
  SilentTicksLeft = 0;
}

static bool ScoutTick() { return PlayTrackerTick(Scout, 0, ScoutInfo); }

// The scout's first tick, played when the first tick of the playback asks for it.
static void FirstScoutTick() {
  if (!ScoutTicked) ScoutTick();
  ScoutTicked = true;
}

// A row as it begins: where it is and which of the commands that end a pattern it holds, on any
// channel.
struct RowStart {
  int pos = 0, row = 0;
  bool jump = false;
  bool pattern_break = false;
};
static RowStart RowStartOf(const xmp_frame_info& info) {
  RowStart start;
  start.pos = info.pos;
  start.row = info.row;
  for (int channel = 0; channel < ChannelCount && channel < XMP_MAX_CHANNELS; ++channel) {
    const xmp_event& event = info.channel_info[channel].event;
    for (const uint8_t type : {event.fxt, event.f2t}) {
      start.jump = start.jump || type == kJumpCommand;
      start.pattern_break = start.pattern_break || type == kBreakCommand;
    }
  }
  return start;
}

// With the scout on the first tick of `start`'s row: plays it on to the first tick of the next row
// and gives the order index to show while the row lasts, and in `ticks` the ticks the row has.
static uint8_t FollowRow(const RowStart& start, int& ticks) {
  const int time = ScoutInfo.time;
  ticks = 1;
  while (ScoutTick() && ScoutInfo.frame != 0) ++ticks;
  if (start.jump) return static_cast<uint8_t>(ScoutInfo.pos - 1);
  if (start.pattern_break) return static_cast<uint8_t>(start.pos);
  const bool loops =
      ScoutInfo.pos == start.pos && ScoutInfo.row != start.row + 1 && ScoutInfo.time > time;
  return static_cast<uint8_t>(loops ? start.pos - 1 : start.pos);
}

// The order index to show while the row the player has just begun lasts.
static uint8_t OrderWhileRowLasts(const xmp_frame_info& info) {
  if (!Scout.playing) return static_cast<uint8_t>(info.pos);
  FirstScoutTick();
  // The scout waits on the first tick of the row the player has just begun.
  if (ScoutInfo.pos != info.pos || ScoutInfo.row != info.row || ScoutInfo.frame != 0) {
    return static_cast<uint8_t>(info.pos);
  }
  int ticks = 0;
  return FollowRow(RowStartOf(info), ticks);
}

uint16_t TickPosition(const xmp_frame_info& info) {
  // The first tick of a row (a row delay stretches the row's ticks, it never repeats its first).
  if (info.frame == 0) RowOrder = OrderWhileRowLasts(info);
  return PositionWord(RowOrder, static_cast<uint8_t>(info.row));
}

uint16_t SilentTickPosition() {
  if (SilentTicksLeft > 0) {
    --SilentTicksLeft;
    return SilentRow;
  }
  if (!Scout.playing) return SilentRow;
  // The scout waits on the first tick of the row this tick begins.
  FirstScoutTick();
  const RowStart start = RowStartOf(ScoutInfo);
  int ticks = 0;
  RowOrder = FollowRow(start, ticks);
  SilentTicksLeft = ticks - 1;
  SilentRow = PositionWord(RowOrder, static_cast<uint8_t>(start.row));
  return SilentRow;
}

void PublishPosition(uint16_t position) {
  SongPosition.OrderIndex = static_cast<uint8_t>(position >> 8);
  SongPosition.Row = static_cast<uint8_t>(position & 0xFF);
}
