// The music player's look-ups in the program's DOS environment: the block of "NAME=value" strings,
// each ended by a zero byte and the whole by an empty string, at the paragraph whose segment is the
// word at offset 0x2C of the program segment prefix. ULTRASND says where the card sits.
#include <cstdlib>
#include <cstring>

#include "machine/Api.h"
#include "platform/MusicPlayer.h"

constexpr uint32_t kEnvironmentSegmentOffset = 0x2C;
constexpr uint32_t kLongestEnvironment = 32768;  // DOS never makes a bigger block

const char* FindDosVariable(const char* name) {
  const uint8_t* psp = LinearPointer(Startup().psp_address);
  if (psp == nullptr) return nullptr;
  const uint32_t segment = psp[kEnvironmentSegmentOffset] | psp[kEnvironmentSegmentOffset + 1] << 8;
  const uint32_t start = segment * 16;
  if (segment == 0 || start >= kConventionalTop) return nullptr;
  const char* block = reinterpret_cast<const char*>(LinearPointer(start));
  if (block == nullptr) return nullptr;
  uint32_t size = kConventionalTop - start;
  if (size > kLongestEnvironment) size = kLongestEnvironment;

  const size_t name_length = std::strlen(name);
  uint32_t at = 0;
  while (at < size && block[at] != '\0') {
    const char* entry = block + at;
    const void* end = std::memchr(entry, '\0', size - at);
    if (end == nullptr) return nullptr;  // an unterminated block: nothing after this is sure
    const uint32_t length = static_cast<uint32_t>(static_cast<const char*>(end) - entry);
    if (length > name_length && std::strncmp(entry, name, name_length) == 0 &&
        entry[name_length] == '=') {
      return entry + name_length + 1;
    }
    at += length + 1;
  }
  return nullptr;
}

// Reads an unsigned number in `base` from `text`; false when there is no digit or it is too big.
static bool ReadNumber(const char*& text, int base, uint32_t limit, uint32_t& value) {
  while (*text == ' ') ++text;
  char* end = nullptr;
  const unsigned long number = std::strtoul(text, &end, base);
  if (end == text || number > limit) return false;
  value = static_cast<uint32_t>(number);
  text = end;
  while (*text == ' ') ++text;
  return true;
}

bool ParseCardPlace(const char* value, CardPlace& place) {
  if (value == nullptr) return false;
  uint32_t fields[4] = {};
  const char* at = value;
  for (int k = 0; k < 4; ++k) {
    if (k > 0) {
      if (*at != ',') return false;
      ++at;
    }
    if (!ReadNumber(at, k == 0 ? 16 : 10, k == 0 ? 0xFFF0 : 15, fields[k])) return false;
  }
  // Lines 0 and 1 belong to the timer and the keyboard; the bus's line 2 reaches the processor as
  // line 9, through the second controller.
  if (fields[0] < 0x100 || fields[3] < 2) return false;
  place.base_port = static_cast<uint16_t>(fields[0]);
  place.irq_line = static_cast<uint8_t>(fields[3] == 2 ? 9 : fields[3]);
  // Channel 4 cascades the first DMA controller and 8 and up do not exist: such a card is
  // written through its ports alone.
  place.dma_channel =
      fields[1] <= 7 && fields[1] != 4 ? static_cast<uint8_t>(fields[1]) : kNoDmaChannel;
  return true;
}
