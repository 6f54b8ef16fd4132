/*
 * Checks that a KeyedList finds entries by key while it keeps them in the order they were added.
 * One test follows a handful of keys through Add, Set and Remove; the other removes two thirds of
 * 5000 entries, adds more, and then compares iteration, lookup and positions. The key is part of
 * the item and is read through ItemKey.
 */
#include "update/keyed_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessera {
namespace {

struct Item {
  std::string key;
  int value = 0;
  bool operator==(const Item&) const = default;
};
struct ItemKey {
  // A view into the item's own text, valid only while that item lives and its key is unchanged.
  std::string_view operator()(const Item& i) const { return i.key; }
};
using List = KeyedList<Item, ItemKey>;

std::vector<std::string> Keys(const List& list) {
  std::vector<std::string> keys;
  for (const Item& i : list) keys.push_back(i.key);
  return keys;
}

TEST(KeyedList, KeepsInsertionOrderThroughReplaceAndRemove) {
  List list;
  EXPECT_TRUE(list.Add({"c", 1}));
  EXPECT_TRUE(list.Add({"a", 2}));
  EXPECT_TRUE(list.Add({"b", 3}));
  EXPECT_FALSE(list.Add({"a", 99}));  // present: unchanged
  EXPECT_EQ(list.Find("a")->value, 2);

  list.Set({"a", 20});  // replaced in place
  list.Set({"d", 4});   // appended
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"c", "a", "b", "d"}));
  EXPECT_EQ(list.Find("a")->value, 20);

  EXPECT_TRUE(list.Remove("a"));
  EXPECT_FALSE(list.Remove("a"));
  EXPECT_EQ(list.Find("a"), nullptr);
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"c", "b", "d"}));
  list.Set({"a", 5});  // a removed key comes back at the end
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"c", "b", "d", "a"}));
  EXPECT_EQ(list.size(), 4u);
}

TEST(KeyedList, StaysConsistentThroughManyRemovalsAndGrowth) {
  List list;
  for (int i = 0; i < 5000; ++i) list.Add({"k" + std::to_string(i), i});
  for (int i = 0; i < 5000; ++i) {
    // Keeps the multiples of 3: 0, 3 and so on up to 4998, which is 1667 entries.
    if (i % 3 != 0) {
      ASSERT_TRUE(list.Remove("k" + std::to_string(i)));
    }
  }
  for (int i = 5000; i < 6000; ++i) list.Add({"k" + std::to_string(i), i});
  ASSERT_EQ(list.size(), 1667u + 1000u);
  int previous = -1;
  for (const Item& item : list) {  // order of the survivors is the order they came in
    EXPECT_GT(item.value, previous);
    previous = item.value;
  }
  for (int i = 0; i < 6000; ++i) {
    const Item* found = list.Find("k" + std::to_string(i));
    bool kept = i >= 5000 || i % 3 == 0;
    ASSERT_EQ(found != nullptr, kept) << i;
    if (found) {
      EXPECT_EQ(found->value, i);
      // After the removals the position must lead back to the same entry, not only the lookup.
      EXPECT_EQ(list.AtPosition(list.PositionOf(found->key)).value, i);
    }
  }
  List copy = list;
  EXPECT_EQ(copy, list);
  // Changes a value under an existing key, so equality must compare whole items.
  copy.Set({"k0", -1});
  EXPECT_FALSE(copy == list);
}

}  // namespace
}  // namespace tessera
