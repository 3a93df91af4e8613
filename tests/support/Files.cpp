// Temporary folders and whole-file reads and writes (Files.h).
#include "tests/support/Files.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace testsupport {

// Gives tests folders of their own and whole-file access. The constructor tries up to 1000 names
// made of process id, random number and a counter shared by all objects; the destructor removes
// the folder with its contents.
TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 1000 && path_.empty(); ++attempt) {
    const std::filesystem::path candidate =
        base / ("quorvint-test-" + std::to_string(getpid()) + "-" + std::to_string(random()) + "-" +
                std::to_string(counter++));
    std::error_code error;
    // create_directory returns false for a folder that already exists, so one made by somebody
    // else is not taken over and later deleted.
    if (std::filesystem::create_directory(candidate, error)) path_ = candidate;
  }
  if (path_.empty()) throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code error;
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::filesystem::remove_all(path_, error);
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string ReadText(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open ends here too, since the write then leaves the stream in its failed state.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace testsupport
