// Placeholder until the window lands.
#include "frontend/Window.h"

#include "frontend/RunSetup.h"

namespace frontend {

int RunWindow(const Options&) {
  Complain("no display: use --headless");
  return 1;
}

}  // namespace frontend
