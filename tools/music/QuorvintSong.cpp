// quorvint.s3m: the main piece, in A minor at 125 BPM, speed 6, 34 orders of four bars played
// straight through. Its sections turn where the scenes turn:
//   0      title chord and bell; the impact on row 25 opens the first warp
//   1-3    intro: chords falling from A minor to E (Am G F E), arpeggio and hats build; kick
//          from 2, clap and snare roll in 3
//   4-7    first drop (the tunnel): full beat, rolling bass, the hook over Am F C G; on rows 6,
//          18, 30 and 42, where the tunnel turns, a stab and a zap of their own that swing from
//          side to side; 6-7 set the hook over F Dm Am G, a bell answering each bar's held note;
//          the beat takes a breath at the end of 5
//   8-11   second theme (the word map): arpeggio groove over F G Em Am, then Dm G C Am under a
//          long counter line from 10
//   12-15  second theme in full with its own hook (the second texture), the bell answering in
//          14, turning to E at the end
//   16-19  break (the second warp): no beat, bell and pads, clearly quieter; the build on the
//          dominant in 19
//   20-21  half-time beat: F C Dm E, then the hook's return (the picture)
//   22-23  the hook lifted a tone into B minor (the picture turned over)
//   24-25  the accelerating tunnel: driving sixteenths, a rising line over a rising bass
//          (C Dm Em F) that swells through 24, a roll into the last drop that holds back, and a
//          beat's breath before it
//   26-31  last drop (the warp window), the loudest part: the hook, with new layers where the
//          slice moves (28: a harmony a third under it, over F Dm Am G; 30: sixteenths, stabs
//          and the bell's answers), a breath at the end of every other order
//   32     the last pass of the hook (the slice's last move)
//   33     outro: F and G resolve to A minor, which rings out to silence before the wrap, where
//          the finale's piece takes over
// The loudness of each section is set in one place, Dynamics(); the stereo field in the pans:
// bass, kick, snare and stabs in the middle, pads as pairs at both sides, each echo mirrored to
// the side opposite its line.
#include <array>
#include <string>

#include "tools/music/Instruments.h"
#include "tools/music/Phrases.h"
#include "tools/music/Score.h"
#include "tools/music/Songs.h"
#include "tools/music/Synth.h"

