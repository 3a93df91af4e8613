// Host keys to the bytes a PC keyboard controller delivers: set-1 scan codes by physical key
// position (SDL scancodes, never text input), with the 0xE0 prefix for the extended keys.
#pragma once

#include <SDL_scancode.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace frontend {

struct SetOneKey {
  uint8_t code = 0;       // make code, 0x01 to 0x7F
  bool extended = false;  // sent after an 0xE0 prefix byte
  bool operator==(const SetOneKey&) const = default;
};

// The key's set-1 code; nothing for keys a PC keyboard lacks.
std::optional<SetOneKey> SetOneCode(SDL_Scancode scancode);

// The bytes for a press (make code) or a release (code | 0x80), each with its prefix.
std::vector<uint8_t> KeyBytes(SetOneKey key, bool pressed);

}  // namespace frontend
