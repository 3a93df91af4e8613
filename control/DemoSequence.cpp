// The demo sequence: program load, start-up, the nine scenes in their fixed order with the tests
// for a key between them, and shutdown with the closing text. The sequence looks at no result of
// the services; it only ends the run early when a work buffer cannot be had or when the finale's
// module cannot be loaded, each time with one line on standard error and a non-zero exit code.
#include "control/DemoSequence.h"

#include <cstdint>
#include <cstdio>

#include "assets/WorkBuffers.h"
#include "control/EndText.h"
#include "effects/Scenes.h"
#include "machine/Api.h"
#include "platform/Music.h"
#include "platform/MusicReset.h"
#include "platform/Services.h"

constexpr uint8_t kGraphicsMode = 0x13;
constexpr uint8_t kTextMode = 0x03;
// The exit code when a work buffer cannot be had; a module that cannot be loaded ends with the
// player's own kModuleFailureExit.
constexpr uint8_t kExitNoMemory = 2;

// Set once the display and the keyboard are ours; from then on a failure puts them back first.
static bool MachineTaken = false;

// The scene running, 1 to 9 (0 before the first): for observers outside the program, which tell
// the scenes apart by it. The program itself never reads it.
static uint8_t SceneRunning = 0;

// A module that cannot be loaded. At start-up nothing has been touched yet but the driver: the line
// and the exit are all there is to do. In the finale the display and the keyboard are restored the
// way shutdown does it, with the line in place of the closing text.
static void ModuleLoadFailed(const char* message) {
  if (MachineTaken) {
    StopPlayback();
    ShutdownDriver();
    SetVideoMode(kTextMode);
    PrintError(message);
    CloseFile();
    RestoreKeyboard();
  } else {
    PrintError(message);
  }
  ExitProgram(kModuleFailureExit);
}

// Program load: the image is placed and every program-wide variable takes its initial value, as a
// fresh load from disk would give it.
void LoadProgram() {
  PlaceServices();
  PlaceFileNames();
  PlaceEndText();
  ResetMusic();
  LoadSceneState();
  ImageBuffer = TableBuffer = TextureBuffer = AuxBuffer = PaletteBuffer = nullptr;
  MachineTaken = false;
  SceneRunning = 0;
  RegisterSymbol("Scene", &SceneRunning, 1);
  SetModuleFailureHandler(ModuleLoadFailed);
}

// One work buffer; without it no scene could run, so the run ends here, before the display is
// switched.
static uint8_t* TakeWorkBuffer(const char* name, uint32_t size) {
  bool failed = false;
  const uint32_t address = AllocateBlock(size, failed);
  if (failed) {
    ShutdownDriver();
    char line[96];
    std::snprintf(line, sizeof line, "quorvint: not enough memory for %s (%u bytes)", name,
                  static_cast<unsigned>(size));
    PrintError(line);
    ExitProgram(kExitNoMemory);
  }
  return LinearPointer(address);
}

static void StartUp() {
  bool failed = false;
  SelectDriver(DetectSoundDevice());
  InitDriver();
  LoadModule(FirstModuleName);
  ImageBuffer = TakeWorkBuffer("ImageBuffer", kImageBufferBytes);
  TableBuffer = TakeWorkBuffer("TableBuffer", kTableBufferBytes);
  TextureBuffer = TakeWorkBuffer("TextureBuffer", kTextureBufferBytes);
  AuxBuffer = TakeWorkBuffer("AuxBuffer", kAuxBufferBytes);
  PaletteBuffer = TakeWorkBuffer("PaletteBuffer", kPaletteBufferBytes);
  // Only now: loading the module went through the same single current file.
  OpenFile(ResourceFileName, failed);
  SetVideoMode(kGraphicsMode);
  InstallKeyboard();
  MachineTaken = true;
}

// Scenes 4 to 9, each after a test for a key.
static void (*const LaterScenes[])() = {RunWordMap,    RunSecondWarp, RunFlipPicture,
                                        RunFastTunnel, RunWarpWindow, RunFinale};

static void RunScenes() {
  SceneRunning = 1;
  RunIntroWalk();
  if (KeyHit) return;  // the music never starts
  StartPlayback();
  SceneRunning = 2;
  RunOpeningWarp();
  SceneRunning = 3;
  RunTunnel();  // no test between Scenes 2 and 3: a key there still gets one tunnel frame
  uint8_t scene = 4;
  for (void (*run)() : LaterScenes) {
    if (KeyHit) return;
    SceneRunning = scene++;
    run();
  }
}

[[noreturn]] static void ShutDown() {
  StopPlayback();
  ShutdownDriver();
  SetVideoMode(kTextMode);
  PrintText(EndText);
  CloseFile();
  RestoreKeyboard();
  ExitProgram(0);
}

void DemoMain() {
  StartUp();
  RunScenes();
  ShutDown();
}
