// Memory blocks: bump allocation from the free conventional memory, then from extended memory.
// Blocks are never given back; a block that ends exactly at a pool's top still fits.
#include <cstdint>

#include "platform/Services.h"

Pool LowPool = {0, 0};
Pool HighPool = {0, 0};

static bool TakeFromPool(Pool& pool, uint32_t size, uint32_t& address) {
  // Compared in 64 bits so that a huge size cannot wrap round to a false fit.
  if (static_cast<uint64_t>(pool.next) + size > pool.top) return false;
  address = pool.next;
  pool.next += size;
  return true;
}

uint32_t AllocateBlock(uint32_t size, bool& failed) {
  failed = false;
  uint32_t address = 0;
  if (TakeFromPool(LowPool, size, address)) return address;
  if (TakeFromPool(HighPool, size, address)) return address;
  failed = true;
  return 0;
}
