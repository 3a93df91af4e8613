// The tunnel and the word map: where single pixels look in the ring of texels, the fast forms
// against the literal loops on generated and random data, and the public procedures in both forms,
// each new load seen in the first frame after its preparation. Inputs border pages that fault, so
// a form that reads past its planes, its table or the texture fails at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "assets/WorkBuffers.h"
#include "effects/TextureMap.h"
#include "effects/kernels/KernelPath.h"
#include "effects/kernels/TextureForms.h"
#include "platform/Services.h"
#include "tests/effects/kernels/GuardedBytes.h"

namespace {

using TunnelForm = void (*)(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint16_t);
using WordMapForm = void (*)(uint8_t*, const uint8_t*, const uint8_t*, uint16_t);

struct NamedTunnelForm {
  const char* name;
  TunnelForm draw;
};
struct NamedWordMapForm {
  const char* name;
  WordMapForm draw;
};
// The fast forms through freshly prepared tables, which border faulting pages too.
GuardedBytes& Plane() {
  static GuardedBytes plane(kIndexPlaneBytes);
  return plane;
}
GuardedBytes& Ring() {
  static GuardedBytes ring(kTexelRingBytes);
  return ring;
}
void TunnelPrepared(uint8_t* target, const uint8_t* u, const uint8_t* v, const uint8_t* texture,
                    uint16_t offset) {
  BuildIndexPlane(Plane().data(), u, v);
  BuildTexelRing(Ring().data(), texture);
  TunnelFast(target, Plane().data(), Ring().data(), offset);
}
void WordMapPrepared(uint8_t* target, const uint8_t* table, const uint8_t* texture,
                     uint16_t offset) {
  BuildTexelRing(Ring().data(), texture);
  WordMapFast(target, table, Ring().data(), offset);
}

const NamedTunnelForm kTunnelForms[] = {{"literal", TunnelLiteral}, {"fast", TunnelPrepared}};
const NamedWordMapForm kWordMapForms[] = {{"literal", WordMapLiteral}, {"fast", WordMapPrepared}};
const KernelPath kPaths[] = {KernelPath::kLiteral, KernelPath::kFast};

const uint16_t kOffsets[] = {0x0000, 0x0001, 0x00FF, 0x0100, 0x0303, 0xFD03,
                             0xFFFF, 0x8000, 0x7FFF, 0x1234, 0xBEEF};

// A tunnel as the planes of the resource file draw one: U the angle (two turns around the
// centre), V falling with the distance.
void FillTunnelPlanes(uint8_t* u, uint8_t* v) {
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const double dx = x - 160 + 0.5, dy = y - 100 + 0.5;
      u[320 * y + x] = static_cast<uint8_t>(std::lround(std::atan2(dy, dx) * 256 / M_PI) & 0xFF);
      v[320 * y + x] =
          static_cast<uint8_t>(std::lround(6000 / std::sqrt(dx * dx + dy * dy)) & 0xFF);
    }
  }
}

struct TexelCase {
  uint8_t u, v;
  uint16_t offset;
  uint16_t texel;
};

// One pixel's texel index, as a marked texel showing up in the frame.
TEST(TunnelFormsTest, LookUpTheRingOfTexels) {
  const TexelCase cases[] = {
      {250, 10, 0x0010, 2826},  // the column passes 255 and carries into the next row
      {255, 255, 0x0001, 0},    // the last texel wraps to the first
      {0, 0, 0xFFFF, 0xFFFF},  {255, 0, 0x0001, 256},
      {3, 4, 0x0000, 0x0403},  {0, 0xFE, 0x0303, 0x0103},
  };
  GuardedBytes u(64000), v(64000), texture(65536);
  std::vector<uint8_t> frame(64000);
  for (const TexelCase& c : cases) {
    std::memset(u.data(), c.u, 64000);
    std::memset(v.data(), c.v, 64000);
    std::memset(texture.data(), 0, 65536);
    texture[c.texel] = 1;
    for (const NamedTunnelForm& form : kTunnelForms) {
      form.draw(frame.data(), u.data(), v.data(), texture.data(), c.offset);
      EXPECT_EQ(std::count(frame.begin(), frame.end(), 1), 64000)
          << form.name << ": U " << int{c.u} << " V " << int{c.v} << " offset " << c.offset;
    }
  }
}

// The last pixel's word is table bytes 63999 (low) and 64000 (high); the table here ends right
// after byte 64000, before a page that faults.
TEST(WordMapFormsTest, LastPixelReadsTableBytes63999And64000) {
  GuardedBytes table(64001), texture(65536);
  std::memset(table.data(), 0, 64001);
  table[63999] = 0x34;
  table[64000] = 0x12;
  std::memset(texture.data(), 0, 65536);
  texture[0x1234 + 0x0204] = 9;
  std::vector<uint8_t> frame(64000);
  for (const NamedWordMapForm& form : kWordMapForms) {
    form.draw(frame.data(), table.data(), texture.data(), 0x0204);
    EXPECT_EQ(frame[63999], 9) << form.name;
    EXPECT_EQ(frame[63998], 0) << form.name;  // word 0x3400 + 0x0204
  }
}

