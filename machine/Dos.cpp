// DOS, INT 21h: console output, the file functions on the data directory, and the return to DOS.
// Every call clears the carry flag or sets it with the error code in AX.
//
// Trace lines (MachineConfig::trace_calls), numbers in decimal unless named as hex:
//   "int21 09 length=N"                                  print up to "$" (N bytes before it)
//   "int21 3D name=quorvint.dat mode=00 -> handle=5"     open (mode in hex) / "-> error=2"
//   "int21 3E handle=5 -> ok"                            close / "-> error=6"
//   "int21 3F handle=5 count=768 -> read=768"            read / "-> error=5"
//   "int21 40 handle=1 count=12 -> wrote=12"             write / "-> error=5"
//   "int21 42 handle=5 origin=0 offset=100 -> position=100"   seek / "-> error=6"
//   "int21 4C code=0"                                    end the program
//   "int21 30 unsupported"                               any other function (error 1)
//
// Files: handles 5-19 (0-4 are the standard devices; 0 and 1 the console, 2 the error sink, 3 and
// 4 swallow output). Names resolve in the data directory only (DosFiles.h). A read's destination
// and a write's source must lie below 1 MB (access denied otherwise). Nothing is ever written to
// the data directory: writing to a file handle is refused with access denied, and opening for
// writing needs the host file to be writable (a DOS read-only file is refused in the same way).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdarg>
#include <cstring>
#include <string>

#include "machine/Impl.h"