namespace music {
namespace {

enum Channel {
  kKick,
  kSnare,
  kHat,
  kOpenHat,
  kCrash,
  kBass,
  kPad1,
  kPad2,
  kPad3,
  kLead,
  kLeadEcho,
  kArp,
  kArpEcho,
  kStab,
  kPadOther1,
  kPadOther2,
  kPadOther3,
  kZap,
  kAnswer,
  kChannels
};

// Every level below is scaled by this, to bring the loudest section just under -1 dBFS at its
// peak.
constexpr double kMaster = 1.09;
// Each side of a pad pair plays at this level, so that the pair is as loud as one voice.
constexpr double kPairLevel = 0.71;
constexpr int kOrders = 34;

const Chord kAm{33, {57, 60, 64}, {69, 72, 76, 81}};
const Chord kF{41, {57, 60, 65}, {65, 69, 72, 77}};
const Chord kC{36, {55, 60, 64}, {67, 72, 76, 79}};
const Chord kG{43, {55, 59, 62}, {67, 71, 74, 79}};
const Chord kEm{40, {55, 59, 64}, {64, 67, 71, 76}};
const Chord kDm{38, {57, 62, 65}, {62, 65, 69, 74}};
const Chord kE{40, {56, 59, 64}, {64, 68, 71, 76}};

// The hook over Am F C G, its answer (the fourth bar climbing instead of falling), the second
// theme's hook over F G Em Am and its turn to E, and the long lines.
const Phrase kHook = {{0, 69, 3},  {3, 72, 3},  {6, 76, 2},  {8, 74, 2},  {10, 72, 2}, {12, 71, 4},
                      {16, 69, 3}, {19, 72, 3}, {22, 77, 2}, {24, 76, 2}, {26, 72, 2}, {28, 69, 4},
                      {32, 67, 3}, {35, 72, 3}, {38, 76, 2}, {40, 79, 2}, {42, 76, 2}, {44, 74, 4},
                      {48, 71, 3}, {51, 74, 3}, {54, 79, 2}, {56, 77, 2}, {58, 76, 2}, {60, 74, 4}};
const Phrase kHookAnswer = {{0, 69, 3},  {3, 72, 3},  {6, 76, 2},  {8, 74, 2},  {10, 72, 2},
                            {12, 71, 4}, {16, 69, 3}, {19, 72, 3}, {22, 77, 2}, {24, 76, 2},
                            {26, 72, 2}, {28, 69, 4}, {32, 67, 3}, {35, 72, 3}, {38, 76, 2},
                            {40, 79, 2}, {42, 76, 2}, {44, 74, 4}, {48, 71, 3}, {51, 74, 3},
                            {54, 79, 4}, {58, 81, 6}};
// The hook's rhythm turned to F Dm Am G, climbing where the hook falls, for the first drop's
// second half; its answer ends high, on the way into the second theme.
const Phrase kHookTurn = {{0, 72, 3},  {3, 77, 3},  {6, 81, 2},  {8, 79, 2},  {10, 77, 2},
                          {12, 76, 4}, {16, 74, 3}, {19, 77, 3}, {22, 81, 2}, {24, 79, 2},
                          {26, 77, 2}, {28, 74, 4}, {32, 72, 3}, {35, 76, 3}, {38, 81, 2},
                          {40, 84, 2}, {42, 83, 2}, {44, 81, 4}, {48, 71, 3}, {51, 74, 3},
                          {54, 79, 2}, {56, 77, 2}, {58, 74, 2}, {60, 71, 4}};
const Phrase kHookTurnAnswer = {{0, 72, 3},  {3, 77, 3},  {6, 81, 2},  {8, 79, 2},  {10, 77, 2},
                                {12, 76, 4}, {16, 74, 3}, {19, 77, 3}, {22, 81, 2}, {24, 79, 2},
                                {26, 77, 2}, {28, 74, 4}, {32, 72, 3}, {35, 76, 3}, {38, 81, 2},
                                {40, 84, 2}, {42, 83, 2}, {44, 81, 4}, {48, 71, 3}, {51, 74, 3},
                                {54, 79, 2}, {56, 83, 2}, {58, 81, 6}};
const Phrase kTheme = {{0, 72, 2},  {2, 69, 2},  {4, 72, 2},  {6, 77, 4},  {10, 76, 2}, {12, 72, 4},
                       {16, 74, 2}, {18, 71, 2}, {20, 74, 2}, {22, 79, 4}, {26, 77, 2}, {28, 74, 4},
                       {32, 76, 2}, {34, 71, 2}, {36, 76, 2}, {38, 79, 4}, {42, 76, 2}, {44, 74, 4},
                       {48, 72, 6}, {54, 71, 2}, {56, 69, 8}};
const Phrase kThemeTurn = {{0, 72, 2},  {2, 69, 2},  {4, 72, 2},  {6, 77, 4},  {10, 76, 2},
                           {12, 72, 4}, {16, 74, 2}, {18, 71, 2}, {20, 74, 2}, {22, 79, 4},
                           {26, 77, 2}, {28, 74, 4}, {32, 76, 8}, {40, 80, 8}, {48, 83, 16}};
const Phrase kCounter = {{0, 81, 12},  {12, 79, 4}, {16, 79, 12}, {28, 83, 4},
                         {32, 79, 16}, {48, 76, 8}, {56, 81, 8}};
const Phrase kBreakBellA = {{0, 76, 8},  {8, 81, 8},  {16, 83, 4}, {20, 84, 4}, {24, 83, 8},
                            {32, 81, 8}, {40, 77, 8}, {48, 79, 4}, {52, 81, 4}, {56, 72, 8}};
const Phrase kBreakBellB = {{0, 76, 8},  {8, 79, 8},  {16, 84, 8}, {24, 83, 8},
                            {32, 79, 8}, {40, 74, 8}, {48, 71, 8}, {56, 74, 8}};
const Phrase kBreakRise = {{0, 74, 8},  {8, 77, 8},  {16, 81, 16},
                           {32, 80, 8}, {40, 83, 8}, {48, 76, 16}};
const Phrase kClimbA = {{0, 76, 16}, {16, 77, 16}, {32, 79, 16}, {48, 79, 8}, {56, 81, 8}};
const Phrase kClimbB = {{0, 81, 16}, {16, 83, 16}, {32, 83, 8}, {40, 80, 8}, {48, 83, 16}};
const Phrase kTitleBell = {{0, 81, 6}, {6, 76, 6}, {12, 84, 12}};
const Phrase kOutroBell = {{0, 77, 8},  {8, 72, 8},  {16, 74, 8},
                           {24, 71, 4}, {28, 72, 4}, {32, 69, 25}};
// The hook's harmony a third below, for the layer that comes in at order 28.
const Phrase kHookThird = {{0, 64, 3},  {3, 69, 3},  {6, 72, 2},  {8, 71, 2},  {10, 69, 2},
                           {12, 67, 4}, {16, 65, 3}, {19, 69, 3}, {22, 72, 2}, {24, 72, 2},
                           {26, 69, 2}, {28, 65, 4}, {32, 64, 3}, {35, 67, 3}, {38, 72, 2},
                           {40, 76, 2}, {42, 72, 2}, {44, 71, 4}, {48, 67, 3}, {51, 71, 3},
                           {54, 74, 4}, {58, 77, 6}};

struct Instruments {
  int kick, snare, clap, hat, open_hat, crash, riser, bass, pad, pad_other, lead, pluck, stab, bell,
      zap;
};

class Composer {
 public:
  Composer() : score_("quorvint", kChannels, kOrders, 125, 6) {
    is_.kick = score_.AddInstrument(Kick(), kMaster * 0.82);
    is_.snare = score_.AddInstrument(Snare(), kMaster * 0.8);
    is_.clap = score_.AddInstrument(Clap(), kMaster * 1.0);
    is_.hat = score_.AddInstrument(ClosedHat(), kMaster * 0.75);
    is_.open_hat = score_.AddInstrument(OpenHat(), kMaster * 0.55);
    is_.crash = score_.AddInstrument(Crash(), kMaster * 0.6);
    is_.riser = score_.AddInstrument(Riser(), kMaster * 0.45);
    is_.bass = score_.AddInstrument(music::Bass(), kMaster * 0.7);
    const s3m::Sample pad = Pad(), pad_other = PadOther();
    is_.pad = score_.AddInstrument(pad, kMaster * 0.56 * kPairLevel);
    is_.pad_other = score_.AddInstrument(
        pad_other, kMaster * 0.56 * kPairLevel * LoopRms(pad) / LoopRms(pad_other));
    is_.lead = score_.AddInstrument(Lead(), kMaster * 0.69);
    is_.pluck = score_.AddInstrument(Pluck(), kMaster * 0.78);
    is_.stab = score_.AddInstrument(Stab(), kMaster * 0.85);
    is_.bell = score_.AddInstrument(Bell(), kMaster * 0.7);
    is_.zap = score_.AddInstrument(Zap(), kMaster * 0.92);
    // Pan p and 16 - p mirror each other about the centre, 8.
    static const std::array<int, kChannels> kPans = {8,  8,  11, 5, 9,  8,  1,  1, 1, 6,
                                                     12, 15, 1,  8, 15, 15, 15, 8, 10};
    for (int c = 0; c < kChannels; ++c) score_.Pan(c, kPans[c]);
    for (int order = 0; order < kOrders; ++order) {
      const std::array<const Chord*, 4> progression = Progression(order);
      for (int bar = 0; bar < 4; ++bar) chords_[order * 4 + bar] = progression[bar];
    }
  }

