-- Lua-level tests of the pb module, run by pb_lua_test.cpp on LuaJIT and on
-- PUC Lua 5.1 (so: decimal string escapes only). Encodings are checked
-- against the real protoc through protoc_encode/protoc_decode.

local TWO_53 = 9007199254740992
local TWO_63 = 9223372036854775808
local TWO_64 = 18446744073709551616

local function describe(v)
  if type(v) == "string" then return string.format("%q", v) end
  return tostring(v)
end

local function hex(s)
  return (s:gsub(".", function(c) return string.format("%02x", c:byte()) end))
end

local function deep_equal(actual, expected, path)
  if type(expected) ~= "table" then
    local both_nan = expected ~= expected and actual ~= actual
    if actual ~= expected and not both_nan then
      error(path .. ": expected " .. describe(expected) .. ", got " .. describe(actual), 0)
    end
    return
  end
  if type(actual) ~= "table" then
    error(path .. ": expected a table, got " .. describe(actual), 0)
  end
  for k, v in pairs(expected) do deep_equal(actual[k], v, path .. "[" .. describe(k) .. "]") end
  for k, v in pairs(actual) do
    if expected[k] == nil then error(path .. "[" .. describe(k) .. "]: unexpected " .. describe(v), 0) end
  end
end

local function expect_error(text, fn, ...)
  local ok, err = pcall(fn, ...)
  if ok then error("expected an error containing " .. describe(text), 2) end
  if not string.find(err, text, 1, true) then
    error("error " .. describe(err) .. " does not contain " .. describe(text), 2)
  end
end

local function expect_bytes(actual, expected, what)
  if actual ~= expected then
    error(what .. ": got " .. hex(actual) .. ", expected " .. hex(expected), 2)
  end
end

local bytes = string.char

local function varint(n)
  local out = {}
  repeat
    local b = n % 128
    n = (n - b) / 128
    out[#out + 1] = string.char(n > 0 and b + 128 or b)
  until n == 0
  return table.concat(out)
end

local function load_schema()
  assert(pb.load(DESCRIPTOR))
end

-- One case: protoc encodes `text`; decoding that must give `decoded` (or
-- `value`); encoding `value` must give protoc's bytes (unless exact = false,
-- for maps whose entry order is free) and decode to the same text in protoc.
local function check(c)
  local name = c.type .. " " .. (c.name or "")
  local reference = protoc_encode(c.type, c.text)
  deep_equal(pb.decode(c.type, reference), c.decoded or c.value, name .. " decoded")
  local ours = pb.encode(c.type, c.value)
  if c.exact ~= false then expect_bytes(ours, reference, name .. " encoded") end
  local ours_text, reference_text = protoc_decode(c.type, ours), protoc_decode(c.type, reference)
  if ours_text ~= reference_text then
    error(name .. ": protoc reads our bytes as\n" .. ours_text .. "\ninstead of\n" .. reference_text, 0)
  end
end

local SCALAR_ZEROS = {
  i32 = 0, i64 = 0, u32 = 0, u64 = 0, s32 = 0, s64 = 0, f32 = 0, f64 = 0, sf32 = 0, sf64 = 0,
  fl = 0, db = 0, b = false, str = "", by = "", color = "COLOR_UNSPECIFIED",
}

local function with(base, changes)
  local t = {}
  for k, v in pairs(base) do t[k] = v end
  for k, v in pairs(changes) do t[k] = v end
  return t
end

local LEGACY_DEFAULTS = {
  id = 1, name = "nobody", count = -7, ratio = 1.5, enabled = true, level = "HIGH", plain_level = "LOW",
  blob = "a\1\255\"z", limit = math.huge, big = TWO_64, unpacked = {}, packed = {}, zero = 0, delta = -TWO_53,
}

local T = {}

