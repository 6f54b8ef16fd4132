/*
 * Covers the small helpers that other code leans on: text formatting and parsing, collection
 * lookups, guarded calls and scene object handling. The string tests are tables of input and
 * expected output, where the edge rows carry the rules. The collection test reuses one list
 * throughout, so each step depends on what the steps before it left behind. Only the scene object
 * test needs an engine, since it runs a frame before checking what was removed.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "engine/engine.h"
#include "io/collection_extension.h"
#include "io/data_container.h"
#include "io/game_util.h"
#include "io/scene_object_extension.h"
#include "io/string_helper.h"
#include "io/tests/io_test_support.h"

namespace tessera {
namespace {

TEST(StringHelperTest, FormatBytes) {
  struct Case {
    double bytes;
    const char* text;
  };
  // The unit changes at exactly 1024, and at most two decimals are shown without trailing zeros:
  // 1536 / 1024 gives "1.5 KB". GB is the largest unit, so 2048 GB does not move up to another.
  const Case cases[] = {{0, "0 B"},          {1023, "1023 B"},          {1024, "1 KB"},
                        {1536, "1.5 KB"},    {1024 * 1024 * 1.255, "1.25 MB"}, {double(1u << 30), "1 GB"},
                        {2048.0 * (1u << 30), "2048 GB"}};
  for (const auto& c : cases) EXPECT_EQ(StringHelper::FormatBytes(c.bytes), c.text) << c.bytes;
}

TEST(StringHelperTest, HostFromUrl) {
  struct Case {
    const char* url;
    const char* host;
  };
  const Case cases[] = {
      {"https://cdn.example.com:8080/res/a_1.zip", "cdn.example.com"},
      {"http://10.0.0.7/d?dn=x", "10.0.0.7"},
      {"http://localhost/x.y", "x.y"},  // the first dotted run, wherever it is
      {"ftp://cdn.example.com/a", ""},
      {"https://localhost/path", ""},
      {"cdn.example.com", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(StringHelper::GetHostFromUrl(c.url), c.host) << c.url;
}

TEST(StringHelperTest, ConvertToList) {
  // The converter returns the length of each part, so the empty part between the two commas shows
  // up as 0 and is not skipped.
  auto list = StringHelper::ConvertToList<int>("1,2,,3", ',', [](std::string_view s) { return int(s.size()); });
  EXPECT_EQ(*list, (std::vector<int>{1, 1, 0, 1}));
  // Empty text gives null, not an empty list, so callers have to test the pointer first.
  EXPECT_FALSE(StringHelper::ConvertToList<int>("", ',', [](std::string_view) { return 0; }));
}

TEST(CollectionExtensionTest, FindReplaceRemove) {
  using CE = CollectionExtension;
  std::vector<int> list{5, 6, 7, 8};
  int idx = 0;
  // 5 and 6 fail the test, so the first match is 7 and idx becomes 2.
  EXPECT_EQ(*CE::Find(list, [](int v) { return v > 6; }, idx), 7);
  EXPECT_EQ(idx, 2);
  EXPECT_EQ(CE::Find(list, [](int v) { return v > 100; }, idx), nullptr);
  // A failed search overwrites the earlier index with -1.
  EXPECT_EQ(idx, -1);
  std::vector<int> empty;
  CE::ReplaceOrAdd(empty, [](int v) { return v == 1; }, 1);
  EXPECT_EQ(empty, std::vector<int>{1});
  EXPECT_TRUE(CE::Remove(list, [](int v) { return v == 6; }));
  // The list is now 5, 7, 8 after the removal, which doubles to 10, 14, 16. Those three elements
  // also make index 3 the first one past the end below.
  EXPECT_EQ(CE::GetNewList(list, [](int v) { return v * 2; }), (std::vector<int>{10, 14, 16}));

  std::vector<std::shared_ptr<int>> pointers;
  CE::AddIfNotExist(pointers, std::shared_ptr<int>());  // null: not added
  auto one = std::make_shared<int>(1);
  CE::AddIfNotExist(pointers, one);
  CE::AddIfNotExist(pointers, one);
  EXPECT_EQ(pointers.size(), 1u);
  // Null was never stored, so there is nothing to remove and the answer is false.
  EXPECT_FALSE(CE::RemoveItem(pointers, std::shared_ptr<int>()));

  int value = 0;
  EXPECT_FALSE(CE::TryGetValue(&list, 3, value));
  EXPECT_TRUE(CE::TryGetValue(&list, 0, value));
  EXPECT_EQ(value, 5);
  // The two bad ranges differ: an index past the end returns false, a negative one throws.
  EXPECT_THROW(CE::TryGetValue(&list, -1, value), std::out_of_range);
  EXPECT_FALSE(CE::TryGetValue<int>(nullptr, 0, value));

  std::map<std::string, std::shared_ptr<int>> map;
  int made = 0;
  auto create = [&] {
    ++made;
    return std::make_shared<int>(9);
  };
  EXPECT_EQ(*CE::CreateIfNotExist<decltype(map)>(map, "k", create), 9);
  // The key exists by now, so the factory is not called again and made stays at 1.
  EXPECT_EQ(*CE::CreateIfNotExist<decltype(map)>(map, "k", create), 9);
  EXPECT_EQ(made, 1);
  // Replace returns the value it displaced, 9, not the new 3.
  EXPECT_EQ(*CE::Replace(map, std::string("k"), std::make_shared<int>(3)), 9);
}

TEST(GameUtilTest, SafeRunLogsAndHandsOnTheException) {
  testing::LogRecorder log;
  std::string seen;
  // The exception goes to both places: SafeRun logs it and also passes it to the callback.
  GameUtil::SafeRun([] { throw std::runtime_error("boom"); }, [&](const std::exception& e) { seen = e.what(); });
  EXPECT_EQ(seen, "boom");
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_NE(log.Errors()[0].find("boom"), std::string::npos);

  std::vector<int> walked;
  CollectionExtension::ForEach<int>({1, 2, 3}, [&](const int& v) {
    walked.push_back(v);
    // The throw comes after push_back, so 2 is recorded; reaching 3 shows that each element's call
    // is guarded separately.
    if (v == 2) throw std::runtime_error("two");
  });
  EXPECT_EQ(walked, (std::vector<int>{1, 2, 3}));  // the walk goes on
}

TEST(SceneObjectExtensionTest, MissingComponentsAndChildren) {
  engine::Engine engine;
  auto* root = engine::SceneObject::Create("root");
  engine::SceneObject::Create("a", root);
  engine::SceneObject::Create("b", root);
  auto* data = SceneObjectExtension::GetMissingComponent<DataContainer>(root);
  // The first call added the component; the second must find that one and not add another.
  EXPECT_EQ(SceneObjectExtension::GetMissingComponent<DataContainer>(root), data);
  // Refers to a child about to be removed. The reference must not keep it alive, and it has to
  // test false once the child is gone.
  data->sceneObjectValue = root->children().front().get();
  SceneObjectExtension::RemoveChildren(root);
  engine.Step(0.1f);
  EXPECT_TRUE(root->children().empty());
  EXPECT_FALSE(data->sceneObjectValue);
  // A null parent is accepted and does nothing.
  SceneObjectExtension::RemoveChildren(nullptr);
}

}  // namespace
}  // namespace tessera
