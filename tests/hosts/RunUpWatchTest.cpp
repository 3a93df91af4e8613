// When a run-up is over: at the first refresh of the scene, time or song position asked for; a
// point never reached gives up 10 s into the last scene, or, when the last scene never comes
// either (a song that loops early), once the run-up has run longer than the whole show.
#include <gtest/gtest.h>

#include <optional>

#include "hosts/common/RunUpWatch.h"

namespace {

using hosts::RunUpWatch;
using hosts::When;
using machine::TimeNs;

constexpr TimeNs kSecond = 1'000'000'000ull;

When Target(const char* text) {
  When when;
  EXPECT_TRUE(hosts::ParseWhen(text, when)) << text;
  return when;
}

// Runs the watch over refreshes 50 ms apart, in `scene` (the finale from `finale_at`, if any)
// with the song at order `order`; gives the time it ended, or none within 20 minutes.
std::optional<TimeNs> EndOf(RunUpWatch& watch, int order, std::optional<TimeNs> finale_at) {
  for (TimeNs t = 0; t < 1200 * kSecond; t += kSecond / 20) {
    const volatile uint8_t scene = finale_at && t >= *finale_at ? hosts::kSceneCount : 2;
    const volatile uint8_t song[2] = {uint8_t(order), 0};
    if (watch.Reached(t, song, &scene)) return t;
  }
  return std::nullopt;
}

TEST(RunUpWatch, EndsWhereAskedOrGivesUpInBoundedTime) {
  const struct {
    const char* name;
    const char* target;
    int order;
    std::optional<TimeNs> finale_at;
    TimeNs ends_at;
    bool gave_up;
  } cases[] = {
      {"a time", "61.5", 0, std::nullopt, 61'500'000'000ull, false},
      {"a song position", "order:3:0", 3, std::nullopt, 0, false},
      {"a scene", "scene:2", 0, std::nullopt, 0, false},
      {"a point after the end", "order:200:0", 0, 250 * kSecond, 260 * kSecond, true},
      // One order, looping: neither the point nor the last scene ever comes.
      {"a song that never gets there", "order:200:0", 0, std::nullopt, hosts::kRunUpLimitNs, true},
      {"a time it never reaches", "5000", 0, std::nullopt, hosts::kRunUpLimitNs, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunUpWatch watch(Target(c.target));
    const std::optional<TimeNs> end = EndOf(watch, c.order, c.finale_at);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(*end, c.ends_at);
    EXPECT_EQ(watch.GaveUp(), c.gave_up);
    EXPECT_TRUE(watch.Reached(*end + kSecond, nullptr, nullptr));  // once over, over
  }
  // The limit is longer than the whole show with its finale's give-up.
  EXPECT_GT(hosts::kRunUpLimitNs, (263 + 20) * kSecond);
}

}  // namespace
