/*
 * Checks GraphSerializer in both directions. A small file written out by hand pins the byte
 * layout, and a set of two very different grids has to survive Save and Load unchanged. Damaged
 * input, made by cutting files short or patching single fields, has to come back as an error with
 * a message instead of a graph set. The last test applies the same rules to the files of the fuzz
 * corpus on disk.
 */
#include "pathfinding/graph_serializer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tessera::pathfinding {
namespace {

// Takes ints because std::byte has no implicit conversion from numbers or characters; each value
// is expected to fit in one byte.
std::vector<std::byte> Bytes(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  for (int v : values) out.push_back(static_cast<std::byte>(v));
  return out;
}

void PutU32(std::vector<std::byte>& bytes, std::size_t offset, std::uint32_t v) {
  // Writes the lowest byte first, the little-endian order of the file format, whatever the byte
  // order of the machine.
  for (int i = 0; i < 4; ++i) bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::byte>(v >> (8 * i));
}

// The graph file of the format document's example: 2 x 1 nodes.
std::vector<std::byte> ExampleFile() {
  // The tests patch this file by offset: version at 8, graph count at 10, type, plane, neighbours
  // and options at 12 to 15, width at 16, depth at 20, node size at 24, centre at 28, flags at 40
  // and checksum at 48, 52 bytes in all. A change in the layout here moves the offsets used below.
  return Bytes({'T',  'S',  'G',  'R',  'A',  'P',  'H',  0x1A,                    // magic
                0x01, 0x00, 0x01, 0x00,                                          // version 1, 1 graph
                0x01, 0x00, 0x08, 0x00,                                          // grid, XY, 8 neighbours, no options
                0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,                  // width 2, depth 1
                0x00, 0x00, 0x00, 0x3F,                                          // node size 0.5
                0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x00, 0x00,  // centre
                0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x88, 0x00,                  // flags
                0x7C, 0x91, 0x4A, 0x7C});                                        // CRC-32
}

// The two grids differ in size, plane, neighbours and corner cutting, so a setting that is lost or
// carried over from one graph to the next shows up.
GraphSet MixedSet() {
  GraphSet set;
  GridGraph& map2d = set.grids.emplace_back(GridGraphSettings{.width = 5, .depth = 3, .nodeSize = 0.32f,
                                                              .center = {0.8f, 0.48f, 0.0f}});
  for (int i = 0; i < map2d.NodeCount(); ++i) {
    // Every field in use, the reserved bit 18 included: flags are kept as read.
    map2d.SetFlags(i, NodeFlags::Make(i % 3 != 0, static_cast<std::uint32_t>(i % 16), i % 2 == 0,
                                      static_cast<std::uint32_t>(i * 977), 0) |
                          (i % 4 == 0 ? 0x00040000u : 0u));
  }
  GridGraph& map3d = set.grids.emplace_back(GridGraphSettings{.width = 3, .depth = 4, .nodeSize = 1.5f,
                                                              .center = {-20.0f, 2.0f, 7.25f},
                                                              .plane = GridPlane::XZ,
                                                              .neighbours = Connectivity::Four,
                                                              .cutCorners = true});
  for (int i = 0; i < map3d.NodeCount(); ++i) {
    map3d.SetFlags(i, NodeFlags::Make(true, 0, false, 0, 1));
    // Lifts each node after the first off its cell centre, by 0.1 per index, so the positions
    // cannot be rebuilt from the grid settings and must be stored in the file.
    map3d.SetPosition(i, map3d.CellCenter(map3d.Cell(i)) + Vec3{0.0f, 0.1f * static_cast<float>(i), 0.0f});
  }
  return set;
}

void ExpectSameGraphs(const GraphSet& a, const GraphSet& b) {
  // Stops this helper when the counts differ, since the loop indexes both lists by the size of the
  // first.
  ASSERT_EQ(a.grids.size(), b.grids.size());
  for (std::size_t g = 0; g < a.grids.size(); ++g) {
    const GridGraph& x = a.grids[g];
    const GridGraph& y = b.grids[g];
    EXPECT_EQ(x.Width(), y.Width());
    EXPECT_EQ(x.Depth(), y.Depth());
    // Compares the bits, since the round trip must be exact; a plain comparison would take 0 and
    // -0 as equal.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(x.NodeSize()), std::bit_cast<std::uint32_t>(y.NodeSize()));
    EXPECT_EQ(x.Center(), y.Center());
    EXPECT_EQ(x.Settings().plane, y.Settings().plane);
    EXPECT_EQ(x.Settings().neighbours, y.Settings().neighbours);
    EXPECT_EQ(x.Settings().cutCorners, y.Settings().cutCorners);
    EXPECT_TRUE(std::ranges::equal(x.AllFlags(), y.AllFlags()));
    EXPECT_TRUE(std::ranges::equal(x.AllPositions(), y.AllPositions()));
  }
}

TEST(GraphSerializerTest, ReadsTheDocumentedLayout) {
  Result<GraphSet> loaded = GraphSerializer::Load(ExampleFile());
  ASSERT_TRUE(loaded) << loaded.ErrorMessage();
  const GridGraph* grid = loaded.Value().FirstGrid();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->Width(), 2);
  EXPECT_EQ(grid->Depth(), 1);
  EXPECT_EQ(grid->NodeSize(), 0.5f);
  EXPECT_EQ(grid->Center(), (Vec3{0.5f, 0.25f, 0.0f}));
  EXPECT_EQ(grid->Settings().neighbours, Connectivity::Eight);
  EXPECT_TRUE(NodeFlags::Walkable(grid->Flags(0)));
  // The flag bytes of node 1 read as 0x00880000: two bits set, one for the tag and one for
  // transparency, with the walkable bit clear.
  EXPECT_EQ(NodeFlags::Tag(grid->Flags(1)), 1u);
  EXPECT_TRUE(NodeFlags::Transparent(grid->Flags(1)));
  EXPECT_FALSE(NodeFlags::Walkable(grid->Flags(1)));
  // Saving must give back the same 52 bytes, which also checks the checksum that Save computes.
  EXPECT_EQ(GraphSerializer::Save(loaded.Value()), ExampleFile());
}

