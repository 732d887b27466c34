#include "discovery/followed_services.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vlz::discovery {
namespace {

using Found = FollowedServices::Found;

std::vector<std::string> take_all(FollowedServices& followed) {
  std::vector<std::string> names;
  while (auto name = followed.next_to_resolve()) names.push_back(*name);
  return names;
}

TEST(FollowedServices, ResolvesAFewAtOnceTheOneFoundLastFirst) {
  FollowedServices followed(10, 2);
  for (const char* name : {"a", "b", "c", "d"}) EXPECT_EQ(followed.found(name), Found::Followed);
  EXPECT_EQ(followed.found("b"), Found::Known);
  EXPECT_EQ(take_all(followed), (std::vector<std::string>{"d", "c"}));
  followed.resolution_ended("c");
  followed.found("e");  // a device announced during the burst
  EXPECT_EQ(take_all(followed), (std::vector<std::string>{"e"}));
  followed.resolution_ended("d");
  followed.resolution_ended("d");  // ended twice counts once
  EXPECT_EQ(take_all(followed), (std::vector<std::string>{"b"}));
  EXPECT_EQ(followed.resolving(), 2u);
  EXPECT_EQ(followed.followed(), 5u);
}

TEST(FollowedServices, ARemovedServiceFreesItsPlaceAndIsResolvedAnewWhenFoundAgain) {
  FollowedServices followed(10, 1);
  followed.found("a");
  followed.found("b");
  followed.found("c");
  EXPECT_EQ(followed.next_to_resolve(), "c");
  EXPECT_TRUE(followed.removed("b"));  // waiting: it never comes up
  EXPECT_TRUE(followed.removed("c"));  // resolving: its place is free
  EXPECT_FALSE(followed.removed("c"));
  EXPECT_EQ(followed.resolving(), 0u);
  EXPECT_EQ(followed.found("c"), Found::Followed);
  EXPECT_EQ(followed.next_to_resolve(), "c");
  followed.resolution_ended("c");
  EXPECT_EQ(followed.next_to_resolve(), "a");
  followed.resolution_ended("a");
  EXPECT_EQ(followed.next_to_resolve(), std::nullopt);
  EXPECT_TRUE(followed.removed("a"));  // resolved: removed like any other
  EXPECT_EQ(followed.followed(), 1u);
}

TEST(FollowedServices, BeyondTheBoundServicesAreRefusedAndTheFirstRefusalIsToBeSaid) {
  FollowedServices followed(3, 8);
  for (const char* name : {"a", "b", "c"}) EXPECT_EQ(followed.found(name), Found::Followed);
  EXPECT_EQ(followed.found("d"), Found::FirstRefused);
  EXPECT_EQ(followed.found("e"), Found::Refused);
  EXPECT_EQ(followed.found("a"), Found::Known);
  EXPECT_FALSE(followed.removed("d"));  // never followed
  EXPECT_TRUE(followed.removed("b"));
  EXPECT_EQ(followed.found("e"), Found::Followed);
  EXPECT_EQ(followed.found("f"), Found::Refused);
  EXPECT_EQ(take_all(followed), (std::vector<std::string>{"e", "c", "a"}));
}

}  // namespace
}  // namespace vlz::discovery
