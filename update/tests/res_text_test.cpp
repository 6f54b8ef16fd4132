/*
 * Checks that ResText can stand in for std::string: comparing, copying, moving, joining and living
 * in a vector.
 */
#include "update/res_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessera {
namespace {

TEST(ResText, BehavesLikeAStringValueInlineAndOnTheHeap) {
  const std::string shortText = "ui/main";
  const std::string longText(200, 'x');
  // Covers a short text, one of 200 characters, one of exactly INLINE_CAPACITY, where an
  // off-by-one would show, and the empty text.
  for (const std::string& text : {shortText, longText, std::string(ResText::INLINE_CAPACITY, 'y'), std::string()}) {
    ResText a = text;
    EXPECT_EQ(a, text);
    EXPECT_EQ(a.size(), text.size());
    ResText copy = a;
    ResText moved = std::move(a);
    EXPECT_EQ(copy, text);
    EXPECT_EQ(moved, text);
    EXPECT_TRUE(a.empty());  // NOLINT: a moved-from text is empty
    a = moved;
    // Source and destination overlap here, so the assignment must not overwrite or free characters
    // before reading them. The empty text uses offset 0 because substr(1) on it would throw.
    moved = std::string_view(moved).substr(text.empty() ? 0 : 1);  // assigning a view of itself
    EXPECT_EQ(moved, std::string_view(text).substr(text.empty() ? 0 : 1));
    copy = copy;
    EXPECT_EQ(copy, text);
    EXPECT_EQ("<" + a + ">", "<" + text + ">");
  }
  std::vector<ResText> list = {"b", "a", ResText(std::string(100, 'z'))};
  list.insert(list.begin(), "c");  // moves every element
  EXPECT_EQ(list[3], std::string(100, 'z'));
  EXPECT_LT(list[2], std::string_view("b"));
  EXPECT_EQ(std::string(list[0]), "c");
}

}  // namespace
}  // namespace tessera