  s3m::Module Compose() {
    Dynamics();
    Title();
    Intro();
    FirstDrop();
    SecondTheme();
    Break();
    Return();
    Accelerate();
    LastDrop();
    Outro();
    return score_.Module();
  }

 private:
  static std::array<const Chord*, 4> Progression(int order) {
    if (order == 0) return {&kAm, &kAm, &kAm, &kAm};
    if (order >= 1 && order <= 3) return {&kAm, &kG, &kF, &kE};
    if (order == 6 || order == 7 || order == 28 || order == 29) return {&kF, &kDm, &kAm, &kG};
    if (order == 10 || order == 11) return {&kDm, &kG, &kC, &kAm};
    if (order >= 8 && order <= 14) return {&kF, &kG, &kEm, &kAm};
    if (order == 15 || order == 25) return {&kF, &kG, &kE, &kE};
    if (order == 16 || order == 18) return {&kAm, &kAm, &kF, &kF};
    if (order == 17) return {&kC, &kC, &kG, &kG};
    if (order == 19) return {&kDm, &kDm, &kE, &kE};
    if (order == 20) return {&kF, &kC, &kDm, &kE};
    if (order == 24) return {&kC, &kDm, &kEm, &kF};
    if (order == 33) return {&kF, &kG, &kAm, &kAm};
    return {&kAm, &kF, &kC, &kG};
  }
  // The chord under bar `bar` of the song, lifted a tone in orders 22 and 23.
  Chord ChordAt(int bar) const {
    const Chord& chord = *chords_[bar];
    return bar / 4 == 22 || bar / 4 == 23 ? chord.Transposed(2) : chord;
  }
  int Lift(int order) const { return order == 22 || order == 23 ? 2 : 0; }