TEST(GraphSerializerTest, SaveThenLoadRoundTripsExactly) {
  const GraphSet original = MixedSet();
  const std::vector<std::byte> bytes = GraphSerializer::Save(original);
  Result<GraphSet> loaded = GraphSerializer::Load(bytes);
  ASSERT_TRUE(loaded) << loaded.ErrorMessage();
  ExpectSameGraphs(original, loaded.Value());
  // Comparing the bytes as well catches differences that the field checks above do not look at.
  EXPECT_EQ(GraphSerializer::Save(loaded.Value()), bytes);

  // A set without graphs is a valid file, not an error.
  Result<GraphSet> empty = GraphSerializer::Load(GraphSerializer::Save(GraphSet{}));
  ASSERT_TRUE(empty) << empty.ErrorMessage();
  EXPECT_EQ(empty.Value().FirstGrid(), nullptr);
}

TEST(GraphSerializerTest, EveryTruncationIsAnError) {
  const std::vector<std::byte> bytes = GraphSerializer::Save(MixedSet());
  // Runs from the empty file up to one byte short of the whole, so cuts inside the header, between
  // the graphs and inside the checksum are all tried.
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    Result<GraphSet> loaded = GraphSerializer::Load(std::span(bytes).first(size));
    ASSERT_FALSE(loaded) << "accepted " << size << " of " << bytes.size() << " bytes";
    EXPECT_FALSE(loaded.ErrorMessage().empty());
  }
}

