// The thin layer between the presentation and the PC: memory blocks, the single current file, the
// display in mode 0x13, the keyboard flag, console text and the return to DOS. Services report
// failure through a flag and print nothing; only ExitProgram ends the program.
#pragma once

#include <cstdint>

struct Pool {
  uint32_t next;
  uint32_t top;
};

extern Pool LowPool;   // free conventional memory
extern Pool HighPool;  // free extended memory above 1 MB
extern uint16_t CurrentHandle;
extern uint8_t* BounceBuffer;  // 4096 bytes in conventional memory, for ReadFile only
extern uint8_t KeyDown[128];
extern const uint8_t KeyCodeTable[256];
extern volatile uint8_t KeyHit;  // 0 at start; 1 from the first press of a key that yields a code
extern uint8_t* Screen;          // the 64000 bytes at linear 0xA0000, row-major, 320 per row

// Takes the pools and the interrupt-controller masks from the extender, points Screen at the VGA
// window, places BounceBuffer and the message buffer in the program image, gives CurrentHandle,
// KeyDown and KeyHit their start values and names KeyHit for observers. Part of program load,
// before the entry runs.
void PlaceServices();

// Gives the address of a block of exactly `size` bytes, or sets `failed` and gives 0.
uint32_t AllocateBlock(uint32_t size, bool& failed);

// `name` is zero-terminated and lies in conventional memory (the program image).
void OpenFile(const char* name, bool& failed);
uint32_t SeekFile(uint32_t position, uint8_t origin,
                  bool& failed);  // origin 0 start, 1 current, 2 end
uint32_t ReadFile(uint8_t* destination, uint32_t count, bool& failed);
void CloseFile();

void SetVideoMode(uint8_t mode);
void UploadPalette(const uint8_t* palette);  // 768 bytes, from colour index 0
void SetBorderColour(uint8_t index);
void WaitRetrace();
void PrintText(const char* text);  // up to the "$"; `text` lies in conventional memory

void InstallKeyboard();
void RestoreKeyboard();

// Sets the interrupt-controller masks back to those saved at start and returns to DOS. Does not
// return. A non-zero code is only for the failures that end the run early with a message.
[[noreturn]] void ExitProgram(uint8_t exit_code = 0);
// One line on the host's standard error (DOS handle 2), for those failures; adds the line end.
void PrintError(const char* line);
