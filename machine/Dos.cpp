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
#include <cinttypes>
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

bool HostWritable(const std::filesystem::path& path) {
  std::error_code error;
  const auto permissions = std::filesystem::status(path, error).permissions();
  using std::filesystem::perms;
  return !error && (permissions &
                    (perms::owner_write | perms::group_write | perms::others_write)) != perms::none;
}

}  // namespace

void Machine::Impl::DosCall(RealModeRegisters& r) {
  const uint8_t function = r.ax >> 8;
  r.carry = false;
  switch (function) {
    case 0x09: {
      const uint32_t start = LinearOf(r.ds, r.dx);
      uint32_t length = 0;
      while (start + length < kConventionalTop && length < 0x10000 &&
             memory[start + length] != '$') {
        ++length;
      }
      const bool terminated = start + length < kConventionalTop && length < 0x10000;
      if (tracing()) Trace("int21 09 length=%u%s", length, terminated ? "" : " unterminated");
      if (terminated) ConsoleText(reinterpret_cast<const char*>(memory.data() + start), length);
      r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | '$');
      return;
    }

    case 0x3D: {
      const uint8_t mode = r.ax & 0xFF;
      const uint32_t start = LinearOf(r.ds, r.dx);
      std::string name;
      bool terminated = false;
      for (uint32_t i = 0; i < kLongestName && start + i < kConventionalTop; ++i) {
        if (memory[start + i] == 0) {
          terminated = true;
          break;
        }
        name.push_back(static_cast<char>(memory[start + i]));
      }
      const auto result = [&](uint16_t error) {
        if (tracing()) {
          if (error) {
            Trace("int21 3D name=%s mode=%02X -> error=%u", name.c_str(), mode, error);
          } else {
            Trace("int21 3D name=%s mode=%02X -> handle=%u", name.c_str(), mode, r.ax);
          }
        }
        if (error) Fail(r, error);
      };
      if (!terminated) return result(kDosPathNotFound);
      const uint8_t access = mode & 0x07;
      if (access > 2) return result(kDosInvalidAccess);
      const DosName dos_name = ParseDosName(name);
      if (dos_name.error) return result(dos_name.error);
      const auto path = FindDataFile(config.data_dir, dos_name.upper);
      if (!path) return result(kDosFileNotFound);
      const bool write = access != 0;
      if (write && !HostWritable(*path)) return result(kDosAccessDenied);
      const uint16_t handle = files.FreeHandle();
      if (handle == 0) return result(kDosTooManyFiles);
      std::FILE* file = std::fopen(path->c_str(), write ? "r+b" : "rb");
      if (file == nullptr) return result(kDosAccessDenied);
      files.Set(handle, DosFile{file, access != 1, write, 0});
      opened_at[dos_name.upper] = now_ns;
      r.ax = handle;
      return result(0);
    }

    case 0x3E: {
      const uint16_t handle = r.bx;
      const bool ok = handle < DosFiles::kFirstFileHandle || files.Get(handle) != nullptr;
      if (ok) files.Close(handle);
      if (tracing()) Trace("int21 3E handle=%u -> %s", handle, ok ? "ok" : "error=6");
      if (!ok) Fail(r, kDosInvalidHandle);
      return;
    }

    case 0x3F: {
      const uint16_t handle = r.bx, count = r.cx;
      const uint32_t destination = LinearOf(r.ds, r.dx);
      uint16_t error = 0;
      size_t read = 0;
      DosFile* file = files.Get(handle);
      if (handle < DosFiles::kFirstFileHandle) {
        read = 0;  // the standard devices have no input for us
      } else if (file == nullptr) {
        error = kDosInvalidHandle;
      } else if (!file->can_read || !BelowOneMegabyte(destination, count)) {
        error = kDosAccessDenied;
      } else {
        if (std::fseek(file->file, static_cast<long>(file->position), SEEK_SET) == 0) {
          read = std::fread(memory.data() + destination, 1, count, file->file);
        }
        file->position += static_cast<uint32_t>(read);
      }
      if (tracing()) {
        if (error) {
          Trace("int21 3F handle=%u count=%u -> error=%u", handle, count, error);
        } else {
          Trace("int21 3F handle=%u count=%u -> read=%zu", handle, count, read);
        }
      }
      if (error) return Fail(r, error);
      r.ax = static_cast<uint16_t>(read);
      return;
    }

    case 0x40: {
      const uint16_t handle = r.bx, count = r.cx;
      const uint32_t source = LinearOf(r.ds, r.dx);
      uint16_t error = 0;
      if (!BelowOneMegabyte(source, count)) {
        error = handle < DosFiles::kFirstFileHandle || files.Get(handle) ? kDosAccessDenied
                                                                         : kDosInvalidHandle;
      } else if (handle <= 1) {
        ConsoleText(reinterpret_cast<const char*>(memory.data() + source), count);
      } else if (handle == 2) {
        if (this->error != nullptr)
          this->error->Write(reinterpret_cast<const char*>(memory.data() + source), count);
      } else if (handle < DosFiles::kFirstFileHandle) {
        // the auxiliary and printer devices take output and drop it
      } else {
        error = files.Get(handle) ? kDosAccessDenied : kDosInvalidHandle;
      }
      if (tracing()) {
        if (error) {
          Trace("int21 40 handle=%u count=%u -> error=%u", handle, count, error);
        } else {
          Trace("int21 40 handle=%u count=%u -> wrote=%u", handle, count, count);
        }
      }
      if (error) return Fail(r, error);
      r.ax = count;
      return;
    }

    case 0x42: {
      const uint16_t handle = r.bx;
      const uint8_t origin = r.ax & 0xFF;
      const uint32_t offset = uint32_t{r.cx} << 16 | r.dx;
      uint16_t error = 0;
      int64_t position = 0;
      DosFile* file = files.Get(handle);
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
      if (tracing()) {
        if (error) {
          Trace("int21 42 handle=%u origin=%u offset=%u -> error=%u", handle, origin, offset,
                error);
        } else {
          Trace("int21 42 handle=%u origin=%u offset=%u -> position=%" PRId64, handle, origin,
                offset, position);
        }
      }
      if (error) return Fail(r, error);
      r.dx = static_cast<uint16_t>(position >> 16);
      r.ax = static_cast<uint16_t>(position);
      return;
    }

    case 0x4C: {
      const uint8_t code = r.ax & 0xFF;
      if (tracing()) Trace("int21 4C code=%u", code);
      Exit(code);
    }

    default:
      if (tracing()) Trace("int21 %02X unsupported", function);
      Fail(r, kDosInvalidFunction);
      return;
  }
}

}  // namespace machine