namespace machine {
namespace {

constexpr uint16_t kDosSeekError = 0x19;
constexpr uint32_t kLongestName = 128;

uint32_t LinearOf(uint16_t segment, uint16_t offset) { return uint32_t{segment} * 16 + offset; }

bool BelowOneMegabyte(uint32_t address, uint32_t size) {
  return address <= kConventionalTop && size <= kConventionalTop - address;
}

void Fail(RealModeRegisters& r, uint16_t error) {
  r.ax = error;
  r.carry = true;
}

// What a call's trace line ends with: "error=N" when it failed, else the result.
std::string Outcome(uint16_t error, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string Outcome(uint16_t error, const char* format, ...) {
  char text[64];
  if (error) {
    std::snprintf(text, sizeof text, "error=%u", error);
    return text;
  }
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

bool HostWritable(const std::filesystem::path& path) {
  std::error_code error;
  const auto permissions = std::filesystem::status(path, error).permissions();
  using std::filesystem::perms;
  return !error && (permissions &
                    (perms::owner_write | perms::group_write | perms::others_write)) != perms::none;
}

// 09h: the text at DS:DX up to "$" goes to the console; AL is "$" afterwards.
void DosPrint(Machine::Impl& m, RealModeRegisters& r) {
  const uint32_t start = LinearOf(r.ds, r.dx);
  uint32_t length = 0;
  while (start + length < kConventionalTop && length < 0x10000 && m.memory[start + length] != '$') {
    ++length;
  }
  const bool terminated = start + length < kConventionalTop && length < 0x10000;
  if (m.tracing()) m.Trace("int21 09 length=%u%s", length, terminated ? "" : " unterminated");
  if (terminated) m.ConsoleText(reinterpret_cast<const char*>(m.memory.data() + start), length);
  r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | '$');
}

// 3Dh: opens the file named at DS:DX in access mode AL; the handle in AX.
void DosOpen(Machine::Impl& m, RealModeRegisters& r) {
  const uint8_t mode = r.ax & 0xFF;
  const uint32_t start = LinearOf(r.ds, r.dx);
  std::string name;
  bool terminated = false;
  for (uint32_t i = 0; i < kLongestName && start + i < kConventionalTop; ++i) {
    if (m.memory[start + i] == 0) {
      terminated = true;
      break;
    }
    name.push_back(static_cast<char>(m.memory[start + i]));
  }
  const auto result = [&](uint16_t error) {
    if (m.tracing()) {
      m.Trace("int21 3D name=%s mode=%02X -> %s", name.c_str(), mode,
              Outcome(error, "handle=%u", r.ax).c_str());
    }
    if (error) Fail(r, error);
  };
  if (!terminated) return result(kDosPathNotFound);
  const uint8_t access = mode & 0x07;
  if (access > 2) return result(kDosInvalidAccess);
  const DosName dos_name = ParseDosName(name);
  if (dos_name.error) return result(dos_name.error);
  const auto path = FindDataFile(m.config.data_dir, dos_name.upper);
  if (!path) return result(kDosFileNotFound);
  const bool write = access != 0;
  if (write && !HostWritable(*path)) return result(kDosAccessDenied);
  const uint16_t handle = m.files.FreeHandle();
  if (handle == 0) return result(kDosTooManyFiles);
  // Opened without waiting, and checked again: a pipe put in the file's place meanwhile would
  // hold the machine up.
  const int fd = open(path->c_str(), (write ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
  struct stat opened = {};
  std::FILE* file = nullptr;
  if (fd >= 0 && fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && fcntl(fd, F_SETFL, 0) == 0) {
    file = fdopen(fd, write ? "r+b" : "rb");
  }
  if (file == nullptr) {
    if (fd >= 0) close(fd);
    return result(kDosAccessDenied);
  }
  m.files.Set(handle, DosFile{file, access != 1, write, 0});
  m.opened_at[dos_name.upper] = m.now_ns;
  r.ax = handle;
  result(0);
}

// 3Eh: closes handle BX (the standard devices stay open).
void DosClose(Machine::Impl& m, RealModeRegisters& r) {
  const uint16_t handle = r.bx;
  const bool ok = handle < DosFiles::kFirstFileHandle || m.files.Get(handle) != nullptr;
  if (ok) m.files.Close(handle);
  if (m.tracing()) m.Trace("int21 3E handle=%u -> %s", handle, ok ? "ok" : "error=6");
  if (!ok) Fail(r, kDosInvalidHandle);
}

// 3Fh: reads CX bytes from handle BX to DS:DX; the count read in AX.
void DosRead(Machine::Impl& m, RealModeRegisters& r) {
  const uint16_t handle = r.bx, count = r.cx;
  const uint32_t destination = LinearOf(r.ds, r.dx);
  uint16_t error = 0;
  size_t read = 0;
  DosFile* file = m.files.Get(handle);
  if (handle < DosFiles::kFirstFileHandle) {
    read = 0;  // the standard devices have no input for us
  } else if (file == nullptr) {
    error = kDosInvalidHandle;
  } else if (!file->can_read || !BelowOneMegabyte(destination, count)) {
    error = kDosAccessDenied;
  } else {
    if (std::fseek(file->file, static_cast<long>(file->position), SEEK_SET) == 0) {
      read = std::fread(m.memory.data() + destination, 1, count, file->file);
    }
    file->position += static_cast<uint32_t>(read);
  }
  if (m.tracing()) {
    m.Trace("int21 3F handle=%u count=%u -> %s", handle, count,
            Outcome(error, "read=%zu", read).c_str());
  }
  if (error) return Fail(r, error);
  r.ax = static_cast<uint16_t>(read);
}

// 40h: writes CX bytes from DS:DX to handle BX (the console, the error sink, or nowhere); the
// count written in AX.
void DosWrite(Machine::Impl& m, RealModeRegisters& r) {
  const uint16_t handle = r.bx, count = r.cx;
  const uint32_t source = LinearOf(r.ds, r.dx);
  const char* bytes = reinterpret_cast<const char*>(m.memory.data() + source);
  uint16_t error = 0;
  if (!BelowOneMegabyte(source, count)) {
    error = handle < DosFiles::kFirstFileHandle || m.files.Get(handle) ? kDosAccessDenied
                                                                       : kDosInvalidHandle;
  } else if (handle <= 1) {
    m.ConsoleText(bytes, count);
  } else if (handle == 2) {
    if (m.error != nullptr) m.error->Write(bytes, count);
  } else if (handle < DosFiles::kFirstFileHandle) {
    // the auxiliary and printer devices take output and drop it
  } else {
    error = m.files.Get(handle) ? kDosAccessDenied : kDosInvalidHandle;
  }
  if (m.tracing()) {
    m.Trace("int21 40 handle=%u count=%u -> %s", handle, count,
            Outcome(error, "wrote=%u", count).c_str());
  }
  if (error) return Fail(r, error);
  r.ax = count;
}

// 42h: moves handle BX to CX:DX from origin AL (0 start, 1 current, 2 end); the position in DX:AX.
void DosSeek(Machine::Impl& m, RealModeRegisters& r) {
  const uint16_t handle = r.bx;
  const uint8_t origin = r.ax & 0xFF;
  const uint32_t offset = uint32_t{r.cx} << 16 | r.dx;
  uint16_t error = 0;
  int64_t position = 0;
  DosFile* file = m.files.Get(handle);
  if (origin > 2) {
    error = kDosInvalidFunction;
  } else if (handle < DosFiles::kFirstFileHandle) {
    position = 0;
  } else if (file == nullptr) {
    error = kDosInvalidHandle;
  } else {
    int64_t base = 0;
    if (origin == 1) base = file->position;
    if (origin == 2) {
      std::fseek(file->file, 0, SEEK_END);
      base = std::ftell(file->file);
    }
    // From the start the offset is unsigned; from the current position or the end it is a
    // signed distance. A position before the start or past 4 GB is refused.
    position = origin == 0 ? int64_t{offset} : base + static_cast<int32_t>(offset);
    if (position < 0 || position > int64_t{0xFFFFFFFF}) {
      error = kDosSeekError;
    } else {
      file->position = static_cast<uint32_t>(position);
    }
  }
  if (m.tracing()) {
    m.Trace("int21 42 handle=%u origin=%u offset=%u -> %s", handle, origin, offset,
            Outcome(error, "position=%" PRId64, position).c_str());
  }
  if (error) return Fail(r, error);
  r.dx = static_cast<uint16_t>(position >> 16);
  r.ax = static_cast<uint16_t>(position);
}

// 4Ch: ends the program with exit code AL.
void DosExit(Machine::Impl& m, RealModeRegisters& r) {
  const uint8_t code = r.ax & 0xFF;
  if (m.tracing()) m.Trace("int21 4C code=%u", code);
  m.Exit(code);
}

struct DosFunction {
  uint8_t number;  // AH
  void (*call)(Machine::Impl& m, RealModeRegisters& r);
};
constexpr DosFunction kFunctions[] = {
    {0x09, &DosPrint}, {0x3D, &DosOpen}, {0x3E, &DosClose}, {0x3F, &DosRead},
    {0x40, &DosWrite}, {0x42, &DosSeek}, {0x4C, &DosExit},
};

}  // namespace

void Machine::Impl::DosCall(RealModeRegisters& r) {
  const uint8_t function = r.ax >> 8;
  r.carry = false;
  for (const DosFunction& entry : kFunctions) {
    if (entry.number == function) return entry.call(*this, r);
  }
  if (tracing()) Trace("int21 %02X unsupported", function);
  Fail(r, kDosInvalidFunction);
}

}  // namespace machine
