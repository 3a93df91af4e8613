// quorvint-show-maps DATA_DIR: writes DATA_DIR/show-maps, the show's map for the data in that
// folder as the program runs it unless told otherwise, with the card at its usual place and with
// the silent driver (no audio device, or --sound off), so that a first run starts without a
// survey. Run by the build beside the data it makes; not installed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "control/DemoSequence.h"
#include "hosts/cli/DataDir.h"
#include "hosts/cli/Options.h"
#include "hosts/cli/RunSetup.h"
#include "hosts/common/ShowMap.h"
#include "hosts/posix/FileWrites.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
    std::fprintf(stderr, "usage: quorvint-show-maps DATA_DIR\n");
    return 2;
  }
  // The card at the machine's usual place, whatever this host's own ULTRASND says.
  unsetenv("ULTRASND");
  hosts::DataDirChoice data;
  data.dir = argv[1];
  const hosts::Options defaults;
  std::string text;
  for (const bool card : {false, true}) {
    const machine::MachineConfig config =
        hosts::MachineSetup(defaults, machine::ClockKind::kVirtual, data, card);
    const hosts::ShowMap map = hosts::SurveyShow(config, &LoadProgram, &DemoMain);
    if (!map.known) {
      std::fprintf(stderr, "quorvint-show-maps: the show in %s does not end\n", argv[1]);
      return 1;
    }
    text = hosts::WithShowMap(text, hosts::ShowMapKey(config), map);
  }
  std::string error;
  if (!hosts::WriteFileWhole(data.dir / hosts::kShowMapsFileName,
                             {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, error)) {
    std::fprintf(stderr, "quorvint-show-maps: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