  Voice LeadVoice(double velocity, int transpose = 0) const {
    Voice voice{kLead, is_.lead, velocity, kLeadEcho, 3, 0.42, transpose, 0x23};
    return voice;
  }
  Voice ArpVoice(double velocity, int transpose = 0) const {
    Voice voice{kArp, is_.pluck, velocity, kArpEcho, 3, 0.38, transpose, 0};
    return voice;
  }

  // The loudness of the sections, as a ride of the whole mix in decibels under the last drop.
  // The break sits well under the rest, the build climbs out of it, and the last drop alone
  // plays at full level.
  void Dynamics() {
    score_.Ride(At(0), At(1), -1.5, -1.5);
    score_.Ride(At(1), At(4), -2.5, -1.5);
    score_.Ride(At(4), At(8), -1.6, -1.6);
    score_.Ride(At(8), At(11), -2.0, -2.0);
    score_.Ride(At(11), At(12), -2.6, -1.0);
    score_.Ride(At(12), At(16), -1.0, -1.0);
    score_.Ride(At(16), At(19), -4.0, -4.0);
    score_.Ride(At(19), At(20), -4.5, -2.5);
    score_.Ride(At(20), At(22), -1.8, -1.8);
    score_.Ride(At(22), At(24), -1.2, -1.2);
    score_.Ride(At(24), At(25), -3.5, -1.5);
    score_.Ride(At(25), At(26), -1.5, -1.5);
    score_.Ride(At(26), At(33), 0.0, 0.0);
    score_.Ride(At(33), At(33, 36), -1.5, -1.5);
    score_.Ride(At(33, 36), At(34), -1.5, -40.0);
  }

  // Pads: each chord struck when it changes (or always, when `restrike`), on both sides.
  void Pads(int first_bar, int bars, double velocity, bool restrike = false) {
    for (int bar = first_bar; bar < first_bar + bars; ++bar) {
      const Chord chord = ChordAt(bar);
      const bool changed = bar == 0 || ChordAt(bar - 1).voicing != chord.voicing;
      if (!changed && !restrike && bar != first_bar) continue;
      for (int v = 0; v < 3; ++v) {
        score_.Note(bar * 16, kPad1 + v, chord.voicing[v], is_.pad, velocity);
        score_.Note(bar * 16, kPadOther1 + v, chord.voicing[v], is_.pad_other, velocity);
      }
    }
  }

  // Bass lines, one character a row: 'x' root, 'X' accented root, 'o' the octave, '5' the fifth,
  // '^' cut.
  void Bass(int first_bar, int bars, const char* line, double velocity = 1.0) {
    for (int bar = first_bar; bar < first_bar + bars; ++bar) {
      const int root = ChordAt(bar).root;
      for (int r = 0; r < 16 && line[r] != '\0'; ++r) {
        const int at = bar * 16 + r;
        switch (line[r]) {
          case 'x':
            score_.Note(at, kBass, root, is_.bass, 0.82 * velocity);
            break;
          case 'X':
            score_.Note(at, kBass, root, is_.bass, velocity);
            break;
          case 'o':
            score_.Note(at, kBass, root + 12, is_.bass, 0.8 * velocity);
            break;
          case '5':
            score_.Note(at, kBass, root + 7, is_.bass, 0.8 * velocity);
            break;
          case '^':
            score_.Cut(at, kBass);
            break;
          default:
            break;
        }
      }
    }
  }

