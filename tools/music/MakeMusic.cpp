// quorvint-make-music DIR: composes both modules and writes DIR/quorvint.s3m and DIR/dravok.s3m.
// Refuses (exit code 1, nothing written) if either module would not load as written.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/music/Songs.h"
#include "tools/s3m/S3mWriter.h"

namespace {

// Writes to a .part file beside the target and renames it, so a write that fails leaves whatever
// was at `path` as it was.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temporary = path + ".part";
  {
    // The inner scope closes the stream, and so flushes it, before the rename below moves the
    // file.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  struct Made {
    const char* name;
    s3m::Module module;
  };
  const Made made[] = {{"quorvint.s3m", music::MakeQuorvint()},
                       {"dravok.s3m", music::MakeDravok()}};
  // Both modules pass this loop before either is written, so the output is never half of a
  // rejected pair.
  for (const Made& m : made) {
    const std::string problem = s3m::Validate(m.module);
    if (!problem.empty()) {
      std::fprintf(stderr, "%s: %s\n", m.name, problem.c_str());
      return 1;
    }
  }
  // The directory must exist already, as opening a file does not create it. If the second write
  // fails, the first module stays in place.
  for (const Made& m : made) {
    const std::string path = dir + "/" + m.name;
    if (!WriteFile(path, s3m::Write(m.module))) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
