/*
 * Turns a set of grid graphs into a little-endian byte buffer and back. Save appends a header, one
 * record per grid and a CRC-32; Load reads the same fields in the same order through a Reader and
 * hands each grid record to ReadGrid. The two directions share no field table, so a layout change
 * has to be made in both and in the size constants. Bad input comes back from Load as an Error,
 * while Save throws when the set is too large.
 */
#include "pathfinding/graph_serializer.h"

#include <libdeflate.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

namespace tessera::pathfinding {
namespace {

// Magic, version and graph count: 8 + 2 + 2 = 12 bytes.
constexpr std::size_t HEADER_SIZE = sizeof(GraphSerializer::MAGIC) + 2 + 2;
// Four one-byte fields (type, plane, neighbours, options), width, depth, then node size and centre
// as four floats: 28 bytes. A file with one 2 x 2 grid without positions takes 12 + 28 + 16 + 4 =
// 60 bytes.
constexpr std::size_t GRID_HEADER_SIZE = 4 + 4 + 4 + 4 * 4;
constexpr std::size_t CHECKSUM_SIZE = 4;

std::uint32_t Crc32(std::span<const std::byte> bytes) {
  return libdeflate_crc32(0, bytes.data(), bytes.size());
}

// Appends fields low byte first by shifting, so the output does not depend on the host's byte
// order: U16(0x1234) adds 0x34, then 0x12.
class Writer {
 public:
  void Bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::byte*>(data);
    out.insert(out.end(), p, p + size);
  }
  void U8(std::uint8_t v) { out.push_back(std::byte{v}); }
  void U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
  }
  void U32(std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) U8(static_cast<std::uint8_t>(v >> shift));
  }
  // Stores the bit pattern, so the value comes back exactly.
  void F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
  void Point(Vec3 v) {
    F32(v.x);
    F32(v.y);
    F32(v.z);
  }

  std::vector<std::byte> out;
};

// Reads little-endian fields; every read first checks what is left and
// records the first failure with the field's name and offset.
class Reader {
 public:
  // Keeps a view, not a copy: the bytes must outlive the reader.
  explicit Reader(std::span<const std::byte> bytes) : _bytes(bytes) {}

  bool Need(std::size_t count, const std::string& what) {
    if (_error) return false;
    // Compares with what is left instead of adding to _pos, so a huge count cannot wrap around.
    if (count > _bytes.size() - _pos) {
      Fail(what + ": needs " + std::to_string(count) + " bytes, " + std::to_string(_bytes.size() - _pos) +
           " left");
      return false;
    }
    return true;
  }
  // The wider reads all end up here and none checks bounds, so a successful Need for the whole
  // block must come first.
  std::uint8_t U8() { return static_cast<std::uint8_t>(_bytes[_pos++]); }
  std::uint16_t U16() {
    // Read in its own statement because the operands of | have no fixed order, and the low byte
    // must be taken first.
    const std::uint16_t lo = U8();
    return static_cast<std::uint16_t>(lo | (U8() << 8));
  }
  std::uint32_t U32() {
    std::uint32_t v = 0;
    for (int shift = 0; shift < 32; shift += 8) v |= std::uint32_t{U8()} << shift;
    return v;
  }
  float F32() { return std::bit_cast<float>(U32()); }
  Vec3 Point() {
    const float x = F32();
    const float y = F32();
    return {x, y, F32()};
  }

  void Fail(const std::string& what) {
    if (!_error) _error = "graph file at byte " + std::to_string(_pos) + ": " + what;
  }
  std::size_t Pos() const { return _pos; }
  std::size_t Left() const { return _bytes.size() - _pos; }
  bool Failed() const { return _error.has_value(); }
  // Valid only after a failure, since it dereferences the optional.
  Error TakeError() { return Error{*_error}; }

 private:
  std::span<const std::byte> _bytes;
  std::size_t _pos = 0;
  std::optional<std::string> _error;
};

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Reads one grid record. It returns nullopt only after recording a failure in `in`, which Load
// relies on when it then calls TakeError.
std::optional<GridGraph> ReadGrid(Reader& in, const std::string& name) {
  // One byte less than the constant, since Load has already consumed the type.
  if (!in.Need(GRID_HEADER_SIZE - 1, name + " header")) return std::nullopt;
  GridGraphSettings settings;
  const std::uint8_t plane = in.U8();
  const std::uint8_t neighbours = in.U8();
  const std::uint8_t options = in.U8();
  const std::uint32_t width = in.U32();
  const std::uint32_t depth = in.U32();
  settings.nodeSize = in.F32();
  settings.center = in.Point();

  // These tests come before the casts to int and to the enums, and they cover what the GridGraph
  // constructor would throw on, so bad values end as an Error. The size is multiplied in 64 bits
  // because 65536 x 65536 would wrap to 0 in 32.
  if (plane > static_cast<std::uint8_t>(GridPlane::XZ)) {
    in.Fail(name + ": unknown plane " + std::to_string(plane));
  } else if (neighbours != 4 && neighbours != 8) {
    in.Fail(name + ": neighbour count " + std::to_string(neighbours) + " is not 4 or 8");
  } else if ((options & ~(GraphSerializer::OPTION_CUT_CORNERS | GraphSerializer::OPTION_POSITIONS)) != 0) {
    in.Fail(name + ": unknown option bits " + std::to_string(options));
  } else if (width == 0 || depth == 0 ||
             std::uint64_t{width} * depth > static_cast<std::uint64_t>(GridGraph::MAX_NODES)) {
    in.Fail(name + ": size " + std::to_string(width) + " x " + std::to_string(depth) + " out of range");
  } else if (!std::isfinite(settings.nodeSize) || settings.nodeSize <= 0.0f) {
    in.Fail(name + ": node size must be finite and positive");
  } else if (!Finite(settings.center)) {
    in.Fail(name + ": centre is not finite");
  }
  if (in.Failed()) return std::nullopt;

  const bool hasPositions = (options & GraphSerializer::OPTION_POSITIONS) != 0;
  const std::uint64_t nodes = std::uint64_t{width} * depth;
  // Four bytes of flags per node, plus twelve for a position. At most 2^24 nodes make at most 2^28
  // bytes, so the cast to size_t below loses nothing.
  const std::uint64_t nodeBytes = nodes * (hasPositions ? 16 : 4);
  // Checked before anything of that size is allocated.
  if (!in.Need(static_cast<std::size_t>(nodeBytes), name + " nodes (" + std::to_string(nodes) + ")")) {
    return std::nullopt;
  }
  settings.width = static_cast<int>(width);
  settings.depth = static_cast<int>(depth);
  settings.plane = static_cast<GridPlane>(plane);
  settings.neighbours = static_cast<Connectivity>(neighbours);
  settings.cutCorners = (options & GraphSerializer::OPTION_CUT_CORNERS) != 0;

  // The initial 0 does not last: the loop below overwrites the flags of each node and accepts any
  // value.
  GridGraph grid(settings, 0);
  for (std::uint32_t& flags : grid.AllFlags()) flags = in.U32();
  if (hasPositions) {
    // Positions follow as a block after all the flags, in node index order, as Save writes them.
    for (int i = 0; i < grid.NodeCount(); ++i) {
      const Vec3 p = in.Point();
      if (!Finite(p)) {
        in.Fail(name + ": position of node " + std::to_string(i) + " is not finite");
        return std::nullopt;
      }
      grid.SetPosition(i, p);
    }
  }
  return grid;
}

}  // namespace

