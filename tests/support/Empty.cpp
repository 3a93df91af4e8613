// A unit the support library always lists by name, so that it builds whatever fixtures lie beside
// it (MachineRun.h is the harness for running programs on the machine).
