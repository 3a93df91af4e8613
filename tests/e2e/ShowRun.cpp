// Starting the built program as a child, and reading back what its recording left.
#include "tests/e2e/ShowRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace e2e {

TempDir::TempDir() {
  std::random_device random;
  const fs::path base = fs::temp_directory_path();
  do {
    path_ = base / ("quorvint-e2e-" + std::to_string(getpid()) + "-" + std::to_string(random()));
  } while (!fs::create_directory(path_));
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

namespace {

// The value of "key=" in a trace line; hexadecimal for the mode and the hashes.
uint64_t Field(const std::string& line, const char* key, int base) {
  const std::string tag = std::string(" ") + key + "=";
  const size_t at = (" " + line).find(tag);
  if (at == std::string::npos) throw std::runtime_error("no " + std::string(key) + " in " + line);
  return std::stoull(line.substr(at + tag.size() - 1), nullptr, base);
}

}  // namespace

Trace ReadTrace(const fs::path& path) {
  Trace trace;
  std::istringstream in(ReadText(path));
  for (std::string line; std::getline(in, line);) {
    TraceLine t;
    t.frame = Field(line, "frame", 10);
    t.time_us = Field(line, "time_us", 10);
    t.mode = static_cast<uint8_t>(Field(line, "mode", 16));
    t.order = static_cast<uint8_t>(Field(line, "order", 10));
    t.row = static_cast<uint8_t>(Field(line, "row", 10));
    t.border = static_cast<uint8_t>(Field(line, "border", 10));
    t.key_hit = static_cast<uint8_t>(Field(line, "keyhit", 10));
    t.screen_hash = Field(line, "screen", 16);
    t.palette_hash = Field(line, "palette", 16);
    trace.push_back(t);
  }
  return trace;
}

fs::path BuiltDataDir() { return QUORVINT_DATA_DIR; }

Show::Show(const std::vector<std::string>& arguments, const fs::path& record_dir,
           const fs::path& data_dir)
    : record_dir_(record_dir),
      out_path_(record_dir / "stdout.txt"),
      err_path_(record_dir / "stderr.txt") {
  const fs::path program = fs::path(QUORVINT_BIN_DIR) / "quorvint";
  if (!fs::exists(program)) {
    throw std::runtime_error(program.string() + " is not built: build the target quorvint too");
  }
  fs::create_directories(record_dir);
  std::vector<std::string> argv_text = {program.string(),  "--headless", "--data-dir",
                                        data_dir.string(), "--record",   record_dir.string(),
                                        "--record-to",     "0"};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  // The host's sound card setting and data folder would steer the program: leave them out.
  std::vector<std::string> env_text;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (text.rfind("ULTRASND=", 0) == 0 || text.rfind("QUORVINT_DATA=", 0) == 0) continue;
    env_text.push_back(text);
  }
  std::vector<char*> argv, envp;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) _exit(126);
    dup2(out, 1);
    dup2(err, 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
}

Show::~Show() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

ShowOutcome Show::Finish() {
  ShowOutcome outcome;
  int status = 0;
  if (waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) {
    outcome.exit_code = WEXITSTATUS(status);
  }
  pid_ = -1;
  outcome.out = ReadText(out_path_);
  outcome.err = ReadText(err_path_);
  outcome.trace = ReadTrace(record_dir_ / "trace.txt");
  outcome.console = ReadText(record_dir_ / "console.txt");
  outcome.record_dir = record_dir_;
  outcome.has_audio = fs::exists(record_dir_ / "audio.wav");
  return outcome;
}

ShowOutcome RunShow(const std::vector<std::string>& arguments, const fs::path& record_dir,
                    const fs::path& data_dir) {
  Show show(arguments, record_dir, data_dir);
  return show.Finish();
}

}  // namespace e2e
