// Writing files so that what stands under a finished name is whole: the write that goes on after
// a signal and after a part (write(2) may take less than it is given), the read that goes on
// after a signal, the file written whole under a temporary name and renamed over its own, and
// the one way a failed write is said. Used by the recorder, the window's screenshots, the video's
// pipe and the art tools.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace hosts {

// "cannot write PATH: REASON" (a link under the name says that nothing is written through one).
std::string CannotWrite(const std::filesystem::path& path, int error_number);

// Opens `path` for writing (created, truncated, closed on exec, with `flags` as well); -1 with
// errno. `regular`: the name holds a regular file and the descriptor is that file (not a pipe,
// a device or what a link leads to).
int OpenForWriting(const std::filesystem::path& path, int flags, bool& regular);

// Writes all `size` bytes to `fd`, again after a signal and after a part; `moved` runs after
// each part written. False with errno set (ENOSPC for a write that takes nothing).
bool WriteAll(int fd, const void* bytes, size_t size, const std::function<void()>& moved = {});

// read(2), again after a signal.
ssize_t ReadRetrying(int fd, void* bytes, size_t size);

// `bytes` as the file `path`: written into PATH.tmp (opened with `flags` too, without waiting
// for a reader should that name be a pipe), then renamed over `path`. A signal that ends the
// process meanwhile lets the write finish, or removes the temporary. False with CannotWrite's line
// (or "stopped" when the process is going down); the temporary is never left behind.
bool WriteFileWhole(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                    std::string& error, int flags = 0);

}  // namespace hosts
