// The display: the BIOS mode switch, the DAC palette, the attribute controller's overscan
// (border) register and the wait for the vertical retrace, all as direct port accesses.
//   0x3C8  DAC write index          0x3C9  DAC data (red, green, blue, 6 bits each)
//   0x3C0  attribute index/data     0x3DA  input status 1: bit 3 = vertical retrace; a read
//                                          resets the attribute controller to its index state
#include <cstdint>

#include "machine/Api.h"
#include "platform/DosCall.h"
#include "platform/Services.h"

constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kAttributeController = 0x3C0;
constexpr uint16_t kInputStatus = 0x3DA;
constexpr uint8_t kRetraceBit = 0x08;
// Register 0x11 (overscan) with bit 5 set, which keeps the picture on.
constexpr uint8_t kOverscanRegister = 0x31;

uint8_t* Screen = nullptr;  // pointed at the VGA window by PlaceServices

void SetVideoMode(uint8_t mode) {
  RealModeRegisters registers;
  registers.ax = mode;  // AH = 0: set mode
  RealModeInterrupt(kVideoInterrupt, registers);
}

void UploadPalette(const uint8_t* palette) {
  Out8(kDacWriteIndex, 0);
  for (int i = 0; i < 768; ++i) Out8(kDacData, palette[i]);
}

void SetBorderColour(uint8_t index) {
  In8(kInputStatus);
  Out8(kAttributeController, kOverscanRegister);
  Out8(kAttributeController, index);
}

void WaitRetrace() {
  while (In8(kInputStatus) & kRetraceBit) {
  }
  while (!(In8(kInputStatus) & kRetraceBit)) {
  }
}