TEST(GraphSerializerTest, HostileFieldsGetClearErrors) {
  struct Case {
    const char* name;
    std::size_t offset;  // where the example file is patched
    std::vector<std::byte> patch;
    const char* message;
  };
  // No patch updates the checksum, so the field cases pass only if the bad field is reported ahead
  // of the mismatch. With a graph count of 2, the checksum bytes are read as the start of graph 1.
  // The huge size is 4096 x 4096 = 16777216 nodes. Announced positions need 2 * 4 bytes of flags
  // plus 2 * 12 of positions, 32, while 8 bytes of flags and 4 of checksum are left. The flipped
  // flag bit breaks no field rule, so only the checksum can catch it.
  const Case cases[] = {
      {"magic", 0, Bytes({'X'}), "bad magic"},
      {"version", 8, Bytes({0x02}), "unsupported version 2"},
      {"graph count", 10, Bytes({0x01, 0x01}), "257 graphs"},
      {"more graphs than bytes", 10, Bytes({0x02}), "graph 1: unknown graph type"},
      {"graph type", 12, Bytes({0x07}), "unknown graph type 7"},
      {"plane", 13, Bytes({0x02}), "unknown plane 2"},
      {"neighbours", 14, Bytes({0x06}), "neighbour count 6"},
      {"options", 15, Bytes({0x80}), "unknown option bits"},
      {"zero width", 16, Bytes({0x00}), "size 0 x 1"},
      {"huge size, few bytes", 16, Bytes({0x00, 0x10, 0x00, 0x00, 0x00, 0x10}), "nodes (16777216)"},
      {"size past the limit", 16, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "out of range"},
      {"positions announced, not present", 15, Bytes({0x02}), "needs 32 bytes, 12 left"},
      {"NaN node size", 24, Bytes({0x00, 0x00, 0xC0, 0x7F}), "node size"},
      {"negative node size", 27, Bytes({0xBF}), "node size"},
      {"infinite centre", 32, Bytes({0x00, 0x00, 0x80, 0x7F}), "centre"},
      {"flipped flag bit", 41, Bytes({0x01}), "checksum mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case patches a fresh copy, so exactly one field is wrong at a time.
    std::vector<std::byte> bytes = ExampleFile();
    std::copy(c.patch.begin(), c.patch.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
    Result<GraphSet> loaded = GraphSerializer::Load(bytes);
    ASSERT_FALSE(loaded);
    // Looks for a fragment only, so the rest of the message can be reworded freely.
    EXPECT_NE(loaded.ErrorMessage().find(c.message), std::string::npos) << loaded.ErrorMessage();
  }

  std::vector<std::byte> trailing = ExampleFile();
  trailing.push_back(std::byte{0});
  EXPECT_NE(GraphSerializer::Load(trailing).ErrorMessage().find("1 unexpected bytes after the checksum"),
            std::string::npos);

  // A position that is not finite, behind a valid checksum.
  GraphSet set = MixedSet();
  std::vector<std::byte> bytes = GraphSerializer::Save(set);
  // The second grid is last in the file and has 3 * 4 = 12 nodes with 12 bytes of position each,
  // followed by the 4 bytes of checksum.
  const std::size_t positions = bytes.size() - 4 - 12 * 12;
  // Four bytes in is the y coordinate of node 0; the value is the bit pattern of a NaN.
  PutU32(bytes, positions + 4, 0x7FC00000u);
  PutU32(bytes, bytes.size() - 4, 0);
  Result<GraphSet> loaded = GraphSerializer::Load(std::span(bytes));
  EXPECT_NE(loaded.ErrorMessage().find("graph 1: position of node 0 is not finite"), std::string::npos)
      << loaded.ErrorMessage();
}

// Every file kept in the fuzz corpus (seeds and former crashers) loads or
// fails cleanly, and whatever loads saves back to the same bytes.
TEST(GraphSerializerTest, FuzzCorpusFilesLoadOrFailCleanly) {
  const std::filesystem::path corpus = std::filesystem::path(TESSERA_SOURCE_DIR) / "fuzz/corpus/grid_graph";
  // Stops here with a clear failure, since the directory iterator below would throw on a missing
  // directory.
  ASSERT_TRUE(std::filesystem::is_directory(corpus));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only a view of chars, which must stay alive until the comparison below.
    const auto bytes = std::as_bytes(std::span(chars));
    Result<GraphSet> loaded = GraphSerializer::Load(bytes);
    if (loaded) {
      const std::vector<std::byte> saved = GraphSerializer::Save(loaded.Value());
      // Holds only if Load rejects every input that Save would write differently, so each graph
      // set has a single valid encoding.
      EXPECT_TRUE(std::ranges::equal(saved, bytes)) << entry.path();
    } else {
      EXPECT_FALSE(loaded.ErrorMessage().empty()) << entry.path();
    }
    ++files;
  }
  // An empty directory would otherwise pass without checking anything.
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace tessera::pathfinding
