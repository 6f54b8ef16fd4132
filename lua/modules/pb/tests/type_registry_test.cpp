// The descriptor-set reader and type registry, fed real protoc output and
// descriptor sets built with libprotobuf's own descriptor classes.
#include "lua/modules/pb/type_registry.h"

#include <gtest/gtest.h>
#include <google/protobuf/descriptor.pb.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tessera::lua::pb {
namespace {

std::string TestDescriptorSet() {
  std::ifstream in(std::filesystem::path(PB_TEST_GENERATED_DIR) / "pb_test.desc", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Looks a field up by message and field name. The reference points into the registry, so it must
// not be used after that registry is gone or has reloaded the message.
const FieldInfo& Field(const TypeRegistry& registry, std::string_view message, std::string_view field) {
  const MessageType* type = registry.FindMessage(message);
  EXPECT_NE(type, nullptr) << message;
  const FieldInfo* f = type->FindByName(field);
  EXPECT_NE(f, nullptr) << field;
  return *f;
}

TEST(TypeRegistryTest, ReadsProtocOutput) {
  TypeRegistry registry;
  ASSERT_EQ(registry.Load(TestDescriptorSet()), std::nullopt);

  const FieldInfo& blob = Field(registry, "legacy.Legacy", "blob");
  // The descriptor holds a bytes default in escaped form, while the registry must give the raw
  // bytes: here five of them, including 0x01, 0xff and a quote.
  EXPECT_EQ(registry.Strings()[blob.defaultTextId], std::string("a\x01\xff\"z"));
  // Numeric defaults are held as doubles. The largest uint64, 2^64-1, has no exact double and
  // rounds to 2^64, the value expected here.
  EXPECT_EQ(Field(registry, "legacy.Legacy", "big").defaultNumber, 18446744073709551616.0);
  EXPECT_TRUE(std::isinf(Field(registry, "legacy.Legacy", "limit").defaultNumber));
  // An enum default ends up as a number: that of the declared name if there is one, otherwise that
  // of the enum's first listed value.
  EXPECT_EQ(Field(registry, "legacy.Legacy", "level").defaultEnum, 20);
  EXPECT_EQ(Field(registry, "legacy.Legacy", "plain_level").defaultEnum, 5);
  EXPECT_TRUE(Field(registry, "legacy.Legacy", "id").required);

  // Packing needs a repeated scalar field. An explicit option decides if present; without one,
  // proto3 fields are packed and proto2 fields are not.
  EXPECT_TRUE(Field(registry, "pbtest.Repeated", "ints").packed);
  EXPECT_FALSE(Field(registry, "pbtest.Repeated", "unpacked_ints").packed);
  EXPECT_FALSE(Field(registry, "pbtest.Repeated", "names").packed);
  EXPECT_FALSE(Field(registry, "legacy.Legacy", "unpacked").packed);
  EXPECT_TRUE(Field(registry, "legacy.Legacy", "packed").packed);

  // A singular proto3 scalar has no presence of its own, unless it is marked optional or sits in a
  // oneof. Proto2 fields always have it.
  EXPECT_FALSE(Field(registry, "pbtest.Scalars", "i32").explicitPresence);
  EXPECT_TRUE(Field(registry, "pbtest.Choice", "maybe").explicitPresence);
  // Protoc wraps a proto3 optional field in a oneof of its own. The registry doesn't record the
  // field as a member, so it is not handled as part of a choice.
  EXPECT_EQ(Field(registry, "pbtest.Choice", "maybe").oneofIndex, -1);
  EXPECT_TRUE(Field(registry, "legacy.Legacy", "zero").explicitPresence);

  // The leading dot, as descriptors write type names, is accepted and ignored by the lookup.
  const MessageType* choice = registry.FindMessage(".pbtest.Choice");
  ASSERT_NE(choice, nullptr);
  ASSERT_EQ(choice->oneofs.size(), 2u);  // `value` and the synthetic one of `maybe`
  std::vector<std::string> members;
  // The stored indices point into `fields`, which is sorted by number, while the list itself
  // follows declaration order.
  for (std::uint32_t i : choice->oneofs[0].fieldIndices) members.push_back(choice->fields[i].name);
  EXPECT_EQ(members, (std::vector<std::string>{"number", "text", "point"}));

  EXPECT_TRUE(Field(registry, "pbtest.Maps", "scores").IsMap());
  EXPECT_FALSE(Field(registry, "pbtest.Repeated", "points").IsMap());
  // Comparing addresses shows that the field is linked to the registry's own object and not to a
  // copy.
  EXPECT_EQ(Field(registry, "pbtest.Outer", "inner").message, registry.FindMessage("pbtest.Outer.Inner"));
  const MessageType* sparse = registry.FindMessage("pbtest.Sparse");
  ASSERT_NE(sparse, nullptr);
  // 536870911 is 2^29-1, the highest legal field number. It lies far above the direct index, so
  // this lookup has to go through the sparse one; the unused number 2 must give -1.
  EXPECT_EQ(sparse->fields[static_cast<std::size_t>(sparse->FindByNumber(536870911))].name, "top");
  EXPECT_EQ(sparse->FindByNumber(2), -1);
}

// Loading the same set twice must overwrite types inside their existing objects, since fields and
// callers hold pointers to them. The string count stays equal because interning a known text
// returns its old id.
TEST(TypeRegistryTest, ReloadKeepsTypesInPlace) {
  TypeRegistry registry;
  const std::string set = TestDescriptorSet();
  ASSERT_EQ(registry.Load(set), std::nullopt);
  const MessageType* point = registry.FindMessage("pbtest.Point");
  const std::size_t names = registry.MessageNames().size();
  const std::size_t strings = registry.Strings().size();
  ASSERT_EQ(registry.Load(set), std::nullopt);
  EXPECT_EQ(registry.FindMessage("pbtest.Point"), point);
  EXPECT_EQ(Field(registry, "pbtest.Repeated", "points").message, point);
  EXPECT_EQ(registry.MessageNames().size(), names);
  EXPECT_EQ(registry.Strings().size(), strings);
}

// Every prefix of a real set either loads or fails cleanly, and a failed
// load leaves the registry as it was.
TEST(TypeRegistryTest, TruncatedSetsFailWithoutChanges) {
  const std::string set = TestDescriptorSet();
  int failures = 0;
  // Not every prefix is an error: a cut exactly between two file records is a complete, smaller
  // set. That is why the test asks for failures in more than half of the cases rather than in all.
  for (std::size_t length = 1; length < set.size(); ++length) {
    TypeRegistry registry;
    if (auto error = registry.Load(std::string_view(set).substr(0, length))) {
      ++failures;
      EXPECT_NE(error->find("malformed descriptor set"), std::string::npos) << *error;
      EXPECT_TRUE(registry.MessageNames().empty());
      // The one string is the empty one that the constructor interns.
      EXPECT_EQ(registry.Strings().size(), 1u);
    }
  }
  EXPECT_GT(failures, static_cast<int>(set.size()) / 2);
}

// Builds the smallest useful set: message x.M with a single optional int32 field `a`, number 1.
// Tests edit this valid base, so a rejection can be traced to the edit.
google::protobuf::FileDescriptorSet OneMessage(const char* syntax) {
  google::protobuf::FileDescriptorSet set;
  auto* file = set.add_file();
  file->set_name("x.proto");
  file->set_package("x");
  file->set_syntax(syntax);
  auto* message = file->add_message_type();
  message->set_name("M");
  auto* field = message->add_field();
  field->set_name("a");
  field->set_number(1);
  field->set_label(google::protobuf::FieldDescriptorProto::LABEL_OPTIONAL);
  field->set_type(google::protobuf::FieldDescriptorProto::TYPE_INT32);
  return set;
}

TEST(TypeRegistryTest, RejectsInvalidDefinitions) {
  using google::protobuf::FieldDescriptorProto;
  struct Case {
    const char* expected;
    void (*edit)(google::protobuf::FileDescriptorSet&);
  };
  // Each edit breaks one rule. For example, "1.5" is refused for an int32 because integer parsing
  // stops at the dot and leaves text over.
  const Case cases[] = {
      {"unsupported syntax \"editions\"", [](auto& s) { s.mutable_file(0)->set_syntax("editions"); }},
      {"uses field number 1 twice", [](auto& s) { *s.mutable_file(0)->mutable_message_type(0)->add_field() = s.file(0).message_type(0).field(0); }},
      {"field x.M.a: invalid field number", [](auto& s) { s.mutable_file(0)->mutable_message_type(0)->mutable_field(0)->set_number(0); }},
      {"field x.M.a: invalid default value \"1.5\"", [](auto& s) { s.mutable_file(0)->mutable_message_type(0)->mutable_field(0)->set_default_value("1.5"); }},
      {"field x.M.a: invalid oneof index", [](auto& s) { s.mutable_file(0)->mutable_message_type(0)->mutable_field(0)->set_oneof_index(3); }},
      {"field x.M.a: no type name", [](auto& s) { s.mutable_file(0)->mutable_message_type(0)->mutable_field(0)->set_type(FieldDescriptorProto::TYPE_MESSAGE); }},
      {"enum x.E has no values", [](auto& s) { s.mutable_file(0)->add_enum_type()->set_name("E"); }},
  };
  for (const Case& c : cases) {
    auto set = OneMessage("proto2");
    c.edit(set);
    TypeRegistry registry;
    auto error = registry.Load(set.SerializeAsString());
    ASSERT_TRUE(error.has_value()) << c.expected;
    EXPECT_NE(error->find(c.expected), std::string::npos) << *error;
    // Loading is all or nothing: x.M is absent even in the enum case, where the message itself is
    // valid.
    EXPECT_EQ(registry.FindMessage("x.M"), nullptr);
  }

  // A later load can replace a definition; types referring to it see the new one.
  TypeRegistry registry;
  ASSERT_EQ(registry.Load(OneMessage("proto2").SerializeAsString()), std::nullopt);
  const MessageType* m = registry.FindMessage("x.M");
  // The field has no label beyond optional, so its presence depends on the file syntax alone: true
  // under proto2, false once the proto3 version is loaded.
  EXPECT_TRUE(m->fields[0].explicitPresence);
  ASSERT_EQ(registry.Load(OneMessage("proto3").SerializeAsString()), std::nullopt);
  // The pointer from before the second load must still be the registered object, now with the new
  // content.
  EXPECT_EQ(registry.FindMessage("x.M"), m);
  EXPECT_FALSE(m->fields[0].explicitPresence);
}

// Only entries protoc could write become maps: a key that cannot be a Lua
// table key (a double may be NaN) leaves a plain repeated message.
TEST(TypeRegistryTest, MapEntriesNeedAValidKeyType) {
  using google::protobuf::FieldDescriptorProto;
  for (auto [keyType, isMap] : {std::pair{FieldDescriptorProto::TYPE_INT64, true},
                                std::pair{FieldDescriptorProto::TYPE_STRING, true},
                                std::pair{FieldDescriptorProto::TYPE_DOUBLE, false},
                                std::pair{FieldDescriptorProto::TYPE_BYTES, false}}) {
    auto set = OneMessage("proto3");
    auto* message = set.mutable_file(0)->mutable_message_type(0);
    // Builds by hand the nested type protoc generates for a map field. Both members start as
    // copies of `a`, an int32 with number 1; the first gets the key type under test, and the
    // second keeps int32 and becomes number 2.
    auto* entry = message->add_nested_type();
    entry->set_name("Entry");
    entry->mutable_options()->set_map_entry(true);
    *entry->add_field() = message->field(0);
    entry->mutable_field(0)->set_name("key");
    entry->mutable_field(0)->set_type(keyType);
    *entry->add_field() = message->field(0);
    entry->mutable_field(1)->set_name("value");
    entry->mutable_field(1)->set_number(2);
    auto* field = message->add_field();
    field->set_name("m");
    field->set_number(2);
    field->set_label(FieldDescriptorProto::LABEL_REPEATED);
    field->set_type(FieldDescriptorProto::TYPE_MESSAGE);
    field->set_type_name(".x.M.Entry");
    TypeRegistry registry;
    // An unsuitable key type is not a load error. The set loads in all four cases and only the map
    // flag differs.
    ASSERT_EQ(registry.Load(set.SerializeAsString()), std::nullopt);
    EXPECT_EQ(Field(registry, "x.M", "m").IsMap(), isMap) << keyType;
  }
}

}  // namespace
}  // namespace tessera::lua::pb
