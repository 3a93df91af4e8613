// Test buffers that border an inaccessible page, so that a kernel reading one byte past the end
// (or before the start) of its input faults at once instead of passing by luck.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>

enum class GuardSide { kAfter, kBefore };

class GuardedBytes {
 public:
  explicit GuardedBytes(size_t size, GuardSide side = GuardSide::kAfter) : size_(size) {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t data_pages = (size + page_ - 1) / page_;
    mapped_bytes_ = (data_pages + 2) * page_;
    void* base =
        mmap(nullptr, mapped_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) std::abort();
    base_ = static_cast<uint8_t*>(base);
    mprotect(base_, page_, PROT_NONE);
    mprotect(base_ + (data_pages + 1) * page_, page_, PROT_NONE);
    data_ = side == GuardSide::kBefore ? base_ + page_ : base_ + (data_pages + 1) * page_ - size;
  }
  ~GuardedBytes() { munmap(base_, mapped_bytes_); }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  uint8_t* data() { return data_; }
  size_t size() const { return size_; }
  uint8_t& operator[](size_t i) { return data_[i]; }

  void FillRandom(uint32_t seed) {
    std::mt19937 random(seed);
    for (size_t i = 0; i < size_; ++i) data_[i] = static_cast<uint8_t>(random());
  }

 private:
  size_t size_ = 0;
  size_t page_ = 0;
  size_t mapped_bytes_ = 0;
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
};