  void Beat(int first_bar, int bars, const char* kick, const char* clap, const char* hat,
            const char* open_hat, double scale = 1.0) {
    for (int bar = first_bar; bar < first_bar + bars; ++bar) {
      if (kick) score_.Drums(bar * 16, kKick, is_.kick, kick, scale);
      if (clap) score_.Drums(bar * 16, kSnare, is_.clap, clap, scale);
      if (hat) score_.Drums(bar * 16, kHat, is_.hat, hat, scale);
      if (open_hat) score_.Drums(bar * 16, kOpenHat, is_.open_hat, open_hat, scale);
    }
  }
  // The last bar before a new section: the beat holds, a snare fill runs over its last beats.
  void Fill(int bar, const char* snare, double scale = 1.0) {
    score_.Drums(bar * 16, kSnare, is_.snare, snare, scale);
  }
  // The beat's breath over the last bar of an order, before the next eight bars: kick and bass
  // rest, the hats and the pads carry on, and the snare runs over the last beat into the next
  // order.
  void Breath(int order) {
    for (int row = 48; row < 64; ++row) {
      for (int channel : {kKick, kBass, kOpenHat}) score_.Rest(At(order, row), channel);
    }
    score_.Cut(At(order, 48), kBass);
    Fill(order * 4 + 3, "------------x-xX", 0.9);
  }
  // The bell answers the lead where it holds the last note of each bar: two chord tones high up.
  void Answers(int order, double velocity) {
    for (int bar = 0; bar < 4; ++bar) {
      const Chord chord = ChordAt(order * 4 + bar);
      const int at = At(order, bar * 16 + 12);
      score_.Note(at, kAnswer, chord.tones[3] + 12, is_.bell, velocity);
      score_.Note(at + 2, kAnswer, chord.tones[1] + 12, is_.bell, velocity * 0.8);
    }
  }
  void CrashAt(int at, double velocity = 1.0) { score_.Note(at, kCrash, 60, is_.crash, velocity); }
  void RiserInto(int at, double velocity = 1.0) {
    score_.Note(at - 16, kCrash, 60, is_.riser, velocity);
  }
  // The end of a build into `order`: a snare on every eighth, then a bar of sixteenths swelling
  // to accents (at `roll`), under the riser (at `riser`).
  void RollInto(int order, double roll, double riser) {
    Fill(order * 4 - 2, "x-x-x-x-x-x-x-x-");
    Fill(order * 4 - 1, "xxxxxxxxXXXXXXXX", roll);
    RiserInto(At(order), riser);
  }

  void Arps(int first_bar, int bars, const std::vector<int>& steps, double velocity,
            int every = 1) {
    for (int bar = first_bar; bar < first_bar + bars; ++bar) {
      Arpeggio(score_, bar * 16, 16, ChordAt(bar), steps, ArpVoice(velocity), every);
    }
  }
  void Stabs(int order, const std::vector<int>& rows, double velocity) {
    for (int row : rows) {
      const int bar = order * 4 + row / 16;
      const int root = ChordAt(bar).root;
      score_.Note(At(order, row), kStab, 57 + (root - 33) % 12, is_.stab, velocity);
    }
  }

  static constexpr const char* kFour = "X---X---X---X---";
  static constexpr const char* kBackbeat = "----X-------X---";
  static constexpr const char* kHat16 = ".-o-.-o-.-o-.-o.";
  static constexpr const char* kHatDrive = "-.x.-.x.-.x.-.xo";
  static constexpr const char* kOffbeat = "--x---x---x---x-";
  static constexpr const char* kRolling = "-xxo-xxx-xxo-xx5";