std::vector<std::byte> GraphSerializer::Save(const GraphSet& graphs) {
  // Exactly 256 graphs are accepted, and the limit keeps the count within its 16-bit field.
  if (graphs.grids.size() > GraphSet::MAX_GRAPHS) {
    throw std::length_error("a graph set holds at most 256 graphs");
  }
  Writer out;
  out.Bytes(MAGIC, sizeof(MAGIC));
  out.U16(VERSION);
  out.U16(static_cast<std::uint16_t>(graphs.grids.size()));
  for (const GridGraph& grid : graphs.grids) {
    const GridGraphSettings& s = grid.Settings();
    out.U8(GRAPH_TYPE_GRID);
    out.U8(static_cast<std::uint8_t>(s.plane));
    out.U8(static_cast<std::uint8_t>(s.neighbours));
    out.U8(static_cast<std::uint8_t>((s.cutCorners ? OPTION_CUT_CORNERS : 0) |
                                     (grid.HasPositions() ? OPTION_POSITIONS : 0)));
    out.U32(static_cast<std::uint32_t>(s.width));
    out.U32(static_cast<std::uint32_t>(s.depth));
    out.F32(s.nodeSize);
    out.Point(s.center);
    for (std::uint32_t flags : grid.AllFlags()) out.U32(flags);
    // Writes nothing for a grid without positions, which matches the clear OPTION_POSITIONS bit.
    for (Vec3 p : grid.AllPositions()) out.Point(p);
  }
  // The sum is computed before its own bytes are appended, so it covers header and records but not
  // itself.
  out.U32(Crc32(out.out));
  // A member of a local object is not moved implicitly; without std::move the buffer would be
  // copied.
  return std::move(out.out);
}

// Magic and version are checked first because they decide whether the rest can be interpreted. The
// checksum is compared last, as its place is known only once all records have been read. A set
// with no graphs is valid and takes 16 bytes.
Result<GraphSet> GraphSerializer::Load(std::span<const std::byte> bytes) {
  Reader in(bytes);
  if (!in.Need(HEADER_SIZE, "header")) return in.TakeError();
  char magic[sizeof(MAGIC)];
  for (char& c : magic) c = static_cast<char>(in.U8());
  if (std::memcmp(magic, MAGIC, sizeof(MAGIC)) != 0) {
    return Error{"graph file: not a graph file (bad magic)"};
  }
  const std::uint16_t version = in.U16();
  if (version != VERSION) {
    return Error{"graph file: unsupported version " + std::to_string(version) + " (expected " +
                 std::to_string(VERSION) + ")"};
  }
  const std::uint16_t count = in.U16();
  if (count > GraphSet::MAX_GRAPHS) {
    return Error{"graph file: " + std::to_string(count) + " graphs, at most 256 allowed"};
  }

  GraphSet set;
  for (std::uint16_t g = 0; g < count; ++g) {
    const std::string name = "graph " + std::to_string(g);
    if (!in.Need(1, name + " type")) return in.TakeError();
    const std::uint8_t type = in.U8();
    if (type != GRAPH_TYPE_GRID) {
      in.Fail(name + ": unknown graph type " + std::to_string(type));
      return in.TakeError();
    }
    std::optional<GridGraph> grid = ReadGrid(in, name);
    if (!grid) return in.TakeError();
    set.grids.push_back(std::move(*grid));
  }

  // Taken before the checksum is read, because that read moves the position on by four.
  const std::size_t bodySize = in.Pos();
  if (!in.Need(CHECKSUM_SIZE, "checksum")) return in.TakeError();
  const std::uint32_t stored = in.U32();
  if (in.Left() != 0) {
    return Error{"graph file: " + std::to_string(in.Left()) + " unexpected bytes after the checksum"};
  }
  if (stored != Crc32(bytes.first(bodySize))) {
    return Error{"graph file: checksum mismatch (file damaged)"};
  }
  return set;
}

}  // namespace tessera::pathfinding
