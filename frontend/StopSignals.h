// Ctrl-C and SIGTERM as requests to stop: the handler only counts them, and the front end's own
// loop looks at the count (the first ends the presentation as a key would, the second stops it at
// once). Should the loop not be listening, a third request ends the process from the handler.
#pragma once

namespace frontend {

void InstallStopSignals();
int StopRequests();  // how many have come since InstallStopSignals

}  // namespace frontend
