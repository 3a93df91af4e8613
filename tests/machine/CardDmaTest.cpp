// The PC's DMA controllers feeding the card: a block in PC memory moved into card memory by one
// transfer on the card's channel, 8-bit and 16-bit, ended by terminal count (the card's status bit,
// its interrupt, the controller's status), a transfer that waits for its channel to be unmasked,
// and the card's inversion of each sample's top bit.
#include <gtest/gtest.h>

#include <vector>

#include "machine/Api.h"
#include "tests/machine/CardRegisters.h"
#include "tests/support/MachineRun.h"

namespace {

using cardtest::kBase;
using cardtest::Peek;
using cardtest::Read8;
using cardtest::Write16;
using cardtest::Write8;
using testsupport::MachineRun;

constexpr uint32_t kBuffer = 0x30000;  // in PC memory: the transfers' source
constexpr uint32_t kBytes = 96;

void NoLoad() {}

struct Ports {
  uint16_t address, count, page, mask, mode, flip_flop, status;
};
Ports PortsOf(int channel) {
  constexpr uint16_t kPages[8] = {0x87, 0x83, 0x81, 0x82, 0, 0x8B, 0x89, 0x8A};
  const int k = channel & 3;
  if (channel < 4) {
    return {static_cast<uint16_t>(2 * k),
            static_cast<uint16_t>(2 * k + 1),
            kPages[channel],
            0x0A,
            0x0B,
            0x0C,
            0x08};
  }
  return {static_cast<uint16_t>(0xC0 + 4 * k),
          static_cast<uint16_t>(0xC2 + 4 * k),
          kPages[channel],
          0xD4,
          0xD6,
          0xD8,
          0xD0};
}

// Sets `channel` to read `bytes` bytes from `linear` (a 16-bit channel in words), masked or not.
void ProgramChannel(int channel, uint32_t linear, uint32_t bytes, bool unmask) {
  const Ports p = PortsOf(channel);
  const bool wide = channel >= 4;
  const uint32_t start = wide ? linear >> 1 : linear;
  const uint32_t last = (wide ? bytes / 2 : bytes) - 1;
  Out8(p.mask, 0x04 | (channel & 3));
  Out8(p.flip_flop, 0);
  Out8(p.mode, 0x48 | (channel & 3));
  Out8(p.address, static_cast<uint8_t>(start));
  Out8(p.address, static_cast<uint8_t>(start >> 8));
  Out8(p.page, static_cast<uint8_t>(linear >> 16));
  Out8(p.count, static_cast<uint8_t>(last));
  Out8(p.count, static_cast<uint8_t>(last >> 8));
  if (unmask) Out8(p.mask, channel & 3);
}

std::vector<uint32_t> g_values;
int g_interrupts = 0;
uint8_t g_status_in_handler = 0;

void CardInterrupt() {
  ++g_interrupts;
  g_status_in_handler = In8(kBase + 6);
  Read8(0x41);  // the acknowledgement
  Out8(0xA0, 0x20);
  Out8(0x20, 0x20);
}

struct Case {
  int channel;
  uint32_t card_address;  // a byte address, on 16 bytes (32 for a 16-bit channel)
};

TEST(CardDma, ABlockGoesIntoCardMemoryByOneTransferEndedByTerminalCount) {
  const Case cases[] = {{1, 0x00010}, {3, 0x4FFF0}, {5, 0x40020}, {7, 0x00000}, {0, 0x1FFF0}};
  for (const Case& c : cases) {
    MachineRun run;
    run.config.sound_card = machine::SoundCardConfig{};
    run.config.sound_card->dma_channel = static_cast<uint8_t>(c.channel);
    static Case current;
    current = c;
    g_values.clear();
    g_interrupts = 0;
    ASSERT_EQ(0, run.Run(&NoLoad, [] {
      const bool wide = current.channel >= 4;
      uint8_t* source = LinearPointer(kBuffer);
      for (uint32_t k = 0; k < kBytes + 2; ++k) source[k] = static_cast<uint8_t>(k * 13 + 5);
      SetInterruptHandler(11, &CardInterrupt);
      Out8(0xA1, In8(0xA1) & ~0x08);
      Write8(0x4C, 0x00);
      Write8(0x4C, 0x01);  // running, interrupts off: the status is polled
      ProgramChannel(current.channel, kBuffer, kBytes, true);
      const uint32_t at = current.card_address;
      const uint32_t value = wide ? ((at & 0xC0000) | ((at & 0x3FFFF) >> 1)) >> 4 : at >> 4;
      Write16(0x42, static_cast<uint16_t>(value));
      g_values.push_back(In8(kBase + 6) & 0x80);  // nothing pending yet
      Write8(0x41, static_cast<uint8_t>(0x21 | (wide ? 0x04 : 0)));
      g_values.push_back(In8(kBase + 6) & 0x80);
      g_values.push_back(Read8(0x41));  // terminal count; the read clears it
      g_values.push_back(Read8(0x41));
      g_values.push_back(In8(PortsOf(current.channel).status) & 0x0F);
      for (uint32_t k = 0; k < kBytes + 1; ++k) g_values.push_back(Peek(at + k));
      // Again with the card's interrupts on: the terminal count raises its line.
      ProgramChannel(current.channel, kBuffer, kBytes, true);
      Write8(0x4C, 0x05);
      Write8(0x41, static_cast<uint8_t>(0x21 | (wide ? 0x04 : 0)));
    }));
    const bool wide = c.channel >= 4;
    const uint8_t control = static_cast<uint8_t>(0x20 | (wide ? 0x04 : 0));
    ASSERT_EQ(g_values.size(), 5 + kBytes + 1) << "channel " << c.channel;
    EXPECT_EQ(g_values[0], 0u) << "channel " << c.channel;
    EXPECT_EQ(g_values[1], 0x80u) << "channel " << c.channel;
    EXPECT_EQ(g_values[2], control | 0x40u) << "channel " << c.channel << ": bit 0 cleared";
    EXPECT_EQ(g_values[3], control) << "channel " << c.channel;
    EXPECT_EQ(g_values[4], 1u << (c.channel & 3)) << "channel " << c.channel;
    for (uint32_t k = 0; k < kBytes; ++k) {
      EXPECT_EQ(g_values[5 + k], static_cast<uint8_t>(k * 13 + 5))
          << "channel " << c.channel << " byte " << k;
    }
    EXPECT_EQ(g_values[5 + kBytes], 0u) << "channel " << c.channel << ": the count ends it";
    EXPECT_EQ(g_interrupts, 1) << "channel " << c.channel;
    EXPECT_EQ(g_status_in_handler & 0x80, 0x80) << "channel " << c.channel;
  }
}

// A transfer started while its channel is masked, or with the channel set for the other
// direction, moves nothing until the channel is unmasked for a read; another channel is not the
// card's. The card's bit 7 flips each 8-bit sample's top bit, with bit 6 each 16-bit one's.
TEST(CardDma, TransferWaitsForItsChannelAndCanInvertTheTopBit) {
  MachineRun run;
  run.config.sound_card = machine::SoundCardConfig{};
  run.config.sound_card->dma_channel = 1;
  g_values.clear();
  ASSERT_EQ(0, run.Run(&NoLoad, [] {
    uint8_t* source = LinearPointer(kBuffer);
    for (uint32_t k = 0; k < 16; ++k) source[k] = static_cast<uint8_t>(0x10 + k);
    Write8(0x4C, 0x00);
    Write8(0x4C, 0x01);
    ProgramChannel(3, kBuffer, 16, true);  // not the card's channel
    ProgramChannel(1, kBuffer, 16, false);
    Write16(0x42, 0x0100 >> 4);
    Write8(0x41, 0x21);
    g_values.push_back(Read8(0x41));  // waiting: bit 0 still set
    g_values.push_back(Peek(0x100));
    Out8(0x0A, 0x01);  // unmasked: the transfer goes ahead
    g_values.push_back(Read8(0x41));
    g_values.push_back(Peek(0x100));
    // Inverted, 8-bit data, then 16-bit data.
    for (const uint8_t control : {0xA1, 0xE1}) {
      ProgramChannel(1, kBuffer, 4, true);
      Write16(0x42, 0x0200 >> 4);
      Write8(0x41, control);
      for (uint32_t k = 0; k < 4; ++k) g_values.push_back(Peek(0x200 + k));
    }
  }));
  EXPECT_EQ(g_values, (std::vector<uint32_t>{0x21, 0x00, 0x60, 0x10,  //
                                             0x90, 0x91, 0x92, 0x93,  //
                                             0x10, 0x91, 0x12, 0x93}));
}

}  // namespace
