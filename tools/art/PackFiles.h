// The folder form of quorvint.dat that quorvint-unpack writes and quorvint-pack reads: one file
// per entry, named after it. The eight image records are indexed PNGs whose palettes hold the
// exact 6-bit colours ((c << 2) | (c >> 4)); the word-map table is a 320 x 400 greyscale PNG
// (its 128000 bytes row by row) and the tunnel planes two 320 x 200 greyscale PNGs,
// TunnelPlanes-U.png and TunnelPlanes-V.png. Pack also takes the tables as raw .bin files of
// the same bytes, and true-colour PNGs for the images, which it reduces to 256 colours.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tools/art/ResourceEntries.h"

namespace art {

// A 6-bit palette component as the 8-bit one a PNG holds, and back with rounding.
constexpr uint8_t WidenComponent(uint8_t c) {
  return static_cast<uint8_t>(((c & 0x3F) << 2) | ((c & 0x3F) >> 4));
}
constexpr uint8_t NarrowComponent(uint8_t c) { return static_cast<uint8_t>((c * 63 + 127) / 255); }

// The files (without folder) that hold `entry`, by stem: one, or two for the tunnel planes.
std::vector<std::string> EntryFileStems(const Entry& entry);

// Writes every entry of `file` (at least kResourceFileBytes; the rest is ignored) into `dir`,
// which is created if missing. Headers that differ from the correct ones are reported in
// `warnings` (the presentation never reads them), one line each, and palette components above 63
// in one line with their count. A folder or pipe in the place of an entry file is refused.
bool UnpackResourceFile(std::span<const uint8_t> file, const std::filesystem::path& dir,
                        std::vector<std::string>& warnings, std::string& error);

// Builds a whole file image from the entry files in `dir`, with correct headers. Every entry file
// must be a regular file (links followed); a folder, pipe or link loop in its place is refused.
bool PackFolder(const std::filesystem::path& dir, std::vector<uint8_t>& file, std::string& error);

// Whole-file helpers with one-line errors naming the path. A read takes a regular file (links
// followed) of at most `max_bytes`: a folder, a pipe or a device is refused before anything is
// read (nothing waits on a pipe), and so is a larger file (nothing reads it whole). A write goes
// to PATH.tmp, renamed when whole, so a failed write leaves no half-written file.
bool ReadWholeFile(const std::filesystem::path& path, size_t max_bytes, std::vector<uint8_t>& bytes,
                   std::string& error);
bool WriteWholeFile(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                    std::string& error);
// Whether `path` is a regular file, links followed; false with "PATH: is a folder, not a file"
// (a named pipe, a link that leads nowhere or cannot be followed, ...).
bool CheckRegularFile(const std::filesystem::path& path, std::string& error);

// The command line of pack and unpack: two paths, or --help. Gives -1 when the two paths are there
// (argv[1], argv[2]); otherwise prints `usage` (to standard output for --help) and gives the exit
// code: 0 for --help (1 when it cannot be written), 2 for anything else.
int CheckTwoPathArguments(int argc, char** argv, const std::string& usage);

}  // namespace art