  void Title() {
    // The chord swells under the title; a bell calls, the riser climbs to row 25, where the
    // picture gives way to the first warp and the impact lands with it. No beat has been set up
    // yet, so the hit a sixteenth after the beat is heard as the downbeat it is meant to be.
    Pads(0, 4, 0.85);
    Play(score_, At(0, 0), kTitleBell, Voice{kArp, is_.bell, 0.9, kArpEcho, 3, 0.4, 0, 0});
    // The bell waits one tick: the show leaves this song on the wrap's first tick, which then
    // holds nothing but the pads' silent start.
    score_.Command(At(0, 0), kArp, 'S', 0xD1);
    score_.Note(At(0, 9), kCrash, 60, is_.riser, 0.9);
    CrashAt(At(0, 25));
    score_.Note(At(0, 25), kKick, 60, is_.kick, 1.0);
    score_.Note(At(0, 25), kBass, kAm.root, is_.bass, 1.0);
    score_.Note(At(0, 25), kStab, 57, is_.stab, 0.64);
    score_.Cut(At(0, 56), kBass);
    Arps(2, 2, {0, 1, 2, 3}, 0.5);
    score_.Drums(At(0, 48), kHat, is_.hat, "o-.-o-.-o-.-o-.-");
  }

  void Intro() {
    Pads(4, 12, 0.8);
    Arps(4, 12, {0, 1, 2, 3, 2, 1, 0, 1}, 0.6);
    // Order 1: hats and a held bass; 2: the kick and an offbeat bass; 3: clap, open hats, roll.
    Beat(4, 4, nullptr, nullptr, "o-.-o-.-o-.-o-.-", nullptr);
    Bass(4, 4, "X-----------x-^-");
    Beat(8, 4, kFour, nullptr, kHat16, nullptr, 0.85);
    Bass(8, 4, kOffbeat);
    Beat(12, 3, kFour, kBackbeat, kHatDrive, "------x-------x-", 0.9);
    Bass(12, 4, "--x---x---x-x-x-");
    Beat(15, 1, "X---X---X-------", nullptr, kHatDrive, nullptr, 0.9);
    Fill(15, "x-x-x-x-xxxxXXXX");
    RiserInto(At(4));
  }

  void FirstDrop() {
    static constexpr int kTurns[] = {6, 18, 30, 42};
    for (int order = 4; order < 8; ++order) {
      const int bar = order * 4;
      Beat(bar, 4, kFour, kBackbeat, nullptr, nullptr);
      Pads(bar, 4, 0.55, order == 4);
      const Phrase& hook = order < 6 ? (order % 2 == 0 ? kHook : kHookAnswer)
                                     : (order % 2 == 0 ? kHookTurn : kHookTurnAnswer);
      Play(score_, At(order), hook, LeadVoice(0.9));
      Arps(bar, 4, {0, 2, 1, 3}, 0.32, 2);
      // The tunnel's step turns on rows 6, 18, 30 and 42, one off-beat in each bar: there the
      // open hat gives way to a stab and a zap that swings to the other side at every turn.
      // The bass and the hats leave the turn's row to them.
      for (int b = 0; b < 4; ++b) {
        const size_t turn = static_cast<size_t>(kTurns[b] % 16);
        std::string offbeats = kOffbeat, hats = kHatDrive, bass = kRolling;
        offbeats[turn] = hats[turn] = '-';
        bass[turn] = '^';
        score_.Drums((bar + b) * 16, kOpenHat, is_.open_hat, offbeats.c_str(), 0.8);
        score_.Drums((bar + b) * 16, kHat, is_.hat, hats.c_str());
        Bass(bar + b, 1, bass.c_str());
      }
      Stabs(order, {6, 18, 30, 42}, 1.0);
      for (int turn = 0; turn < 4; ++turn) {
        const int at = At(order, kTurns[turn]);
        score_.Note(at, kZap, 60 + (turn % 2 == 0 ? 0 : 3), is_.zap, 1.2, 'S',
                    turn % 2 == 0 ? 0x82 : 0x8E);
      }
    }
    Answers(6, 0.5);
    Answers(7, 0.5);
    Breath(5);
    CrashAt(At(4));
    CrashAt(At(6), 0.8);
    Fill(31, "----------x-xxXX");
    CrashAt(At(8));
  }

