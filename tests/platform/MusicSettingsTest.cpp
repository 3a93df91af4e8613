// Reading the card's place from ULTRASND and the mixing settings from QUORVINT_MIX.
#include <gtest/gtest.h>

#include "platform/MusicPlayer.h"
#include "tools/s3m/MixSettings.h"

namespace {

TEST(MusicCardPlace, PortInHexAndTheFourthFieldAsTheLine) {
  struct Case {
    const char* value;
    bool valid;
    uint16_t port;
    uint8_t line;
  };
  const Case cases[] = {
      {"240,5,5,11,11", true, 0x240, 11}, {"220,1,1,7,7", true, 0x220, 7},
      {"2A0,1,1,5", true, 0x2A0, 5},      {"240,5,5,2,2", true, 0x240, 9},  // 2 arrives as 9
      {"240,5,5,1,1", false, 0, 0},       {"240,5,5,16,16", false, 0, 0},
      {"240,5,5", false, 0, 0},           {"", false, 0, 0},
      {"nonsense", false, 0, 0},          {"80,5,5,11,11", false, 0, 0},
  };
  for (const Case& c : cases) {
    CardPlace place = {0, 0};
    EXPECT_EQ(ParseCardPlace(c.value, place), c.valid) << c.value;
    if (c.valid) {
      EXPECT_EQ(place.base_port, c.port) << c.value;
      EXPECT_EQ(place.irq_line, c.line) << c.value;
    }
  }
  CardPlace place = {0, 0};
  EXPECT_FALSE(ParseCardPlace(nullptr, place));
}

TEST(MusicMixSettings, DefaultsAreTheSettingsTheModulesAreMixedFor) {
  const MixSettings d = DefaultMixSettings();
  EXPECT_EQ(d.volume, s3m::kMixVolume);
  EXPECT_EQ(d.separation, s3m::kMixSeparation);
  EXPECT_EQ(d.interp, s3m::kMixInterpolation);
  EXPECT_EQ(d.amp, s3m::kMixAmplification);
}

TEST(MusicMixSettings, KeysOverrideTheDefaultsAndBadValuesAreIgnored) {
  struct Case {
    const char* value;
    MixSettings expected;
  };
  const MixSettings d = DefaultMixSettings();
  const Case cases[] = {
      {"", d},
      {"volume=80,separation=30,interp=linear,amp=0", {80, 30, XMP_INTERP_LINEAR, 0}},
      {"interp=nearest", {d.volume, d.separation, XMP_INTERP_NEAREST, d.amp}},
      {"separation=0", {d.volume, 0, d.interp, d.amp}},
      {"volume=201,separation=101,amp=4,interp=cubic", d},
      {"volume=,separation=x7,colour=red,,=5", d},
      {"volume=150,volume=20", {20, d.separation, d.interp, d.amp}},
  };
  for (const Case& c : cases) {
    MixSettings settings = d;
    ParseMixSettings(c.value, settings);
    EXPECT_EQ(settings.volume, c.expected.volume) << c.value;
    EXPECT_EQ(settings.separation, c.expected.separation) << c.value;
    EXPECT_EQ(settings.interp, c.expected.interp) << c.value;
    EXPECT_EQ(settings.amp, c.expected.amp) << c.value;
  }
}

}  // namespace
