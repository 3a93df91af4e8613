// dravok.s3m: the finale, in C major at 100 BPM, speed 6, eight orders that loop for as long as
// the last picture is held. Orders 0-1 open bright under the picture: pads, an electric-piano
// figure, a bell and glass chimes high above them over a soft shaker and a light sub bass, at
// the main song's loudness and with its balance from low to high; 2-3 add a soft kick, the bass
// moving with it; 4-7 carry the flute's melody; 7 thins out again so that the wrap back to order
// 0 sounds like one more chord change. The pads play as pairs at
// both sides, each echo on the side opposite its line; kick and bass in the middle.
#include <array>

#include "tools/music/Instruments.h"
#include "tools/music/Phrases.h"
#include "tools/music/Score.h"
#include "tools/music/Songs.h"
#include "tools/music/Synth.h"

namespace music {
namespace {

enum Channel {
  kKick,
  kShaker,
  kBass,
  kPad1,
  kPad2,
  kPad3,
  kPad4,
  kPadOther1,
  kPadOther2,
  kPadOther3,
  kPadOther4,
  kPiano,
  kPianoEcho,
  kFlute,
  kFluteEcho,
  kBell,
  kBellEcho,
  kGlass,
  kGlassEcho,
  kChannels
};

// Every level below is scaled by this, which sets the piece's loudness near the main song's.
constexpr double kMaster = 1.12;
// Each side of a pad pair plays at this level, so that the pair is as loud as one voice.
constexpr double kPairLevel = 0.71;
constexpr int kOrders = 8;

const Chord kFmaj7{41, {53, 57, 60, 64}, {65, 69, 72, 76}};
const Chord kG6{43, {55, 59, 62, 64}, {67, 71, 74, 76}};
const Chord kEm7{40, {52, 55, 59, 62}, {64, 67, 71, 74}};
const Chord kAm7{33, {55, 57, 60, 64}, {69, 72, 76, 79}};
const Chord kDm7{38, {53, 57, 60, 62}, {62, 65, 69, 74}};
const Chord kG7{43, {53, 55, 59, 62}, {67, 71, 74, 77}};
const Chord kCmaj7{36, {55, 59, 60, 64}, {64, 67, 71, 72}};

const Phrase kMelody[4] = {
    {{0, 76, 6},
     {6, 77, 2},
     {8, 79, 8},
     {16, 74, 6},
     {22, 76, 2},
     {24, 79, 8},
     {32, 71, 6},
     {38, 74, 2},
     {40, 76, 8},
     {48, 72, 12},
     {60, 74, 4}},
    {{0, 77, 6},
     {6, 76, 2},
     {8, 74, 8},
     {16, 74, 4},
     {20, 77, 4},
     {24, 79, 8},
     {32, 76, 16},
     {48, 79, 4},
     {52, 76, 4},
     {56, 72, 8}},
    {{0, 81, 8},
     {8, 79, 4},
     {12, 77, 4},
     {16, 79, 8},
     {24, 74, 8},
     {32, 76, 6},
     {38, 74, 2},
     {40, 71, 8},
     {48, 69, 8},
     {56, 72, 8}},
    {{0, 77, 8}, {8, 76, 4}, {12, 74, 4}, {16, 74, 8}, {24, 71, 8}, {32, 72, 24}},
};
const Phrase kBellCalls[2] = {{{12, 84, 16}, {44, 79, 16}}, {{12, 81, 16}, {44, 79, 16}}};

class Composer {
 public:
  Composer() : score_("dravok", kChannels, kOrders, 100, 6) {
    kick_ = score_.AddInstrument(SoftKick(), kMaster * 0.75);
    shaker_ = score_.AddInstrument(Shaker(), kMaster * 0.8);
    bass_ = score_.AddInstrument(SubBass(), kMaster * 0.5);
    const s3m::Sample pad = WarmPad(), pad_other = WarmPadOther();
    pad_ = score_.AddInstrument(pad, kMaster * 0.38 * kPairLevel);
    pad_other_ = score_.AddInstrument(
        pad_other, kMaster * 0.38 * kPairLevel * LoopRms(pad) / LoopRms(pad_other));
    piano_ = score_.AddInstrument(Piano(), kMaster * 0.5);
    flute_ = score_.AddInstrument(Flute(), kMaster * 0.55);
    bell_ = score_.AddInstrument(Bell(), kMaster * 0.6);
    glass_ = score_.AddInstrument(Glass(), kMaster * 0.65);
    // Pan p and 16 - p mirror each other about the centre, 8.
    static const std::array<int, kChannels> kPans = {8,  11, 8,  1, 1,  1,  1, 15, 15, 15,
                                                     15, 2,  14, 6, 12, 14, 2, 11, 5};
    for (int c = 0; c < kChannels; ++c) score_.Pan(c, kPans[c]);
  }

