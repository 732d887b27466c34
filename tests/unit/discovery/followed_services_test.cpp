/*
 * Tests FollowedServices, which keeps a bounded set of announced service names and hands them out
 * for resolution a few at a time, the one found last first. found adds a name or reports it Known
 * or Refused. next_to_resolve takes a waiting name while fewer than the concurrency limit are
 * resolving, resolution_ended frees that place, and removed drops a name in any state. At the
 * bound, a newly found name displaces the oldest waiting one, resolving or resolved names are
 * never displaced, and the first time the bound is met is reported on one finding only.
 */
#include "discovery/followed_services.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vlz::discovery {
namespace {

using Found = FollowedServices::Found;

// Calls next_to_resolve until it yields nothing, which happens once no name waits or the
// concurrency limit is reached; the names keep the order they were given out.
std::vector<std::string> take_all(FollowedServices& followed) {
  std::vector<std::string> names;
  while (auto name = followed.next_to_resolve()) names.push_back(*name);
  return names;
}

TEST(FollowedServices, ResolvesAFewAtOnceTheOneFoundLastFirst) {
  FollowedServices followed(10, 2);
  for (const char* name : {"a", "b", "c", "d"}) EXPECT_EQ(followed.found(name).outcome, Found::Followed);
  EXPECT_EQ(followed.found("b").outcome, Found::Known);
  // Bound 10, two at once: of a, b, c, d the newest two, d then c, are taken, while a and b keep
  // waiting.
  EXPECT_EQ(take_all(followed), (std::vector<std::string>{"d", "c"}));
  followed.resolution_ended("c");
  followed.found("e");  // a device announced during the burst
  // Ending c frees one of the two places, so only e, the newest waiting name, is taken.
  EXPECT_EQ(take_all(followed), (std::vector<std::string>{"e"}));
  followed.resolution_ended("d");
  followed.resolution_ended("d");  // ended twice counts once
  // The second end of d frees nothing more, so with e still resolving only one place is free: b is
  // taken and a keeps waiting. Resolved names stay followed, which makes five.
  EXPECT_EQ(take_all(followed), (std::vector<std::string>{"b"}));
  EXPECT_EQ(followed.resolving(), 2u);
  EXPECT_EQ(followed.followed(), 5u);
}

TEST(FollowedServices, ARemovedServiceFreesItsPlaceAndIsResolvedAnewWhenFoundAgain) {
  FollowedServices followed(10, 1);
  followed.found("a");
  followed.found("b");
  followed.found("c");
  // With one place, c is resolving while a and b wait.
  EXPECT_EQ(followed.next_to_resolve(), "c");
  EXPECT_TRUE(followed.removed("b"));  // waiting: it never comes up
  EXPECT_TRUE(followed.removed("c"));  // resolving: its place is free
  EXPECT_FALSE(followed.removed("c"));
  EXPECT_EQ(followed.resolving(), 0u);
  // A removed name counts as new again: found reports Followed, and it is taken before the older
  // a.
  EXPECT_EQ(followed.found("c").outcome, Found::Followed);
  EXPECT_EQ(followed.next_to_resolve(), "c");
  followed.resolution_ended("c");
  EXPECT_EQ(followed.next_to_resolve(), "a");
  followed.resolution_ended("a");
  EXPECT_EQ(followed.next_to_resolve(), std::nullopt);
  EXPECT_TRUE(followed.removed("a"));  // resolved: removed like any other
  // Of the names, only c, which was resolved, remains.
  EXPECT_EQ(followed.followed(), 1u);
}

// Three followed, found in the order a, b, c; `taken` of them then resolving (the newest first)
// and `ended` of those resolved. One more, d, is found.
struct AtTheBound {
  const char* name;
  int taken;
  int ended;
  FollowedServices::Finding finding;
  const char* forgotten;  // nullptr: none
};

// Makes gtest print only the case name when it shows a failing parameter.
void PrintTo(const AtTheBound& c, std::ostream* os) { *os << c.name; }

class FollowedServicesAtTheBound : public testing::TestWithParam<AtTheBound> {};

TEST_P(FollowedServicesAtTheBound, TheOldestWaitingIsForgottenForANewOneAndNoneOtherEver) {
  const auto& c = GetParam();
  FollowedServices followed(3, 3);
  for (const char* name : {"a", "b", "c"}) followed.found(name);
  std::vector<std::string> taken;
  // next_to_resolve hands out c, b, a in that order, so `taken` holds the newest first, and the
  // first `ended` of them become the resolved ones.
  for (int i = 0; i < c.taken; ++i) taken.push_back(*followed.next_to_resolve());
  for (int i = 0; i < c.ended; ++i) followed.resolution_ended(taken[i]);

  // In none_waiting, b and a are resolving and c is resolved, so nothing may be displaced and d is
  // Refused; in every other case a is the oldest waiting name and gives way to d.
  EXPECT_EQ(followed.found("d"), c.finding);
  EXPECT_EQ(followed.followed(), 3u);
  const bool took_d = c.finding.outcome == Found::Followed;
  EXPECT_EQ(followed.next_to_resolve(), took_d ? std::optional<std::string>("d") : std::nullopt);
  for (const char* name : {"a", "b", "c", "d"}) {
    const bool forgotten = c.forgotten != nullptr && std::string_view(c.forgotten) == name;
    const bool still_followed = std::string_view(name) == "d" ? took_d : !forgotten;
    // removed returns whether the name was still followed, so it serves as the membership check,
    // and removing every name leaves nothing resolving.
    EXPECT_EQ(followed.removed(name), still_followed) << name;
  }
  EXPECT_EQ(followed.resolving(), 0u);
}

// The lambda names each instantiated test after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, FollowedServicesAtTheBound,
    testing::Values(AtTheBound{"all_waiting", 0, 0, {Found::Followed, true}, "a"},
                    AtTheBound{"one_resolving", 1, 0, {Found::Followed, true}, "a"},
                    AtTheBound{"one_resolved_one_resolving", 2, 1, {Found::Followed, true}, "a"},
                    AtTheBound{"none_waiting", 3, 1, {Found::Refused, true}, nullptr}),
    [](const testing::TestParamInfo<AtTheBound>& p) { return std::string(p.param.name); });

