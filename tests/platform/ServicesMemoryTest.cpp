// AllocateBlock on the stand-in PC: blocks follow each other from the conventional pool, then from
// the extended one; a block that ends exactly at a pool's top fits; a failure changes nothing.
#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/ServicesFixture.h"

namespace {

using testsupport::MachineRun;

struct Allocation {
  uint32_t size;
  bool failed;
  uint32_t address;  // when not failed
};

// The pools' state after each allocation.
struct Pools {
  uint32_t low_next, high_next;
};

const std::vector<Allocation> kAllocations = {
    {0x8000, false, 0x30000},
    {0x7FFF, false, 0x38000},
    {1, false, 0x3FFFF},    // ends exactly at the conventional pool's top
    {1, false, 0x110000},   // the conventional pool is full: extended memory
    {0x20000, true, 0},     // one byte too many for what is left there
    {0xFFFFFFFF, true, 0},  // too big for any pool, however the sum wraps
    {0xFFFFFFFF - 0x110000, true, 0},
    {0x1FFFF, false, 0x110001},  // fills the extended pool exactly
    {1, true, 0},
    {0, false, 0x40000},  // an empty block fits anywhere, at the first pool's top
};

std::vector<Allocation> g_got;
std::vector<Pools> g_pools;

TEST(ServicesMemory, BumpsThroughTheConventionalPoolThenTheExtendedOne) {
  MachineRun run;
  run.config.low_pool_bytes = 0x10000;
  run.config.high_pool_bytes = 0x20000;
  ASSERT_EQ(run.Run(servicestest::LoadServices,
                    [] {
                      g_pools.push_back({LowPool.next, HighPool.next});
                      for (const Allocation& a : kAllocations) {
                        Allocation got{a.size, false, 0};
                        got.address = AllocateBlock(a.size, got.failed);
                        g_got.push_back(got);
                        g_pools.push_back({LowPool.next, HighPool.next});
                      }
                      ExitProgram(0);
                    }),
            0);
  ASSERT_EQ(g_got.size(), kAllocations.size());
  EXPECT_EQ(g_pools[0].low_next, 0x30000u) << "the pools come from the extender";
  EXPECT_EQ(g_pools[0].high_next, 0x110000u);
  for (size_t i = 0; i < kAllocations.size(); ++i) {
    SCOPED_TRACE("allocation " + std::to_string(i));
    EXPECT_EQ(g_got[i].failed, kAllocations[i].failed);
    if (kAllocations[i].failed) {
      EXPECT_EQ(g_pools[i + 1].low_next, g_pools[i].low_next);
      EXPECT_EQ(g_pools[i + 1].high_next, g_pools[i].high_next);
    } else {
      EXPECT_EQ(g_got[i].address, kAllocations[i].address);
    }
  }
  EXPECT_EQ(LowPool.top, 0x40000u);
  EXPECT_EQ(HighPool.top, 0x130000u);
}

}  // namespace
