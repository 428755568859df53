/*
 * Checks how a table of numbered listeners matches a source window and event, looks up an exact
 * pair of target and event, and removes by number. Each test builds its own table, so no numbers
 * carry over.
 */
#include "shell/bridge/listener_table.hpp"

#include <gtest/gtest.h>

namespace shell::bridge {
namespace {

TEST(ListenerTable, RoutesByTargetOrNone) {
  ListenerTable table;
  table.add(std::string("main"), "bridge://resize", 1);
  table.add(std::nullopt, "bridge://focus", 2);

  EXPECT_TRUE(table.receives("main", "bridge://resize"));
  EXPECT_FALSE(table.receives("loader", "bridge://resize"));  // targeted at another window
  EXPECT_TRUE(table.receives("loader", "bridge://focus"));    // untargeted: every source
  EXPECT_TRUE(table.receives("main", "bridge://focus"));
  EXPECT_FALSE(table.receives("main", "bridge://move"));
}

TEST(ListenerTable, OnlyAnExactKeyCountsForHas) {
  ListenerTable table;
  table.add(std::nullopt, "bridge://close-requested", 7);
  // The target is part of the key, so the untargeted entry does not answer for loader here,
  // although receives() would match it for every source.
  EXPECT_FALSE(table.has(std::string("loader"), "bridge://close-requested"));
  table.add(std::string("main"), "bridge://close-requested", 8);
  EXPECT_FALSE(table.has(std::string("loader"), "bridge://close-requested"));
  table.add(std::string("loader"), "bridge://close-requested", 9);
  EXPECT_TRUE(table.has(std::string("loader"), "bridge://close-requested"));
}

TEST(ListenerTable, RemoveTakesTheNumberFromTheFirstKeyHoldingIt) {
  ListenerTable table;
  // Number 5 is held under two keys. remove(5) must empty it out of loader's "a" alone, which
  // remove(6) then proves: with both numbers gone, that key no longer exists.
  table.add(std::string("loader"), "a", 5);
  table.add(std::string("loader"), "a", 6);
  table.add(std::nullopt, "b", 5);

  EXPECT_TRUE(table.remove(5));
  EXPECT_TRUE(table.has(std::string("loader"), "a"));  // 6 still there
  EXPECT_TRUE(table.has(std::nullopt, "b"));           // only the first key lost 5

  EXPECT_TRUE(table.remove(6));
  EXPECT_FALSE(table.has(std::string("loader"), "a"));  // emptied key is dropped
  EXPECT_FALSE(table.remove(42));                       // unknown number: nothing changes
  EXPECT_TRUE(table.has(std::nullopt, "b"));
}

}  // namespace
}  // namespace shell::bridge