  s3m::Module Compose() {
    // The flute's orders would stand out of the rest: they are ridden down to its level.
    score_.Ride(At(0), At(2), 1.5, 1.5);
    score_.Ride(At(2), At(4), 0.5, 0.5);
    score_.Ride(At(4), At(8), -1.5, -1.5);
    for (int order = 0; order < kOrders; ++order) {
      const std::array<const Chord*, 4> chords = Progression(order);
      for (int bar = 0; bar < 4; ++bar) {
        const int at = At(order, bar * 16);
        const Chord& chord = *chords[bar];
        const bool held = bar > 0 && chords[bar - 1] == chords[bar];
        if (!held) {
          for (int v = 0; v < 4; ++v) {
            score_.Note(at, kPad1 + v, chord.voicing[v], pad_, 0.85);
            score_.Note(at, kPadOther1 + v, chord.voicing[v], pad_other_, 0.85);
          }
        }
        Arpeggio(score_, at, 16, chord, {0, 1, 2, 3, 2, 1, 3, 1},
                 Voice{kPiano, piano_, order >= 4 ? 0.6 : 0.75, kPianoEcho, 3, 0.35, 0, 0}, 2);
        const bool beat = order >= 2 && !(order == 7 && bar >= 2);
        if (!beat) score_.Drums(at, kShaker, shaker_, "o.x.o.x.o.x.o.xo", 1.0);
        if (beat) {
          score_.Drums(at, kKick, kick_, "X-------x-----o-");
          score_.Drums(at, kShaker, shaker_, "o.x.o.x.o.x.o.xo");
          score_.Note(at, kBass, chord.root, bass_, 1.0);
          score_.Note(at + 10, kBass, chord.root, bass_, 0.7);
          score_.Note(at + 14, kBass, chord.root + 12, bass_, 0.6);
        } else if (order < 2 && !held) {
          score_.Note(at, kBass, chord.root, bass_, 0.7);
        } else if (order == 7 && bar == 2) {
          score_.Note(at, kBass, chord.root, bass_, 0.8);
          score_.Cut(at + 28, kBass);
        }
      }
      if (order >= 4) {
        Play(score_, At(order), kMelody[order - 4],
             Voice{kFlute, flute_, 0.9, kFluteEcho, 6, 0.4, 0, 0x22});
      }
      if (order < 2 || order == 6) {
        // Glass chimes two octaves over the chords, a bar's figure answered by its echo.
        for (int bar = 0; bar < 4; ++bar) {
          const Chord& chord = *Progression(order)[bar];
          Arpeggio(score_, At(order, bar * 16), 16, chord.Transposed(12), {3, 2, 1, 2},
                   Voice{kGlass, glass_, 0.7, kGlassEcho, 3, 0.4, 0, 0}, 4);
        }
      }
      if (order < 4 || order >= 6) {
        Play(score_, At(order), kBellCalls[order % 2],
             Voice{kBell, bell_, 0.8, kBellEcho, 6, 0.45});
      }
    }
    return score_.Module();
  }

 private:
  static std::array<const Chord*, 4> Progression(int order) {
    if (order == 7) return {&kDm7, &kG7, &kCmaj7, &kCmaj7};
    if (order % 2 == 0) return {&kFmaj7, &kG6, &kEm7, &kAm7};
    return {&kDm7, &kG7, &kCmaj7, &kCmaj7};
  }

  Score score_;
  int kick_ = 0, shaker_ = 0, bass_ = 0, pad_ = 0, pad_other_ = 0, piano_ = 0, flute_ = 0,
      bell_ = 0, glass_ = 0;
};

}  // namespace

s3m::Module MakeDravok() { return Composer().Compose(); }

}  // namespace music
