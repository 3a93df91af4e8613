// The registry of Leftovers.h: fixed arrays of slots, claimed with atomics, each holding a path
// under a sequence count (odd while it is written), so that the tidy-up, which may interrupt any
// of the registering threads, copies a path only when it stands still.
#include "hosts/posix/Leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

namespace hosts {
namespace {

constexpr size_t kPathBytes = 4096;
constexpr const char kPartial[] = ".partial";

struct PathSlot {
  std::atomic<bool> claimed{false};
  std::atomic<bool> active{false};
  std::atomic<uint32_t> sequence{0};
  bool wait_for_writer = false;
  char path[kPathBytes] = {};
};

PathSlot g_growing[8];
PathSlot g_temporary[4];
PathSlot g_scratch[1];
std::atomic<pid_t> g_children[4];
std::atomic<bool> g_going_down{false};
std::atomic<bool> g_tidied{false};

size_t Length(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

void Pause(long ns) {
  timespec pause = {0, ns};
  nanosleep(&pause, nullptr);
}

template <size_t N>
int Claim(PathSlot (&slots)[N], const std::filesystem::path& path, bool wait_for_writer) {
  const std::string& text = path.native();
  if (text.size() >= kPathBytes) return -1;
  for (size_t i = 0; i < N; ++i) {
    bool expected = false;
    if (!slots[i].claimed.compare_exchange_strong(expected, true)) continue;
    PathSlot& slot = slots[i];
    slot.sequence.fetch_add(1);
    slot.wait_for_writer = wait_for_writer;
    text.copy(slot.path, text.size());
    slot.path[text.size()] = '\0';
    slot.sequence.fetch_add(1);
    slot.active.store(true);
    return static_cast<int>(i);
  }
  return -1;
}

template <size_t N>
void Free(PathSlot (&slots)[N], int index) {
  if (index < 0 || static_cast<size_t>(index) >= N) return;
  slots[index].active.store(false);
  slots[index].sequence.fetch_add(2);
  slots[index].claimed.store(false);
}

// Copies an active slot's path into `out`; false when the slot is free or changed meanwhile.
bool Copy(const PathSlot& slot, char (&out)[kPathBytes], uint32_t& sequence, bool& wait) {
  if (!slot.active.load()) return false;
  sequence = slot.sequence.load();
  if (sequence & 1u) return false;
  size_t n = 0;
  while (n + 1 < kPathBytes && slot.path[n] != '\0') {
    out[n] = slot.path[n];
    ++n;
  }
  out[n] = '\0';
  wait = slot.wait_for_writer;
  std::atomic_thread_fence(std::memory_order_acquire);
  return slot.active.load() && slot.sequence.load() == sequence;
}

// Unlinks every entry of the folder (files only: ours holds nothing else), then the folder.
void RemoveFolder(const char* path) {
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    alignas(8) char buffer[4096];
    for (;;) {
      const long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
      if (got <= 0) break;
      for (long at = 0; at < got;) {
        struct Entry {
          uint64_t inode;
          int64_t offset;
          unsigned short length;
          unsigned char type;
          char name[1];
        };
        const Entry* entry = reinterpret_cast<const Entry*>(buffer + at);
        const char* name = entry->name;
        const bool dots =
            name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
        if (!dots) unlinkat(fd, name, 0);
        at += entry->length;
      }
    }
    close(fd);
  }
  rmdir(path);
}

}  // namespace

GrowingFileMark::GrowingFileMark(const std::filesystem::path& path)
    : slot_(Claim(g_growing, path, false)) {}

GrowingFileMark::~GrowingFileMark() { Release(); }

GrowingFileMark::GrowingFileMark(GrowingFileMark&& other) noexcept : slot_(other.slot_) {
  other.slot_ = -1;
}

GrowingFileMark& GrowingFileMark::operator=(GrowingFileMark&& other) noexcept {
  if (this != &other) {
    Release();
    slot_ = other.slot_;
    other.slot_ = -1;
  }
  return *this;
}

void GrowingFileMark::Release() {
  Free(g_growing, slot_);
  slot_ = -1;
}

TemporaryFileMark::TemporaryFileMark(const std::filesystem::path& path, bool wait_for_writer)
    : slot_(Claim(g_temporary, path, wait_for_writer)) {
  // Either the tidy-up sees this slot, or this sees the tidy-up begun and makes no file.
  if (g_going_down.load()) {
    Free(g_temporary, slot_);
    slot_ = -1;
  } else if (slot_ < 0) {
    slot_ = static_cast<int>(std::size(g_temporary));  // no slot free: unguarded, but made
  }
}

TemporaryFileMark::~TemporaryFileMark() { Free(g_temporary, slot_); }

void AddChildProcess(pid_t pid) {
  for (std::atomic<pid_t>& child : g_children) {
    pid_t expected = 0;
    if (child.compare_exchange_strong(expected, pid)) return;
  }
}

void RemoveChildProcess(pid_t pid) {
  for (std::atomic<pid_t>& child : g_children) {
    pid_t expected = pid;
    if (child.compare_exchange_strong(expected, 0)) return;
  }
}

void SetScratchFolder(const std::filesystem::path& path) {
  ClearScratchFolder();
  Claim(g_scratch, path, false);
}

void ClearScratchFolder() { Free(g_scratch, 0); }

bool GoingDown() { return g_going_down.load(); }

int TidyAfterSignal() {
  if (g_going_down.exchange(true)) {
    // Another thread tidies: let it finish before the process ends.
    for (int i = 0; i < 2000 && !g_tidied.load(); ++i) Pause(1'000'000);
    return 0;
  }
  char path[kPathBytes];
  uint32_t sequence = 0;
  bool wait = false;
  for (PathSlot& slot : g_temporary) {
    if (!Copy(slot, path, sequence, wait)) continue;
    // A writer finishing its file renames it whole; one that does not within a second is stuck.
    bool finished = false;
    for (int i = 0; wait && i < 1000 && !finished; ++i) {
      finished = !slot.active.load() || slot.sequence.load() != sequence;
      if (!finished) Pause(1'000'000);
    }
    if (!finished) unlink(path);
  }
  int set_aside = 0;
  for (PathSlot& slot : g_growing) {
    if (!Copy(slot, path, sequence, wait)) continue;
    const size_t n = Length(path);
    if (n + sizeof kPartial > kPathBytes) continue;
    char partial[kPathBytes];
    for (size_t i = 0; i < n; ++i) partial[i] = path[i];
    for (size_t i = 0; i < sizeof kPartial; ++i) partial[n + i] = kPartial[i];
    if (rename(path, partial) == 0) ++set_aside;
  }
  if (Copy(g_scratch[0], path, sequence, wait)) RemoveFolder(path);
  // Last: a thread blocked writing to a child wakes when it goes, and the process ends first.
  for (std::atomic<pid_t>& child : g_children) {
    const pid_t pid = child.load();
    if (pid > 0) kill(pid, SIGKILL);
  }
  g_tidied.store(true);
  return set_aside;
}

void RemoveDeadScratchFolders(const std::filesystem::path& base, const std::string& prefix) {
  std::error_code ec;
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(base, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
    struct stat status = {};
    if (pid <= 0 || *end != '-' || lstat(e.path().c_str(), &status) != 0 ||
        !S_ISDIR(status.st_mode) || status.st_uid != getuid()) {
      continue;
    }
    if (kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
      std::error_code ignored;
      std::filesystem::remove_all(e.path(), ignored);
    }
  }
}

}  // namespace hosts
