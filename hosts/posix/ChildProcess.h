// Child processes of the native hosts (ffmpeg and ffprobe for the video): started with an
// argument vector, never through a shell, with the signals at their defaults, in a process group
// of their own and with no file of the program's open but the ones handed over; marked in
// Leftovers before they run, so whatever ends the program takes them with it; waited for while
// the stop-signal watch is told that the run moves on as long as the child uses the processor.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace hosts {

// Starts the program `arguments[0]` (a path) with `arguments`, its standard input `stdin_fd`
// and output `stdout_fd` when not -1; the child's pid, or -1 when it could not start.
pid_t Spawn(const std::vector<std::string>& arguments, int stdin_fd, int stdout_fd = -1);
// Waits for a child Spawn started; its exit status, -1 when it did not exit by itself.
int Wait(pid_t pid);

// Runs a program with `arguments` (argv[0] included), waits, gives its exit status (-1 when it
// could not start).
int RunProgram(const std::vector<std::string>& arguments, int stdin_fd, pid_t* started = nullptr);
// As RunProgram, with what the program writes on its standard output kept in `out`.
int RunProgramReading(const std::vector<std::string>& arguments, std::string& out);

}  // namespace hosts
