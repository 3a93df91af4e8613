// A test facility of the DOS program: with QUORVINT_FRAMES=FILE in its environment it notes, for
// every frame a scene finishes (PaceFrame), the scene and how many timer ticks had passed since
// the timer was last given a divisor, and writes the list to FILE at the return to DOS, four
// bytes a frame: the scene, 0, and the ticks as a little-endian 16-bit number. The stand-in can
// then draw the same frames at the same song ticks (tests/dos/). Without the variable nothing is
// noted and nothing is written.
#pragma once

#include <cstdint>

namespace dos {

void StartFrameLog(uint32_t psp_address);
void NoteScene(const volatile uint8_t* scene);  // the program's "Scene" symbol
void NoteTimerTick();                           // IRQ 0, in either mode
void NoteTimerWrite(uint16_t port);             // a write to the timer's channel 0 or mode port
void NoteFrame();
void WriteFrameLog();

}  // namespace dos