TEST(FollowedServices, ADeviceFoundAfterAFloodIsResolvedNextAndTheBoundIsSaidOnce) {
  FollowedServices followed(8, 2);
  int said = 0;
  // Each find past the eighth displaces the oldest waiting flood name, so the count never exceeds
  // 8 and every find is Followed.
  for (int i = 0; i < 1000; ++i) {
    const auto finding = followed.found("flood-" + std::to_string(i));
    EXPECT_EQ(finding.outcome, Found::Followed);
    said += finding.first_at_bound;
    EXPECT_LE(followed.followed(), 8u);
  }
  EXPECT_EQ(followed.found("flood-999").outcome, Found::Known);
  EXPECT_FALSE(followed.removed("flood-0"));  // forgotten: its withdrawal is nothing to do
  // device displaces the oldest waiting flood name; the bound was already reported, so
  // first_at_bound is false.
  EXPECT_EQ(followed.found("device"), (FollowedServices::Finding{Found::Followed, false}));
  EXPECT_EQ(followed.next_to_resolve(), "device");
  // Newest first: device, then flood-999, the newest flood name still followed.
  EXPECT_EQ(followed.next_to_resolve(), "flood-999");
  for (int i = 0; i < 10; ++i) said += followed.found("more-" + std::to_string(i)).first_at_bound;
  // Across all 1010 finds, the bound was reported once, on the ninth.
  EXPECT_EQ(said, 1);
  EXPECT_TRUE(followed.removed("device"));  // resolving: never forgotten
  EXPECT_TRUE(followed.removed("flood-999"));
  // Eight followed, less the two removed.
  EXPECT_EQ(followed.followed(), 6u);
}

}  // namespace
}  // namespace vlz::discovery
