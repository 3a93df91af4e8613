// Builds the closing text at compile time from the table of line texts, with the layout rule: an
// empty line is CR LF alone; any other text of L characters is preceded by floor((80 - L) / 2)
// spaces and followed by spaces up to 73 characters, then CR LF. After the last line comes "$".
#include "control/EndText.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "machine/Api.h"

namespace {

struct EndTextLine {
  bool empty;             // CR LF alone
  std::string_view text;  // centred; all spaces when the text is ""
};

constexpr EndTextLine Empty() { return {true, {}}; }
constexpr EndTextLine Centred(std::string_view text) { return {false, text}; }

constexpr EndTextLine kLines[kEndTextLines] = {
    Empty(),
    Centred(".the skelvane collective is proud to bring you."),
    Centred("quorvint"),
    Centred(".we pity you many."),
    Centred(""),
    Centred(".code by tarnwick."),
    Centred(".more code by ossel."),
    Centred(".music by brindlemoth."),
    Centred(".graphics by quillaby."),
    Centred(".sprites by fennow."),
    Centred(".textures by marrasque."),
    Centred(".tunnel tables by dovrekin."),
    Centred(".design by halvenrue."),
    Centred(""),
    Centred(".we send our exuberant greetings to."),
    Centred(""),
    Centred(".vantrel.oskulim.the brackenfold set.pellimax.nimbrels.elsa tarnby."),
    Empty(),
    Centred(".please applaud now."),
    Centred(".we really love you."),
};

constexpr uint32_t kScreenColumns = 80;

// The bytes the table makes; the block's size is checked against it below.
constexpr uint32_t LaidOutBytes() {
  uint32_t bytes = 1;  // "$"
  for (const EndTextLine& line : kLines) bytes += (line.empty ? 0 : kEndTextLineWidth) + 2;
  return bytes;
}

constexpr bool TextsFit() {
  for (const EndTextLine& line : kLines) {
    if ((kScreenColumns - line.text.size()) / 2 + line.text.size() > kEndTextLineWidth)
      return false;
  }
  return true;
}

static_assert(TextsFit(), "a closing-text line is longer than 67 characters");
static_assert(LaidOutBytes() == kEndTextBytes, "the closing text must be 1355 bytes");

constexpr std::array<char, kEndTextBytes> LayOut() {
  std::array<char, kEndTextBytes> block{};
  uint32_t at = 0;
  for (const EndTextLine& line : kLines) {
    if (!line.empty) {
      const uint32_t length = static_cast<uint32_t>(line.text.size());
      const uint32_t lead = (kScreenColumns - length) / 2;
      for (uint32_t i = 0; i < lead; ++i) block[at++] = ' ';
      for (char c : line.text) block[at++] = c;
      for (uint32_t i = lead + length; i < kEndTextLineWidth; ++i) block[at++] = ' ';
    }
    block[at++] = '\r';
    block[at++] = '\n';
  }
  block[at++] = '$';
  return block;
}

}  // namespace

// Built while compiling: a text that breaks the layout stops the build.
constinit const std::array<char, kEndTextBytes> EndTextBlock = LayOut();
const char* EndText = nullptr;

void PlaceEndText() {
  EndText = reinterpret_cast<const char*>(PlaceStatic(kEndTextBytes, EndTextBlock.data()));
}