  void SecondTheme() {
    // 8-11: an arpeggio groove with a lighter beat; the counter line enters at 10.
    Beat(32, 16, kFour, kBackbeat, "-.x.-.x.-.xo-.x.", nullptr, 0.9);
    Beat(32, 16, nullptr, nullptr, nullptr, "--o-------o---o-");
    Bass(32, 16, "--x---x---x-x-o-");
    Pads(32, 16, 0.6);
    Arps(32, 16, {0, 1, 2, 3, 4, 3, 2, 1}, 0.75);
    Play(score_, At(10), kCounter, LeadVoice(0.7));
    Play(score_, At(11), kCounter, LeadVoice(0.7));
    Breath(9);
    Fill(47, "------------xxXX");
    // 12-15: the second texture: the theme's own hook over the full beat.
    Beat(48, 16, kFour, kBackbeat, kHatDrive, kOffbeat);
    Bass(48, 16, kRolling);
    Pads(48, 16, 0.5);
    Arps(48, 16, {0, 2, 1, 3}, 0.45, 2);
    CrashAt(At(12));
    for (int order = 12; order < 15; ++order) Play(score_, At(order), kTheme, LeadVoice(0.9));
    Play(score_, At(15), kThemeTurn, LeadVoice(0.9));
    Stabs(15, {32, 38, 44, 48}, 0.64);
    Answers(14, 0.45);
    Breath(13);
    Fill(63, "x-x-x-x-xxxxXXXX");
    RiserInto(At(16));
  }

  void Break() {
    // No beat: pads, bell and a quiet arpeggio; 18 brings the lead back softly, 19 builds on E.
    CrashAt(At(16));
    score_.Note(At(16), kKick, 60, is_.kick, 0.9);
    Pads(64, 16, 0.8);
    Play(score_, At(16), kBreakBellA, Voice{kLead, is_.bell, 0.95, kLeadEcho, 6, 0.45, 0, 0});
    Play(score_, At(17), kBreakBellB, Voice{kLead, is_.bell, 0.95, kLeadEcho, 6, 0.45, 0, 0});
    Play(score_, At(18), kBreakBellA, LeadVoice(0.6));
    Play(score_, At(19), kBreakRise, LeadVoice(0.75));
    Arps(64, 16, {0, 1, 2, 3, 2, 1}, 0.38, 2);
    Bass(72, 4, "X-------------^-", 0.8);
    Bass(76, 4, "X-------x-------", 0.85);
    // The build: hats, then a kick on every beat, a roll that doubles bar by bar.
    Beat(72, 4, nullptr, nullptr, "--.---.---.---.-", nullptr);
    Beat(76, 4, kFour, nullptr, kHat16, nullptr, 0.8);
    Fill(76, "x-------x-------");
    Fill(77, "x---x---x---x---");
    RollInto(20, 0.85, 0.75);
  }

  void Return() {
    // 20-21: a half-time beat under the hook; 22-23: everything lifted a tone, full beat.
    CrashAt(At(20));
    Beat(80, 8, "X---------X-----", "--------X-------", kHat16, "------x-------x-");
    Bass(80, 8, "X-----x---X---o-");
    Pads(80, 8, 0.6, true);
    Arps(80, 8, {0, 1, 2, 3, 2, 1, 0, 1}, 0.55);
    Play(score_, At(21), kHookAnswer, LeadVoice(0.8));
    Fill(87, "------------xXXX");
    CrashAt(At(22));
    for (int order = 22; order < 24; ++order) {
      const int bar = order * 4;
      Beat(bar, 4, kFour, kBackbeat, kHatDrive, kOffbeat);
      Bass(bar, 4, kRolling);
      Pads(bar, 4, 0.55);
      Play(score_, At(order), order == 22 ? kHook : kHookAnswer, LeadVoice(0.9, Lift(order)));
      Arps(bar, 4, {0, 2, 1, 3}, 0.35, 2);
      Stabs(order, {6, 18, 30, 42}, 0.6);
    }
    Breath(23);
    Fill(95, "--------x-x-xxXX");
  }

  void Accelerate() {
    // Sixteenth-note bass and hats, a climbing line, the snare doubling up through 25.
    CrashAt(At(24));
    Beat(96, 8, nullptr, nullptr, "xoxoxoxoxoxoxoxo", kOffbeat);
    // The last beat before the drop is a breath: kick and bass rest while the roll finishes.
    Beat(96, 7, kFour, nullptr, nullptr, nullptr);
    Beat(103, 1, "X---X---X-------", nullptr, nullptr, nullptr);
    Bass(96, 7, "-xxx-xxo-xxx-xxo");
    Bass(103, 1, "-xxx-xxo-xxx^---");
    Pads(96, 8, 0.55);
    Arps(96, 8, {0, 1, 2, 3, 4, 5, 4, 3}, 0.5);
    Play(score_, At(24), kClimbA, LeadVoice(0.85));
    Play(score_, At(25), kClimbB, LeadVoice(0.85));
    Beat(96, 4, nullptr, kBackbeat, nullptr, nullptr);
    Fill(100, "----x-------x---");
    Fill(101, "--x-x---x-x-x---");
    // The roll and the riser climb, but stay under the drop they lead to.
    RollInto(26, 0.8, 0.7);
  }