TEST(TunnelFormsTest, MatchTheLiteralFormOnGeneratedAndRandomPlanes) {
  GuardedBytes u(64000), v(64000), texture(65536);
  texture.FillRandom(10);
  std::vector<uint8_t> expected(64000), actual(64000);
  for (int data = 0; data < 2; ++data) {
    if (data == 0) {
      FillTunnelPlanes(u.data(), v.data());
    } else {
      u.FillRandom(11);
      v.FillRandom(12);
    }
    for (uint16_t offset : kOffsets) {
      TunnelLiteral(expected.data(), u.data(), v.data(), texture.data(), offset);
      for (const NamedTunnelForm& form : kTunnelForms) {
        std::fill(actual.begin(), actual.end(), 0);
        form.draw(actual.data(), u.data(), v.data(), texture.data(), offset);
        ASSERT_EQ(actual, expected) << form.name << ", data " << data << ", offset " << offset;
      }
    }
  }
}

TEST(WordMapFormsTest, MatchTheLiteralFormOnSmoothAndRandomTables) {
  GuardedBytes table(128000), texture(65536);
  texture.FillRandom(20);
  std::vector<uint8_t> expected(64000), actual(64000);
  for (int data = 0; data < 2; ++data) {
    if (data == 0) {
      for (uint32_t i = 0; i < 64000; i += 2) {
        const uint16_t word = static_cast<uint16_t>(
            std::lround(32768 + 16000 * std::sin(i / 997.0) + 16000 * std::cos(i / 131.0)));
        table[i] = static_cast<uint8_t>(word);
        table[i + 1] = static_cast<uint8_t>(word >> 8);
      }
    } else {
      table.FillRandom(21);
    }
    for (uint16_t offset : kOffsets) {
      WordMapLiteral(expected.data(), table.data(), texture.data(), offset);
      for (const NamedWordMapForm& form : kWordMapForms) {
        std::fill(actual.begin(), actual.end(), 0);
        form.draw(actual.data(), table.data(), texture.data(), offset);
        ASSERT_EQ(actual, expected) << form.name << ", data " << data << ", offset " << offset;
      }
    }
  }
}

class TextureMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TableBuffer = table_.data();
    ImageBuffer = image_.data();
    TextureBuffer = texture_.data();
    Screen = screen_.data();
    table_.FillRandom(30);
    image_.FillRandom(31);
    texture_.FillRandom(32);
  }
  void TearDown() override { SelectKernelPath(saved_path_); }

  GuardedBytes table_{128000}, image_{64000}, texture_{65536}, screen_{64000};
  GuardedBytes moved_table_{128000}, moved_texture_{65536};
  std::vector<uint8_t> expected_ = std::vector<uint8_t>(64000);
  KernelPath saved_path_ = CurrentKernelPath();
};

// The procedures draw from the work buffers and the offsets in both forms, and new contents of any
// buffer, prepared between two frames as a scene does after a load, show in the second: a single
// byte changed, and buffers moved elsewhere.
TEST_F(TextureMapTest, DrawWhatTheBuffersHeldWhenPrepared) {
  std::vector<uint8_t> aux(65536);
  for (KernelPath path : kPaths) {
    SCOPED_TRACE(static_cast<int>(path));
    SelectKernelPath(path);
    TableBuffer = table_.data();
    TextureBuffer = texture_.data();
    PrepareTunnel();
    for (int frame = 0; frame < 4; ++frame) {
      TunnelOffset = static_cast<uint16_t>(0x0303 * frame + 0xFF00);
      WordMapOffset = static_cast<uint16_t>(0x0204 * frame + 0x00FE);

      DrawTunnelFrame(aux.data());
      TunnelLiteral(expected_.data(), TableBuffer, ImageBuffer, TextureBuffer, TunnelOffset);
      ASSERT_EQ(0, std::memcmp(aux.data(), expected_.data(), 64000)) << "tunnel frame " << frame;
      DrawTunnelFrame(Screen);
      ASSERT_EQ(0, std::memcmp(Screen, expected_.data(), 64000)) << "tunnel frame " << frame;

      DrawWordMapFrame();
      WordMapLiteral(expected_.data(), TableBuffer, TextureBuffer, WordMapOffset);
      ASSERT_EQ(0, std::memcmp(Screen, expected_.data(), 64000)) << "word map frame " << frame;

      // New contents for the next frame: a single byte in one buffer, or all of it.
      switch (frame) {
        case 0:
          table_[12345] ^= 0x40;
          break;
        case 1:
          image_[63999] ^= 0x01;
          texture_[0xFFFF] ^= 0x80;
          break;
        case 2:
          moved_table_.FillRandom(40 + frame);
          moved_texture_.FillRandom(50 + frame);
          TableBuffer = moved_table_.data();
          TextureBuffer = moved_texture_.data();
          break;
      }
      PrepareTunnel();
    }
  }
}

}  // namespace
