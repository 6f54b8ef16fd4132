#pragma once
// The packet scrambler: a light XOR transform of one frame payload, its own
// inverse, shared by the client's parser and the game server.
//
// For a payload of n bytes: step = n mod 10 + 1, mark = n mod 20 when n is
// odd and n / 7 when n is even. Byte c (from 0) stays unchanged when
// c mod step = 0, is XORed with the mask byte when c = mark, and otherwise
// with byte (c mod 8) of the key counted from its least significant end.
// So the first byte never changes and a payload whose length is a multiple
// of 10 crosses the wire as it is.
//
// Thread-safe: it keeps a small per-thread table of XOR patterns for the last
// key it was given, so a steady key costs one pass of wide XORs per payload
// (32-byte vectors where the processor has them, else 16-byte ones).

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessera {

void ScramblePayload(std::span<std::uint8_t> payload, std::uint64_t key, std::uint8_t maskByte);
// The same transform applied while copying n bytes from `from` to `to`
// (which may be the same place, but must not overlap otherwise).
void ScrambleCopy(std::uint8_t* to, const std::uint8_t* from, std::size_t n, std::uint64_t key, std::uint8_t maskByte);
// The same for payload bytes offset .. offset+count-1 of an n-byte payload:
// `from` and `to` point at byte `offset`. Lets a payload be put together
// from pieces.
void ScrambleCopyPart(std::uint8_t* to, const std::uint8_t* from, std::size_t n, std::size_t offset, std::size_t count,
                      std::uint64_t key, std::uint8_t maskByte);
// ScrambleCopyPart without the 32-byte vectors it picks at run time on
// processors that have them, so tests can check both ways.
void ScrambleCopyPartNarrow(std::uint8_t* to, const std::uint8_t* from, std::size_t n, std::size_t offset,
                            std::size_t count, std::uint64_t key, std::uint8_t maskByte);
// A plain copy in 64-byte steps. The C library's copy of a few KiB between
// differently aligned places is several times slower on some processors
// than copying whole cache lines like this.
void CopyBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n);

// The same transform written byte by byte as defined above; the reference
// for tests and the fuzz target.
void ScramblePayloadReference(std::span<std::uint8_t> payload, std::uint64_t key, std::uint8_t maskByte);

}  // namespace tessera