  void LastDrop() {
    for (int order = 26; order < 33; ++order) {
      const int bar = order * 4;
      Beat(bar, 4, kFour, kBackbeat, kHatDrive, kOffbeat);
      Bass(bar, 4, kRolling);
      Pads(bar, 4, 0.75, order == 26 || order == 28 || order == 30 || order == 32);
      Voice lead = LeadVoice(0.85);
      if (order >= 28) lead.echo_channel = -1;
      Play(score_, At(order), order % 2 == 0 ? kHook : kHookAnswer, lead);
      if (order >= 28) {
        // The slice's first move: a harmony a third under the hook takes the echo's place.
        Play(score_, At(order), kHookThird, Voice{kLeadEcho, is_.lead, 0.55, -1, 3, 0.0, 0, 0});
      }
      if (order >= 30) {
        // The second move: the arpeggio runs in sixteenths and the stabs return.
        Arps(bar, 4, {0, 1, 2, 3, 2, 3, 1, 2}, 0.4);
        Stabs(order, {6, 18, 30, 42}, 0.56);
      } else {
        Arps(bar, 4, {0, 2, 1, 3}, 0.35, 2);
      }
    }
    for (int order : {30, 31, 32}) Answers(order, 0.5);
    for (int order : {27, 29, 31}) Breath(order);
    for (int order : {26, 28, 30, 32}) CrashAt(At(order));
    Fill(111, "------------xxXX");
    Fill(119, "----------x-xxXX");
    Fill(127, "--------x-x-xxXX");
    Fill(131, "------------x-xX");
  }

  void Outro() {
    // F, then G, the beat gone; A minor lands on the third bar and is let go: the ride takes the
    // held pads and bass down with everything else, the bell's last A rings out, and the song
    // has fallen silent when the finale takes over at the wrap.
    CrashAt(At(33), 0.8);
    score_.Note(At(33), kKick, 60, is_.kick, 0.9);
    score_.Note(At(33), kBass, kF.root, is_.bass, 0.9);
    score_.Cut(At(33, 14), kBass);
    score_.Note(At(33, 16), kBass, kG.root, is_.bass, 0.8);
    score_.Cut(At(33, 30), kBass);
    score_.Note(At(33, 32), kBass, kAm.root, is_.bass, 0.9);
    score_.Note(At(33, 32), kKick, 60, is_.kick, 0.75);
    CrashAt(At(33, 32), 0.5);
    Pads(132, 3, 0.75, true);
    Play(score_, At(33), kOutroBell, Voice{kLead, is_.bell, 0.9, kLeadEcho, 6, 0.45, 0, 0});
    Arps(132, 3, {3, 2, 1, 0}, 0.4, 2);
    Arps(135, 1, {0, 1, 2, 3}, 0.3, 4);
    Beat(132, 2, nullptr, nullptr, "o-.-o-.-o-.-o-.-", nullptr, 0.7);
    for (int v = 0; v < 3; ++v) {
      score_.Sustain(At(33, 33), At(33, 63), kPad1 + v, is_.pad, 0.75);
      score_.Sustain(At(33, 33), At(33, 63), kPadOther1 + v, is_.pad_other, 0.75);
      score_.Cut(At(33, 63), kPad1 + v);
      score_.Cut(At(33, 63), kPadOther1 + v);
    }
    score_.Sustain(At(33, 33), At(33, 63), kBass, is_.bass, 0.9);
    score_.Cut(At(33, 63), kBass);
  }

  Score score_;
  Instruments is_{};
  std::array<const Chord*, kOrders * 4> chords_{};
};

}  // namespace

s3m::Module MakeQuorvint() { return Composer().Compose(); }

}  // namespace music
