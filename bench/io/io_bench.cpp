// The data services against the libraries they are measured by, on the
// same data in the same binary:
//   inflate      ZipLibUtils::Uncompress  vs zlib uncompress (told the exact size)
//   deflate-9    ZipLibUtils::Compress    vs zlib compress2(..., 9)
//   MD5, SHA-1   MD5Hashing               vs raw OpenSSL EVP calls
//   CRC-32       CRC32Hashing             vs zlib crc32
// Goals: inflate at least as fast, deflate within 1.1x with no worse ratio,
// digests within 1.1x, CRC-32 at least 3x faster.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "io/crc32_hashing.h"
#include "io/md5_hashing.h"
#include "io/zip_lib_utils.h"

namespace {

using tessera::CRC32Hashing;
using tessera::MD5Hashing;
using tessera::ZipLibUtils;

// Script-like text with some numbers: what the framework mostly compresses
// (scripts, JSON configurations, manifests).
const std::vector<uint8_t>& Corpus(size_t size) {
  // One entry per size, kept until exit. A returned reference holds only until a call with a new
  // size, since push_back may move the entries; each benchmark calls this once and is done with
  // the reference before the next one starts.
  static std::vector<std::vector<uint8_t>> cache;
  for (const auto& c : cache) {
    if (c.size() == size) return c;
  }
  // The generator starts from the same seed for each size, so runs are comparable and a smaller
  // corpus is the beginning of a larger one.
  std::mt19937 rng(12345);
  const char* words[] = {"local ",   "function ", "return ", "end\n",    "self.",  "if ",      " then\n",
                         "value",    " = ",       "nil",     "{",        "}",      "\"name\":", "\"crc\":",
                         "table.",   "insert(",   ")",       ", ",       "for i = 1, #list do\n", "\t"};
  std::vector<uint8_t> out;
  out.reserve(size);
  while (out.size() < size) {
    // About one token in five is a number of one to five digits, which keeps the text from being a
    // mere repetition of the word list.
    if (rng() % 5 == 0) {
      std::string number = std::to_string(rng() % 100000);
      out.insert(out.end(), number.begin(), number.end());
    } else {
      const char* w = words[rng() % std::size(words)];
      out.insert(out.end(), w, w + std::strlen(w));
    }
  }
  // The last token may run past the end. Cutting to the exact size also matters to the cache,
  // which finds entries by their length.
  out.resize(size);
  cache.push_back(std::move(out));
  return cache.back();
}

std::vector<uint8_t> ZlibCompress9(const std::vector<uint8_t>& input) {
  // compressBound is zlib's worst case, so the output always fits. n goes in as the capacity and
  // comes back as the packed length, to which the buffer is then cut.
  std::vector<uint8_t> out(compressBound(uLong(input.size())));
  uLongf n = out.size();
  compress2(out.data(), &n, input.data(), uLong(input.size()), 9);
  out.resize(n);
  return out;
}

// Callers pass the plain size, for inflate as well, so both directions report throughput in
// uncompressed bytes.
void SetBytes(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// ---------------------------------------------------------------- inflate

void BM_Inflate_ZipLibUtils(benchmark::State& state) {
  const auto& input = Corpus(size_t(state.range(0)));
  // Packed by zlib before timing starts, so both inflate benchmarks decode the same stream.
  auto packed = ZlibCompress9(input);
  for (auto _ : state) benchmark::DoNotOptimize(ZipLibUtils::Uncompress(packed));
  SetBytes(state, input.size());
}

void BM_Inflate_ZlibUncompress(benchmark::State& state) {
  const auto& input = Corpus(size_t(state.range(0)));
  auto packed = ZlibCompress9(input);
  for (auto _ : state) {
    // Allocating and zero-filling a new buffer in each iteration is part of the measured time.
    std::vector<uint8_t> out(input.size());
    uLongf n = out.size();
    uncompress(out.data(), &n, packed.data(), uLong(packed.size()));
    benchmark::DoNotOptimize(out);
  }
  SetBytes(state, input.size());
}

// ---------------------------------------------------------------- deflate level 9

void BM_Deflate9_ZipLibUtils(benchmark::State& state) {
  const auto& input = Corpus(size_t(state.range(0)));
  size_t packedSize = 0;
  for (auto _ : state) {
    auto packed = ZipLibUtils::Compress(input);
    packedSize = packed.size();
    benchmark::DoNotOptimize(packed);
  }
  SetBytes(state, input.size());
  // Plain size over packed size: 4096 bytes packed into 1024 would give 4.0, and higher is better.
  // The input is the same in each iteration, so the last packed size stands for them all.
  state.counters["ratio"] = double(input.size()) / double(packedSize);
}

void BM_Deflate9_ZlibCompress2(benchmark::State& state) {
  const auto& input = Corpus(size_t(state.range(0)));
  size_t packedSize = 0;
  for (auto _ : state) {
    auto packed = ZlibCompress9(input);
    packedSize = packed.size();
    benchmark::DoNotOptimize(packed);
  }
  SetBytes(state, input.size());
  state.counters["ratio"] = double(input.size()) / double(packedSize);
}

// ---------------------------------------------------------------- digests

std::string RawEvpHex(const EVP_MD* md, const std::vector<uint8_t>& input) {
  // Room for the longest digest OpenSSL has; len receives the real length, 16 for MD5 and 20 for
  // SHA-1, giving 32 or 40 hex characters. The context is created and freed on each call, so that
  // cost is part of the baseline.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, md, nullptr);
  EVP_DigestUpdate(ctx, input.data(), input.size());
  EVP_DigestFinal_ex(ctx, digest, &len);
  EVP_MD_CTX_free(ctx);
  static const char* hex = "0123456789ABCDEF";
  std::string out(len * 2, '0');
  for (unsigned i = 0; i < len; ++i) {
    // High four bits first: the byte 0xA7 becomes "A7".
    out[2 * i] = hex[digest[i] >> 4];
    out[2 * i + 1] = hex[digest[i] & 15];
  }
  return out;
}

void BM_MD5_MD5Hashing(benchmark::State& state) {
  const auto& input = Corpus(size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(MD5Hashing::HashBytes(input));
  SetBytes(state, input.size());
}

void BM_MD5_RawEvp(benchmark::State& state) {
  const auto& input = Corpus(size_t(state.range(0)));
  // Fetched once outside the loop, so the algorithm lookup is not timed. The fetched object is
  // owned here and must be freed after the last use.
  EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(RawEvpHex(md, input));
  EVP_MD_free(md);
  SetBytes(state, input.size());
}

void BM_SHA1_Sha1Signature(benchmark::State& state) {
  const auto& input = Corpus(size_t(state.range(0)));
  // A view of the corpus bytes, not a copy, so no conversion to text is counted.
  std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  for (auto _ : state) benchmark::DoNotOptimize(MD5Hashing::Sha1Signature(text));
  SetBytes(state, input.size());
}

void BM_SHA1_RawEvp(benchmark::State& state) {
  const auto& input = Corpus(size_t(state.range(0)));
  EVP_MD* md = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(RawEvpHex(md, input));
  EVP_MD_free(md);
  SetBytes(state, input.size());
}

// ---------------------------------------------------------------- CRC-32

void BM_CRC32_CRC32Hashing(benchmark::State& state) {
  const auto& input = Corpus(size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(CRC32Hashing::HashBytes(input));
  SetBytes(state, input.size());
}

void BM_CRC32_ZlibCrc32(benchmark::State& state) {
  const auto& input = Corpus(size_t(state.range(0)));
  // A new zlib checksum starts from 0. The length is narrowed to uInt, which the largest size, 4
  // MiB, fits easily.
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0L, input.data(), uInt(input.size())));
  SetBytes(state, input.size());
}

// Begins with an arrow so that it can follow BENCHMARK(...) or another ->Arg. The sizes are 4 KiB,
// 256 KiB and 4 MiB.
#define SIZES ->Arg(4 << 10)->Arg(256 << 10)->Arg(4 << 20)

BENCHMARK(BM_Inflate_ZipLibUtils) SIZES;
BENCHMARK(BM_Inflate_ZlibUncompress) SIZES;
BENCHMARK(BM_Deflate9_ZipLibUtils) SIZES;
BENCHMARK(BM_Deflate9_ZlibCompress2) SIZES;
// The digests and checksums also run on 64 bytes, where the fixed cost of a call weighs more than
// the hashing speed.
BENCHMARK(BM_MD5_MD5Hashing)->Arg(64) SIZES;
BENCHMARK(BM_MD5_RawEvp)->Arg(64) SIZES;
BENCHMARK(BM_SHA1_Sha1Signature)->Arg(64) SIZES;
BENCHMARK(BM_SHA1_RawEvp)->Arg(64) SIZES;
BENCHMARK(BM_CRC32_CRC32Hashing)->Arg(64) SIZES;
BENCHMARK(BM_CRC32_ZlibCrc32)->Arg(64) SIZES;

}  // namespace
