// The program's entry and load procedures, as the machine runs them.
#pragma once

// Places the program image: the file names, the closing text, the services' buffers.
void LoadProgram();
// Start-up, the nine scenes, shutdown and the closing text; ends in ExitProgram.
void DemoMain();