function T.load()
  -- A set written without --include_imports: its imported types resolve once loaded.
  assert(pb.load(DESCRIPTOR_WITHOUT_IMPORTS))
  expect_bytes(pb.encode("pbtest.Outer", { inner = { note = "x" } }), protoc_encode("pbtest.Outer", 'inner { note: "x" }'),
    "outer before import")
  expect_error('field "legacy": message type legacy.Legacy is not loaded', pb.encode, "pbtest.Outer", { legacy = { id = 1 } })
  assert(pb.load(DESCRIPTOR_LEGACY))
  expect_bytes(pb.encode("pbtest.Outer", { legacy = { id = 1 } }), protoc_encode("pbtest.Outer", "legacy { id: 1 }"),
    "outer after import")

  local count = #pb.types()
  assert(pb.load(DESCRIPTOR) == true)
  assert(pb.load(DESCRIPTOR) == true)
  assert(#pb.types() == count, "loading a set again adds no types")
  expect_bytes(pb.encode(".pbtest.Point", { x = 1 }), pb.encode("pbtest.Point", { x = 1 }), "leading dot")
  expect_error('unknown message type "pbtest.Nope"', pb.encode, "pbtest.Nope", {})
  expect_error('unknown message type "pbtest.Nope"', pb.decode, "pbtest.Nope", "")

  for _, garbage in ipairs({ "garbage" .. bytes(255), bytes(10, 200), bytes(10, 2, 18, 5) }) do
    local ok, err = pb.load(garbage)
    assert(ok == nil and err:find("malformed descriptor set", 1, true), describe(err))
  end
  -- A failed load changes nothing.
  assert(#pb.types() == count)
end

function T.scalars()
  load_schema()
  local full = {
    i32 = -5, i64 = -TWO_53, u32 = 4294967295, u64 = TWO_53, s32 = -2147483648, s64 = -123456789012,
    f32 = 4294967295, f64 = 1234567890123, sf32 = -42, sf64 = -TWO_53, fl = 1.5, db = -2.25, b = true,
    str = "h\195\169llo", by = "\0\255\1", color = "BLUE",
  }
  local cases = {
    { name = "all set", text = [[i32: -5 i64: -9007199254740992 u32: 4294967295 u64: 9007199254740992
        s32: -2147483648 s64: -123456789012 f32: 4294967295 f64: 1234567890123 sf32: -42
        sf64: -9007199254740992 fl: 1.5 db: -2.25 b: true str: "h\303\251llo" by: "\000\377\001" color: BLUE]],
      value = full },
    -- proto3 implicit presence: zeros are not written and decode back as zeros.
    { name = "zeros", text = "", value = SCALAR_ZEROS },
    { name = "extremes", text = "i32: 2147483647 s32: 2147483647 sf32: -2147483648 fl: -1e+38 db: 1e+300",
      value = { i32 = 2147483647, s32 = 2147483647, sf32 = -2147483648, fl = -1e38, db = 1e300 },
      decoded = with(SCALAR_ZEROS, { i32 = 2147483647, s32 = 2147483647, sf32 = -2147483648,
        fl = -9.9999996802856925e37, db = 1e300 }) },
    { name = "float specials", text = "fl: inf db: -inf", value = { fl = math.huge, db = -math.huge },
      decoded = with(SCALAR_ZEROS, { fl = math.huge, db = -math.huge }) },
    { name = "negative zero is written", text = "db: -0", value = { db = -0.0 },
      decoded = with(SCALAR_ZEROS, { db = -0.0 }) },
    -- Enums: by name or number; an alias encodes to its number and decodes to the first name.
    { name = "enum number", text = "color: GREEN", value = { color = 2 }, decoded = with(SCALAR_ZEROS, { color = "GREEN" }) },
    { name = "enum alias", text = "color: CRIMSON", value = { color = "CRIMSON" }, decoded = with(SCALAR_ZEROS, { color = "RED" }) },
    { name = "unknown enum number", text = "color: 7", value = { color = 7 }, decoded = with(SCALAR_ZEROS, { color = 7 }) },
  }
  for _, c in ipairs(cases) do
    c.type = "pbtest.Scalars"
    c.decoded = c.decoded or with(SCALAR_ZEROS, c.value)
    check(c)
  end
  -- Float fields round to single precision.
  assert(pb.decode("pbtest.Scalars", pb.encode("pbtest.Scalars", { fl = 0.1 })).fl == 0.10000000149011612)
  local nan = pb.decode("pbtest.Scalars", pb.encode("pbtest.Scalars", { db = 0 / 0 })).db
  assert(nan ~= nan, "NaN survives")
end

function T.precision()
  load_schema()
  -- 64-bit integers are doubles: exact to 2^53, rounded above.
  local decoded = pb.decode("pbtest.Scalars", protoc_encode("pbtest.Scalars", "i64: 9007199254740993 u64: 9007199254740993"))
  assert(decoded.i64 == TWO_53 and decoded.u64 == TWO_53)
  -- The extremes decode to 2^63 / 2^64 and encode back to the extremes.
  check({ type = "pbtest.Scalars", name = "64-bit extremes",
    text = [[i64: 9223372036854775807 u64: 18446744073709551615 sf64: -9223372036854775808
             f64: 18446744073709551615 s64: 9223372036854775807]],
    value = { i64 = TWO_63, u64 = TWO_64, sf64 = -TWO_63, f64 = TWO_64, s64 = TWO_63 },
    decoded = with(SCALAR_ZEROS, { i64 = TWO_63, u64 = TWO_64, sf64 = -TWO_63, f64 = TWO_64, s64 = TWO_63 }) })
  expect_error('field "i64": 1.844674407371e+19 is out of range for int64', pb.encode, "pbtest.Scalars", { i64 = TWO_64 })
  expect_error("is out of range for uint64", pb.encode, "pbtest.Scalars", { u64 = -1 })
end

function T.repeated()
  load_schema()
  check({ type = "pbtest.Repeated", name = "all kinds",
    text = [=[ints: [1, -1, 300] sints: [-5, 5] doubles: [0.5, -1] unpacked_ints: [7, 8] names: "a" names: ""
             points { x: 1 } points { y: 2 } colors: [RED, BLUE, 9] fixeds: [1, 4294967295] flags: [true, false, true]]=],
    value = {
      ints = { 1, -1, 300 }, sints = { -5, 5 }, doubles = { 0.5, -1 }, unpacked_ints = { 7, 8 }, names = { "a", "" },
      points = { { x = 1 }, { y = 2 } }, colors = { "RED", 3, 9 }, fixeds = { 1, 4294967295 }, flags = { true, false, true },
    },
    decoded = {
      ints = { 1, -1, 300 }, sints = { -5, 5 }, doubles = { 0.5, -1 }, unpacked_ints = { 7, 8 }, names = { "a", "" },
      points = { { x = 1, y = 0 }, { x = 0, y = 2 } }, colors = { "RED", "BLUE", 9 }, fixeds = { 1, 4294967295 },
      flags = { true, false, true },
    } })
  local empty = { ints = {}, sints = {}, doubles = {}, unpacked_ints = {}, names = {}, points = {}, colors = {}, fixeds = {}, flags = {} }
  check({ type = "pbtest.Repeated", name = "empty", text = "", value = {}, decoded = empty })
  -- Arrays longer than the encoder fetches at once (packed, unpacked, strings, messages).
  local long, text = { ints = {}, sints = {}, doubles = {}, unpacked_ints = {}, names = {}, points = {}, colors = {},
    fixeds = {}, flags = {} }, {}
  for i = 1, 40 do
    long.ints[i] = i % 2 == 0 and i * 1000 or -i
    text[#text + 1] = "ints: " .. long.ints[i]
  end
  for i = 1, 33 do
    long.unpacked_ints[i] = i
    long.names[i] = "n" .. i
    long.points[i] = { x = i, y = 0 }
    text[#text + 1] = "unpacked_ints: " .. i .. ' names: "n' .. i .. '" points { x: ' .. i .. " }"
  end
  check({ type = "pbtest.Repeated", name = "long arrays", text = table.concat(text, " "), value = long })
  -- Either encoding is read for any repeated scalar, and both may mix.
  local unpacked_ints = bytes(8, 1, 8, 2)            -- ints (packed in the schema) sent unpacked
  local packed_unpacked = bytes(34, 2, 7, 8)         -- unpacked_ints sent packed
  local mixed = bytes(10, 1, 3) .. bytes(8, 4) .. bytes(10, 0)
  deep_equal(pb.decode("pbtest.Repeated", unpacked_ints .. packed_unpacked .. mixed),
    with(empty, { ints = { 1, 2, 3, 4 }, unpacked_ints = { 7, 8 } }), "mixed forms")
end

function T.maps()
  load_schema()
  check({ type = "pbtest.Maps", name = "every key kind", exact = false,
    text = [[scores { key: "a" value: 1 } scores { key: "b" value: 2 } names { key: -5 value: "neg" }
             names { key: 9007199254740992 value: "big" } flagged { key: true value { x: 3 } }
             colors { key: 7 value: GREEN } colors { key: 8 value: 0 } points { key: -1 value { y: 4 } }]],
    value = {
      scores = { a = 1, b = 2 }, names = { [-5] = "neg", [TWO_53] = "big" }, flagged = { [true] = { x = 3 } },
      colors = { [7] = "GREEN", [8] = "COLOR_UNSPECIFIED" }, points = { [-1] = { y = 4 } },
    },
    decoded = {
      scores = { a = 1, b = 2 }, names = { [-5] = "neg", [TWO_53] = "big" }, flagged = { [true] = { x = 3, y = 0 } },
      colors = { [7] = "GREEN", [8] = "COLOR_UNSPECIFIED" }, points = { [-1] = { x = 0, y = 4 } },
    } })
  local empty = { scores = {}, names = {}, flagged = {}, colors = {}, points = {} }
  -- Entries without key or value get the defaults; a repeated key keeps the last value.
  local entries = bytes(10, 3, 10, 1, 107) .. bytes(26, 0) .. bytes(10, 2, 16, 5) .. bytes(10, 5, 10, 1, 107, 16, 9)
  deep_equal(pb.decode("pbtest.Maps", entries),
    with(empty, { scores = { k = 9, [""] = 5 }, flagged = { [false] = { x = 0, y = 0 } } }), "partial entries")
end

function T.oneof()
  load_schema()
  local base = { label = "l", maybe = 0 }
  check({ type = "pbtest.Choice", name = "message member", text = 'label: "l" point { x: 1 }',
    value = { label = "l", point = { x = 1 } }, decoded = with(base, { point = { x = 1, y = 0 } }) })
  -- Members and proto3 optional fields have explicit presence: zero is written.
  check({ type = "pbtest.Choice", name = "zero member", text = "number: 0 maybe: 0", value = { number = 0, maybe = 0 },
    decoded = { label = "", number = 0, maybe = 0 } })
  -- Several members set: the one declared last in the oneof is written.
  local reference = protoc_encode("pbtest.Choice", "point { x: 2 }")
  expect_bytes(pb.encode("pbtest.Choice", { number = 5, text = "t", point = { x = 2 } }), reference, "point declared last")
  expect_bytes(pb.encode("pbtest.Choice", { number = 5, text = "t" }), protoc_encode("pbtest.Choice", 'text: "t"'),
    "text after number")
  -- On the wire the last member wins and the others are cleared.
  local wire = bytes(32, 5) .. bytes(18, 2, 8, 1) .. bytes(26, 1, 116)
  deep_equal(pb.decode("pbtest.Choice", wire), { label = "", text = "t", maybe = 0 }, "last on the wire")
  assert(protoc_decode("pbtest.Choice", wire) == 'text: "t"\n')
end

function T.nested()
  load_schema()
  check({ type = "pbtest.Outer", name = "nested and imported",
    text = 'inner { kind: KIND_B note: "n" } inners { note: "a" } inners { kind: KIND_B } legacy { id: 1 }',
    value = { inner = { kind = "KIND_B", note = "n" }, inners = { { note = "a" }, { kind = 1 } }, legacy = { id = 1 } },
    decoded = {
      inner = { kind = "KIND_B", note = "n" }, inners = { { kind = "KIND_A", note = "a" }, { kind = "KIND_B", note = "" } },
      legacy = LEGACY_DEFAULTS,
    } })
  -- A message that occurs twice is merged: scalars last-wins, repeated appended.
  local first = pb.encode("pbtest.Outer", { inner = { kind = "KIND_B" }, inners = { { note = "1" } } })
  local second = pb.encode("pbtest.Outer", { inner = { note = "x" }, inners = { { note = "2" } } })
  deep_equal(pb.decode("pbtest.Outer", first .. second), {
    inner = { kind = "KIND_B", note = "x" }, inners = { { kind = "KIND_A", note = "1" }, { kind = "KIND_A", note = "2" } },
  }, "merged")
  assert(protoc_decode("pbtest.Outer", first .. second) == protoc_decode("pbtest.Outer", pb.encode("pbtest.Outer",
    { inner = { kind = "KIND_B", note = "x" }, inners = { { note = "1" }, { note = "2" } } })))
  -- A nested message of 200 bytes needs a two-byte length prefix.
  local long = string.rep("z", 200)
  check({ type = "pbtest.Outer", name = "long nested", text = 'inner { note: "' .. long .. '" }',
    value = { inner = { note = long } }, decoded = { inner = { kind = "KIND_A", note = long }, inners = {} } })

  -- 100 levels of nesting decode; 101 do not.
  local function chain(levels)
    local encoded = ""
    for _ = 2, levels do encoded = bytes(18) .. varint(#encoded) .. encoded end
    return encoded
  end
  local node = pb.decode("pbtest.Node", chain(100))
  local depth = 1
  while node.child do node, depth = node.child, depth + 1 end
  assert(depth == 100, depth)
  expect_error("messages nested deeper than 100 levels", pb.decode, "pbtest.Node", chain(101))
end

function T.proto2()
  load_schema()
  check({ type = "legacy.Legacy", name = "declared defaults", text = "id: 1", value = { id = 1 }, decoded = LEGACY_DEFAULTS })
  -- Explicit presence: values equal to the default are still written.
  check({ type = "legacy.Legacy", name = "presence",
    text = 'id: 0 name: "nobody" zero: 0 enabled: false level: LOW unpacked: [1, 2] packed: [3, 4]',
    value = { id = 0, name = "nobody", zero = 0, enabled = false, level = "LOW", unpacked = { 1, 2 }, packed = { 3, 4 } },
    decoded = with(LEGACY_DEFAULTS, { id = 0, enabled = false, level = "LOW", unpacked = { 1, 2 }, packed = { 3, 4 } }) })
  -- Groups are not supported: skipped when decoding, refused when encoding.
  deep_equal(pb.decode("legacy.Legacy", protoc_encode("legacy.Legacy", "id: 1 Grp { a: 5 } count: 3")),
    with(LEGACY_DEFAULTS, { count = 3 }), "group skipped")
  expect_error('field "grp": group fields are not supported', pb.encode, "legacy.Legacy", { id = 1, grp = { a = 1 } })
  -- Required fields.
  expect_error('pb.encode(legacy.Legacy): field "id": required field is missing', pb.encode, "legacy.Legacy", {})
  expect_error('pb.decode(legacy.Legacy): field "id": required field is missing', pb.decode, "legacy.Legacy", "")
  expect_error('field "legacy.id": required field is missing', pb.decode, "pbtest.Outer", bytes(26, 0))
end

function T.unknown()
  load_schema()
  -- Scalars carries varint, fixed32, fixed64 and length-delimited fields Sparse does not know.
  local full = protoc_encode("pbtest.Scalars", 'i32: 3 i64: 4 f32: 5 f64: 6 str: "s" db: 1 fl: 2')
  deep_equal(pb.decode("pbtest.Sparse", full), { low = 3, high = 0, top = 0 }, "unknown skipped")
  check({ type = "pbtest.Sparse", name = "large field numbers", text = "high: 5 top: -1", value = { high = 5, top = -1 },
    decoded = { low = 0, high = 5, top = -1 } })
  -- Keys that are not fields are ignored.
  expect_bytes(pb.encode("pbtest.Point", { x = 1, z = 2, [1] = 3 }), pb.encode("pbtest.Point", { x = 1 }), "extra keys")
end

function T.encode_errors()
  load_schema()
  local cycle = { value = 1 }
  cycle.child = cycle
  local cases = {
    { "pbtest.Repeated", { points = { { x = 1 }, { x = "a" } } },
      'pb.encode(pbtest.Repeated): field "points[2].x": int32 expected, got string' },
    { "pbtest.Scalars", { i32 = "5" }, 'field "i32": int32 expected, got string' },
    { "pbtest.Scalars", { i32 = 1.5 }, 'field "i32": 1.5 is not an integer (int32)' },
    { "pbtest.Scalars", { i32 = 2147483648 }, 'field "i32": 2147483648 is out of range for int32' },
    { "pbtest.Scalars", { u32 = -1 }, 'field "u32": -1 is out of range for uint32' },
    { "pbtest.Scalars", { sf32 = 0 / 0 }, "is out of range for sfixed32" },
    { "pbtest.Scalars", { b = 1 }, 'field "b": boolean expected, got number' },
    { "pbtest.Scalars", { str = 5 }, 'field "str": string expected, got number' },
    { "pbtest.Scalars", { db = "1" }, 'field "db": double expected, got string' },
    { "pbtest.Scalars", { color = "PURPLE" }, 'field "color": "PURPLE" is not a value of enum pbtest.Color' },
    { "pbtest.Scalars", { color = true }, 'field "color": enum value name or number expected, got boolean' },
    { "pbtest.Repeated", { ints = 5 }, 'field "ints": table (array) expected, got number' },
    { "pbtest.Repeated", { ints = { 1, "x" } }, 'field "ints[2]": int32 expected, got string' },
    { "pbtest.Repeated", { ints = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, true } },
      'field "ints[18]": int32 expected, got boolean' },
    { "pbtest.Repeated", { names = { "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17", 18 } },
      'field "names[18]": string expected, got number' },
    { "pbtest.Maps", { scores = { a = "x" } }, 'field "scores["a"]": int32 expected, got string' },
    { "pbtest.Maps", { names = { x = "y" } }, 'field "names["x"]": int64 expected, got string' },
    { "pbtest.Maps", { points = { [3] = { x = {} } } }, 'field "points[3].x": int32 expected, got table' },
    { "pbtest.Outer", { inner = 5 }, 'field "inner": table expected, got number' },
    { "pbtest.Node", cycle, "nesting deeper than 100 levels (does a table contain itself?)" },
  }
  for _, c in ipairs(cases) do expect_error(c[3], pb.encode, c[1], c[2]) end
  expect_error("bad argument #2", pb.encode, "pbtest.Point", "x")
  expect_error("bad argument #1", pb.encode, nil, {})
end

function T.malformed()
  load_schema()
  local cases = {
    { "pbtest.Scalars", bytes(8, 128), 'field "i32": truncated or malformed int32 value at byte 1' },
    { "pbtest.Scalars", bytes(8), "truncated or malformed int32 value at byte 1" },
    { "pbtest.Scalars", bytes(8) .. string.rep(bytes(255), 10) .. bytes(1), "truncated or malformed int32 value" },
    { "pbtest.Scalars", bytes(128), "truncated tag at byte 0" },
    { "pbtest.Scalars", bytes(0), "invalid field number at byte 0" },
    { "pbtest.Scalars", bytes(114, 5, 97, 98), 'field "str": string length past the end of the input at byte 1' },
    { "pbtest.Scalars", bytes(114, 255, 255, 255, 255, 15, 97), "string length past the end of the input" },
    { "pbtest.Scalars", bytes(10, 1, 97), 'field "i32": wire type 2 at byte 0 does not fit a int32 field (expected 0)' },
    { "pbtest.Scalars", bytes(13, 0, 0, 0, 0), "wire type 5 at byte 0 does not fit a int32 field" },
    { "pbtest.Scalars", bytes(97, 0, 0, 0, 0, 0, 0, 0), 'field "db": truncated or malformed double value at byte 1' },
    { "pbtest.Scalars", bytes(151, 3), "malformed unknown field 50 at byte 0" },
    { "pbtest.Scalars", bytes(147, 3, 8, 1), "malformed unknown field 50 at byte 0" },
    { "pbtest.Scalars", bytes(148, 3), "malformed unknown field 50 at byte 0" },
    { "pbtest.Repeated", bytes(10, 5, 1), 'field "ints": packed field length past the end of the input at byte 1' },
    { "pbtest.Repeated", bytes(66, 3, 1, 2, 3), 'field "fixeds": truncated or malformed fixed32 value at byte 2' },
    { "pbtest.Repeated", bytes(50, 0, 50, 1, 8), 'field "points[2].x": truncated or malformed int32 value at byte 5' },
    { "pbtest.Maps", bytes(10, 2, 16, 128), 'field "scores[""]": truncated or malformed int32 value at byte 3' },
    { "pbtest.Maps", bytes(10, 2, 18, 0), "wire type 2 at byte 2 does not fit a int32 field" },
    { "pbtest.Maps", bytes(10, 1, 0), "malformed map entry at byte 2" },
    { "pbtest.Outer", bytes(10, 3, 8, 1, 128), 'field "inner": truncated tag at byte 4' },
  }
  for _, c in ipairs(cases) do expect_error(c[3], pb.decode, c[1], c[2]) end
  expect_error("bad argument #2", pb.decode, "pbtest.Point", {})
end

function T.introspection()
  load_schema()
  local names = {}
  for _, name in ipairs(pb.types()) do names[name] = true end
  for _, name in ipairs({ "pbtest.Scalars", "pbtest.Outer.Inner", "pbtest.Maps.ScoresEntry", "legacy.Legacy" }) do
    assert(names[name], name)
  end
  local fields = pb.fields(".pbtest.Choice")
  deep_equal(fields[1], { name = "label", number = 1, type = "string", label = "optional" }, "label")
  deep_equal(fields[2], { name = "point", number = 2, type = "message", label = "optional", typeName = "pbtest.Point",
    oneof = "value" }, "point")
  deep_equal(pb.fields("pbtest.Maps")[1], { name = "scores", number = 1, type = "map", label = "repeated",
    typeName = "pbtest.Maps.ScoresEntry" }, "map")
  deep_equal(pb.fields("legacy.Legacy")[2], { name = "name", number = 2, type = "string", label = "optional",
    default = "nobody" }, "default")
  assert(pb.fields("pbtest.Repeated")[1].packed == true)
  assert(pb.fields("pbtest.Nope") == nil)
  assert(pb.enum("pbtest.Color", "BLUE") == 3)
  assert(pb.enum("pbtest.Color", "CRIMSON") == 1)
  assert(pb.enum("pbtest.Color", 1) == "RED")
  assert(pb.enum(".pbtest.Color", 99) == nil)
  assert(pb.enum("pbtest.Outer.Inner.Kind", "KIND_B") == 1)
  assert(pb.enum("legacy.Level", "MID") == 10)
  assert(pb.enum("pbtest.Nope", 1) == nil)
end

-- Values at every edge of every field type, for the codecs LuaJIT compiles
-- per message: each must give what the C codec gives, bytes or error.
local function edge_cases()
  local long = string.rep("x", 200)
  local cycle = { value = 1 }
  cycle.child = cycle
  local deep = { value = 0 }
  for i = 1, 99 do deep = { value = i, child = deep } end
  local cases = {
    { "pbtest.Scalars", {} },
    { "pbtest.Scalars", { i32 = 0, i64 = 0, u32 = 0, u64 = 0, s32 = 0, s64 = 0, f32 = 0, f64 = 0, sf32 = 0, sf64 = 0,
      fl = 0, db = 0, b = false, str = "", by = "", color = 0 } },
    { "pbtest.Scalars", { db = -0.0, fl = -0.0 } },
    { "pbtest.Scalars", { fl = 1e-50, db = 1e-310 } },
    { "pbtest.Scalars", { fl = 1e39 } }, { "pbtest.Scalars", { fl = -1e39 } }, { "pbtest.Scalars", { fl = 0 / 0 } },
    { "pbtest.Scalars", { db = 0 / 0, fl = math.huge } }, { "pbtest.Scalars", { db = -math.huge } },
    { "pbtest.Scalars", { fl = 3.4028234663852886e38, db = 1.7976931348623157e308 } },
    { "pbtest.Scalars", { i32 = -1, s32 = -1, sf32 = -1 } },
    { "pbtest.Scalars", { i32 = 2147483647, s32 = 2147483647, sf32 = 2147483647, u32 = 4294967295, f32 = 4294967295 } },
    { "pbtest.Scalars", { i32 = -2147483648, s32 = -2147483648, sf32 = -2147483648 } },
    { "pbtest.Scalars", { i32 = 127, u32 = 128, i64 = 16383, u64 = 16384, s32 = 63, s64 = -64 } },
    { "pbtest.Scalars", { i64 = -1, sf64 = -1, s64 = -1 } },
    { "pbtest.Scalars", { i64 = -TWO_63, sf64 = -TWO_63, s64 = -TWO_63 } },
    { "pbtest.Scalars", { i64 = TWO_63, sf64 = TWO_63, s64 = TWO_63 } },
    { "pbtest.Scalars", { u64 = TWO_64, f64 = TWO_64 } }, { "pbtest.Scalars", { u64 = TWO_63, f64 = TWO_63 + 4096 } },
    { "pbtest.Scalars", { u64 = TWO_64 - 2048, f64 = TWO_53 + 2 } },
    { "pbtest.Scalars", { s64 = 4503599627370495 }, }, { "pbtest.Scalars", { s64 = -4503599627370496 } },
    { "pbtest.Scalars", { s64 = TWO_53 }, }, { "pbtest.Scalars", { s64 = -TWO_53 - 2 } },
    { "pbtest.Scalars", { i64 = 4294967296, u64 = 4294967295, f64 = 4294967296, i32 = 65535 } },
    { "pbtest.Scalars", { i32 = 1.5 } }, { "pbtest.Scalars", { u32 = -1 } }, { "pbtest.Scalars", { u32 = 4294967296 } },
    { "pbtest.Scalars", { i64 = 0.5 } }, { "pbtest.Scalars", { u64 = -1 } }, { "pbtest.Scalars", { sf32 = 0 / 0 } },
    { "pbtest.Scalars", { b = true, color = "BLUE", str = long, by = "\0\255" } },
    { "pbtest.Scalars", { color = "CRIMSON" } }, { "pbtest.Scalars", { color = 99 } }, { "pbtest.Scalars", { color = -5 } },
    { "pbtest.Scalars", { color = "PURPLE" } }, { "pbtest.Scalars", { color = true } }, { "pbtest.Scalars", { b = 1 } },
    { "pbtest.Scalars", { str = 5 } }, { "pbtest.Scalars", { db = "1" } }, { "pbtest.Scalars", { i32 = "5" } },
    { "pbtest.Repeated", { ints = {}, names = {}, points = {} } },
    { "pbtest.Repeated", { ints = { 1, -1, 300, 0 }, sints = { -1, 1, -TWO_53, TWO_53 }, doubles = { 0, -0.0, 1.5 },
      unpacked_ints = { 0, -2, 2 }, names = { "", "a", long }, points = { {}, { x = 1 }, { y = -1 } },
      colors = { "RED", 2, 0 }, fixeds = { 0, 4294967295 }, flags = { true, false } } },
    { "pbtest.Repeated", { ints = { 1, nil, 3 } } }, { "pbtest.Repeated", { flags = { 1 } } },
    { "pbtest.Repeated", { points = { 5 } } }, { "pbtest.Repeated", { ints = 5 } },
    { "pbtest.Maps", { scores = { a = 1, [""] = 0, [long] = -1 }, names = { [-1] = "m", [0] = "", [TWO_53] = "b" },
      flagged = { [true] = {}, [false] = { x = 2 } }, colors = { [7] = "GREEN", [0] = 0 }, points = { [-3] = { y = 3 } } } },
    { "pbtest.Maps", { scores = { a = "x" } } }, { "pbtest.Maps", { names = { x = "y" } } },
    { "pbtest.Maps", { flagged = { [true] = 5 } } },
    { "pbtest.Choice", { label = "l", number = 0, text = "t", point = { x = 1 }, maybe = 0 } },
    { "pbtest.Choice", { number = 3, point = { x = 1 } } }, { "pbtest.Choice", { point = {} } }, { "pbtest.Choice", { maybe = 0 } },
    { "pbtest.Node", deep }, { "pbtest.Node", { value = 0, child = deep } }, { "pbtest.Node", cycle },
    { "pbtest.Node", { children = { deep, { children = { {}, {} } } } } },
    { "pbtest.Outer", { inner = { kind = "KIND_B", note = long }, inners = { { kind = 1 }, {} }, legacy = { id = 1 } } },
    { "pbtest.Outer", { inner = 5 } }, { "pbtest.Outer", { legacy = {} } },
    { "legacy.Legacy", { id = 0 } }, { "legacy.Legacy", {} }, { "legacy.Legacy", { id = 1, grp = { a = 1 } } },
    { "legacy.Legacy", with(LEGACY_DEFAULTS, { level = "LOW", unpacked = { 1, 2 }, packed = { 3, -4 } }) },
    { "pbtest.Sparse", { low = 1, high = 2, top = 3 } },
    { "pbtest.Point", "x" }, { "pbtest.Point", setmetatable({}, { __index = function() return 1 end }) },
    { "pbtest.Point", { x = 1, z = 2, [1] = 3 } },
  }
  local big = {}
  for i = 1, 3000 do big[i] = { x = i, y = -i } end
  cases[#cases + 1] = { "pbtest.Repeated", { points = big, names = { string.rep("y", 20000) } } }
  cases[#cases + 1] = { "pbtest.Node", { children = { { children = big } } } }
  return cases
end

-- Inputs for decoding: the encoding of every edge case, and bytes at the
-- edges of the wire format.
local function decode_inputs(cases)
  local inputs = {}
  for _, c in ipairs(cases) do
    local ok, encoded = pcall(pb.encode, c[1], c[2])
    if ok then inputs[#inputs + 1] = { c[1], encoded } end
  end
  local long_varints = { bytes(8) .. string.rep(bytes(255), 9) .. bytes(1), bytes(8) .. string.rep(bytes(128), 9) .. bytes(127),
    bytes(16) .. string.rep(bytes(255), 9) .. bytes(1), bytes(16) .. string.rep(bytes(255), 6) .. bytes(63),
    bytes(24) .. string.rep(bytes(255), 9) .. bytes(1), bytes(32) .. string.rep(bytes(255), 9) .. bytes(1),
    bytes(40) .. string.rep(bytes(255), 9) .. bytes(1), bytes(48) .. string.rep(bytes(255), 9) .. bytes(1),
    bytes(48) .. string.rep(bytes(254), 9) .. bytes(1), bytes(40, 254, 255, 255, 255, 15), bytes(104, 128, 128, 128, 128, 16),
    bytes(128, 8, 5, 8, 7), bytes(8, 1, 8, 2), bytes(128, 7, 5), bytes(8) .. string.rep(bytes(255), 10) .. bytes(1),
    bytes(128, 1), bytes(93, 0, 0, 192, 127), bytes(97, 1, 0, 0, 0, 0, 0, 240, 127), bytes(130, 1, 2, 195, 169),
    bytes(93, 0, 0, 128, 127), bytes(93, 0, 0, 128, 255), bytes(93, 1, 0, 128, 255), bytes(93, 255, 255, 255, 255),
    bytes(97, 0, 0, 0, 0, 0, 0, 240, 255), bytes(97, 120, 26, 1, 116, 0, 0, 255, 255),
    bytes(97, 0, 0, 0, 0, 0, 0, 248, 255), bytes(97, 0, 0, 0, 0, 1, 0, 240, 127) }
  for _, b in ipairs(long_varints) do inputs[#inputs + 1] = { "pbtest.Scalars", b } end
  local wire = {
    { "pbtest.Repeated", bytes(8, 1, 10, 2, 2, 3, 8, 4) }, { "pbtest.Repeated", bytes(10, 0) },
    { "pbtest.Repeated", bytes(66, 4, 1, 0, 0, 0, 69, 2, 0, 0, 0) }, { "pbtest.Repeated", bytes(26, 8) .. string.rep(bytes(0), 8) },
    { "pbtest.Repeated", bytes(50, 2, 8, 1, 58, 2, 1, 99) }, { "pbtest.Repeated", bytes(72, 2, 74, 2, 0, 1) },
    { "pbtest.Maps", bytes(10, 0, 10, 5, 16, 1, 10, 1, 97) }, { "pbtest.Maps", bytes(26, 2, 8, 1, 26, 0) },
    { "pbtest.Maps", bytes(26, 6, 18, 2, 8, 1, 18, 0) }, { "pbtest.Maps", bytes(10, 3, 24, 1, 0) },
    { "pbtest.Choice", bytes(32, 5, 26, 1, 97) }, { "pbtest.Choice", bytes(18, 2, 8, 1, 32, 5, 18, 2, 16, 2) },
    { "pbtest.Choice", bytes(18, 2, 8, 1, 18, 2, 16, 2) }, { "pbtest.Choice", bytes(40, 0) },
    { "pbtest.Outer", bytes(10, 2, 8, 1, 10, 2, 18, 0) }, { "pbtest.Outer", bytes(26, 0) }, { "pbtest.Outer", bytes(26, 2, 8, 3) },
    { "pbtest.Outer", bytes(10, 2, 8, 7) }, { "legacy.Legacy", bytes(8, 1, 115, 120, 5, 116, 58, 1, 120) },
    { "legacy.Legacy", bytes(8, 1, 90, 2, 3, 4, 88, 5) }, { "legacy.Legacy", bytes(48, 10) }, { "pbtest.Sparse", bytes(128, 218, 196, 9, 1) },
    { "pbtest.Sparse", bytes(248, 255, 255, 255, 15, 1) }, { "pbtest.Sparse", bytes(248, 255, 255, 255, 31, 1) },
    { "pbtest.Node", bytes(18, 2, 18, 0) }, { "pbtest.Point", bytes(9, 1, 2, 3, 4, 5, 6, 7, 8, 21, 1, 2, 3, 4, 34, 1, 0) },
    { "pbtest.Point", bytes(11, 12) }, { "pbtest.Point", bytes(14) }, { "pbtest.Point", bytes(8) }, { "pbtest.Point", bytes(34, 5, 0) },
  }
  for _, w in ipairs(wire) do inputs[#inputs + 1] = w end
  local nested = ""
  for _ = 1, 101 do nested = bytes(18, #nested) .. nested end
  inputs[#inputs + 1] = { "pbtest.Node", nested:sub(1, 100) }
  return inputs
end

local function canonical(v)
  if type(v) ~= "table" then
    if v ~= v then return "nan" end
    if v == 0 and 1 / v < 0 then return "-0" end
    return type(v) .. ":" .. tostring(v)
  end
  local keys = {}
  for k in pairs(v) do keys[#keys + 1] = k end
  table.sort(keys, function(a, b) return canonical(a) < canonical(b) end)
  local parts = {}
  for _, k in ipairs(keys) do parts[#parts + 1] = canonical(k) .. "=" .. canonical(v[k]) end
  return "{" .. table.concat(parts, ",") .. "}"
end

local function outcome(fn, ...)
  local ok, result = pcall(fn, ...)
  if not ok then return "error " .. tostring(result) end
  return type(result) == "table" and canonical(result) or "bytes " .. hex(result)
end

function T.compiled_codecs_match_the_walker()
  if not jit then return end  -- PUC Lua has the C codecs alone
  load_schema()
  local cases = edge_cases()
  local inputs = decode_inputs(cases)
  -- With the compiler off when a type is first used, pb keeps to its C codecs.
  jit.off()
  load_schema()
  local encoded, decoded = {}, {}
  for i, c in ipairs(cases) do encoded[i] = outcome(pb.encode, c[1], c[2]) end
  for i, c in ipairs(inputs) do decoded[i] = outcome(pb.decode, c[1], c[2]) end
  jit.on()
  load_schema()
  local function compare(what, i, c, got, expected, round)
    if got ~= expected then
      error(string.format("%s, round %d, case %d (%s %s): %s, expected %s", what, round, i, c[1], hex(tostring(c[2])),
        got, expected), 0)
    end
  end
  -- Rounds enough for the trace compiler to take the loops and calls.
  for round = 1, 100 do
    for i, c in ipairs(cases) do compare("encode", i, c, outcome(pb.encode, c[1], c[2]), encoded[i], round) end
    for i, c in ipairs(inputs) do compare("decode", i, c, outcome(pb.decode, c[1], c[2]), decoded[i], round) end
  end
end

-- The C codec behind a module function: on LuaJIT pb.encode and pb.decode
-- are Lua functions in front of it (their upvalues of the same name).
local function c_codec(fn)
  for i = 1, 50 do
    local name, value = debug.getupvalue(fn, i)
    if name == nil then break end
    if (name == "encode" or name == "decode") and type(value) == "function" then return value end
  end
  return fn
end

-- The fuzz target's mapping from input to call: the first byte picks the
-- type, the rest is the message. Returns normally when pb.decode raises a
-- pb.decode error, or succeeds with a table that encodes to bytes decoding
-- to the same table; either way the C codecs must give the same outcome.
local FUZZ_TYPES = { "pbtest.Scalars", "pbtest.Repeated", "pbtest.Maps", "pbtest.Choice", "pbtest.Node", "pbtest.Outer",
  "legacy.Legacy", "pbtest.Sparse" }

function T.decode_any(input)
  if not T.loaded then
    load_schema()
    T.loaded = true
  end
  if #input == 0 then return end
  local type_name = FUZZ_TYPES[input:byte(1) % #FUZZ_TYPES + 1]
  local body = input:sub(2)
  local decoded_outcome = outcome(pb.decode, type_name, body)
  local walker_outcome = outcome(c_codec(pb.decode), type_name, body)
  if decoded_outcome ~= walker_outcome then
    error(type_name .. " decoded as " .. decoded_outcome .. " but the C decoder gives " .. walker_outcome, 0)
  end
  local ok, decoded = pcall(pb.decode, type_name, body)
  if not ok then
    if not string.find(decoded, "pb.decode(", 1, true) then error(decoded, 0) end
    return
  end
  local encoded = pb.encode(type_name, decoded)
  if encoded ~= c_codec(pb.encode)(type_name, decoded) then error(type_name .. ": the C encoder writes other bytes", 0) end
  deep_equal(pb.decode(type_name, encoded), decoded, type_name .. " round trip")
end

return T
