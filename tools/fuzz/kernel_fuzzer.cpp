// libFuzzer target for the chunk-code kernels (src/kernels/chunk_codes.h), the row
// kernels (src/kernels/row_codes.h) and the pattern counter (src/kernels/pattern_counts.h),
// checked against the plain loops in reference.h. Built with
// -fsanitize=fuzzer,address,undefined by tools/fuzz/run.sh.
//
// Input layout (little-endian), chosen so that mutations of a few bytes move
// between the kernel's paths:
//   byte 0      bits 0-1: how k is read from bytes 1-4 (small, edge table,
//               any value, log-scaled); bit 2: elements from one byte each
//               (a small alphabet) or four bytes each (raw words); bit 3:
//               repeat the elements up to bytes 6-7 times; bit 4: the rest
//               is a code to decode, not elements to encode (bytes 6-7 then
//               give the length of the last chunk); bit 5: the rest is a
//               matrix for the row kernels (src/kernels/row_codes.h): byte 6 its
//               rows, byte 7 its columns (mod 64), bit 6 double cells;
//               bit 7 (before the others): the rest is keys for the pattern
//               counter, byte 6 their width (mod 24), byte 7 where the
//               second slice of keys starts; with bit 6 too, the keys are
//               row codes of byte 6 (mod 24) cells in chunks of 1 + byte 1
//               (mod 8), each byte folded into its chunk's range
//   bytes 1-4   k
//   byte 5      input start offset, 0-15 elements, and output offset
//   bytes 6-7   repeat count
//   rest        elements
// The input is copied into a buffer of exactly its size, so AddressSanitizer
// sees any read past its end; the output likewise.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "chunk_codes.h"
#include "pattern_counts.h"
#include "reference.h"
#include "row_codes.h"

#include <sanitizer/asan_interface.h>

namespace {

using std::int32_t;
using std::int64_t;
using std::uint32_t;

constexpr int64_t int_max = 2147483647;
constexpr int64_t max_elements = int64_t{1} << 14;

uint32_t le32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

int64_t edge_size(uint32_t i) {
  // 1-40, then 2^j - 2 .. 2^j + 2 for every j, then the top of the range.
  if (i % 200 < 40) return i % 200 + 1;
  const uint32_t e = i % 200 - 40;
  if (e < 32 * 5) {
    const int64_t k = (int64_t{1} << (e / 5)) + static_cast<int64_t>(e % 5) - 2;
    return std::min<int64_t>(std::max<int64_t>(k, 1), int_max);
  }
  return int_max - static_cast<int64_t>(e % 2);
}

int64_t read_k(unsigned how, uint32_t raw) {
  switch (how) {
    case 0:
      return 1 + raw % 40;
    case 1:
      return edge_size(raw);
    case 2:
      return 1 + static_cast<int64_t>(raw % static_cast<uint32_t>(int_max));
    default: {
      const unsigned bits = 1 + raw % 31;
      return 1 + static_cast<int64_t>((raw >> 5) & ((uint32_t{1} << bits) - 1)) %
                     int_max;
    }
  }
}

int32_t from_byte(uint8_t b) {
  static const uint32_t words[] = {0u,          1u,   0x80000000u, 0xFFFFFFFFu,
                                   2u,          0x80u, 0x100u,     0x7FFFFFFFu};
  // Low three bits pick a word; 0 and 1 are twice as likely as the rest.
  const unsigned i = b & 7u;
  if (i >= 6) return static_cast<int32_t>(i - 6);
  return static_cast<int32_t>(words[i] ^ (static_cast<uint32_t>(b >> 3) << 9));
}

[[noreturn]] void fail(const char *what, long long n, long long k, long long at) {
  std::fprintf(stderr, "%s: n=%lld k=%lld at %lld\n", what, n, k, at);
  std::abort();
}

// Decodes `code` (exactly sized, so ASan sees a read past it) as the code of
// n elements, n chosen from the code's length and `last`, and checks the
// kernel's refusal position and elements against the reference.
int decode_code(const uint8_t *body, size_t bytes, int64_t k, unsigned last) {
  const auto count = static_cast<int64_t>(bytes);
  int64_t n = 0;
  if (count > 0) n = (count - 1) * k + 1 + static_cast<int64_t>(last % static_cast<uint64_t>(k));
  auto *code = static_cast<unsigned char *>(std::malloc(bytes));
  std::memcpy(code, body, bytes);
  if (chunk_codes::count(n, k) != count) fail("count", n, k, count);

  // Every byte is checked for any n; elements are written only where they fit.
  reference::Decoded want;
  const bool small = n <= max_elements;
  reference::decode(code, n, k, small, want);
  const int64_t bad = chunk_codes::first_out_of_range(code, n, k);
  if (bad != want.first_bad) fail("first_out_of_range", n, k, bad);
  if (bad == 0 && small) {
    auto *out = static_cast<int32_t *>(std::malloc(static_cast<size_t>(n) * sizeof(int32_t)));
    chunk_codes::decode(code, n, k, out);
    for (int64_t j = 0; j < n; ++j) {
      if (out[j] != want.elements[static_cast<size_t>(j)]) fail("decoded element", n, k, j + 1);
    }
    std::free(out);
  }
  std::free(code);
  return 0;
}

// The row kernels on the matrix in `body`: both layouts against the vector
// reference row by row, then the codes decoded back both ways.
template <typename Cell>
int rows_case(const uint8_t *body, size_t bytes, int64_t k, int64_t n, int64_t p) {
  std::vector<Cell> x(static_cast<size_t>(n * p));
  for (size_t i = 0; i < x.size(); ++i) {
    const uint8_t b = bytes == 0 ? 0 : body[i % bytes];
    if (std::is_same<Cell, double>::value) {
      static const double values[] = {0.0, 1.0, -0.0, std::nan(""), 0.5, -3.0, 1e300, 0.0};
      x[i] = static_cast<Cell>(values[b & 7u]);
    } else {
      x[i] = static_cast<Cell>(from_byte(b));
    }
  }
  const int64_t m = chunk_codes::count(p, k);
  std::vector<unsigned char> text(static_cast<size_t>(n * m)), raw(static_cast<size_t>(n * m));
  row_codes::encode(x.data(), n, p, k, 0, n, text.data(), row_codes::RowMajor{m});
  row_codes::encode(x.data(), n, p, k, 0, n, raw.data(), row_codes::ColumnMajor{n});
  std::vector<int32_t> row;
  reference::Codes want;
  reference::Decoded back;
  std::vector<int32_t> expected(static_cast<size_t>(n * p));
  for (int64_t i = 0; i < n; ++i) {
    reference::row_of(x.data(), n, p, i, row);
    reference::codes(row.data(), p, k, want);
    reference::decode(want.bytes.data(), p, k, true, back);
    for (int64_t c = 0; c < m; ++c) {
      if (text[static_cast<size_t>(i * m + c)] != want.bytes[static_cast<size_t>(c)] ||
          raw[static_cast<size_t>(i + c * n)] != want.bytes[static_cast<size_t>(c)]) {
        fail("row code", n * p, k, i + 1);
      }
    }
    for (int64_t j = 0; j < p; ++j) expected[static_cast<size_t>(i + j * n)] = back.elements[static_cast<size_t>(j)];
  }
  if (row_codes::first_out_of_range(row_codes::ColumnMajorCodes{raw.data(), n}, p, k).row != 0) {
    fail("row range check", n * p, k, 0);
  }
  std::vector<int32_t> out(static_cast<size_t>(n * p));
  row_codes::decode(row_codes::ColumnMajorCodes{raw.data(), n}, p, k, out.data());
  if (out != expected) fail("row decoding", n * p, k, 0);
  const unsigned char *base = text.data();
  row_codes::decode(row_codes::row_pointers([base, m](int64_t i) { return base + i * m; }), n, p, k,
                    out.data());
  if (out != expected) fail("row decoding from row pointers", n * p, k, 0);
  return 0;
}

// The pattern counter on the keys in `body` (exactly sized), any keys or row
// codes of p cells in chunks of k (p < 0: any keys), fed in two slices,
// column-major: each key's count and first row, and the order, against the
// reference's map.
int patterns_case(const uint8_t *body, size_t bytes, int64_t width, int64_t p, int64_t k, int64_t split) {
  if (p >= 0) width = chunk_codes::count(p, k);
  const int64_t rows = width == 0 ? static_cast<int64_t>(bytes) : static_cast<int64_t>(bytes) / width;
  std::vector<unsigned char> keys(body, body + rows * width);
  if (p >= 0) {
    for (int64_t i = 0; i < rows; ++i) {
      for (int64_t c = 0; c < width; ++c) {
        unsigned char &b = keys[static_cast<size_t>(i * width + c)];
        b = static_cast<unsigned char>(65u + b % (1u << row_codes::chunk_length(p, k, c)));
      }
    }
  }
  pattern_counts::Counter counter =
      p >= 0 ? pattern_counts::Counter::for_codes(p, k, rows) : pattern_counts::Counter(width);
  const int64_t first = std::min(split, rows);
  for (const auto &slice : {std::make_pair(int64_t{0}, first), std::make_pair(first, rows - first)}) {
    auto *cols = static_cast<unsigned char *>(std::malloc(std::max<size_t>(static_cast<size_t>(slice.second * width), 1)));
    for (int64_t i = 0; i < slice.second; ++i) {
      for (int64_t c = 0; c < width; ++c) cols[i + c * slice.second] = keys[static_cast<size_t>((slice.first + i) * width + c)];
    }
    counter.add(cols, slice.second);
    std::free(cols);
  }
  const std::vector<reference::Pattern> want = reference::patterns(keys.data(), rows, width);
  if (counter.size() != static_cast<int64_t>(want.size())) fail("pattern count", rows, width, counter.size());
  const std::vector<uint32_t> counts = counter.counts();
  const std::vector<uint32_t> order = pattern_counts::Counter::order(counts);
  for (size_t r = 0; r < want.size(); ++r) {
    const uint32_t e = order[r];
    if (std::memcmp(counter.key(e), want[r].key.data(), static_cast<size_t>(width)) != 0 ||
        counts[e] != want[r].count || counter.first(e) != want[r].first) {
      fail("pattern", rows, width, static_cast<long long>(r) + 1);
    }
  }
  return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 8) return 0;
  const unsigned flags = data[0];
  const int64_t k = read_k(flags & 3u, le32(data + 1));
  const int64_t in_offset = data[5] & 15u;
  const int64_t out_offset = data[5] >> 4;
  const unsigned repeat =
      (flags & 8u) ? 1u + (static_cast<unsigned>(data[6]) | data[7] << 8u) : 1u;
  const uint8_t *body = data + 8;
  const size_t body_size = size - 8;
  if (flags & 128u) {
    const bool codes = (flags & 64u) != 0;
    return patterns_case(body, body_size, data[6] % 24, codes ? data[6] % 24 : -1, 1 + data[1] % 8, data[7]);
  }
  if (flags & 32u) {
    const int64_t n = data[6];
    const int64_t p = data[7] % 64;
    return (flags & 64u) ? rows_case<double>(body, body_size, k, n, p)
                         : rows_case<int32_t>(body, body_size, k, n, p);
  }
  if (flags & 16u) {
    return decode_code(body, body_size, k, static_cast<unsigned>(data[6]) | data[7] << 8u);
  }

  std::vector<int32_t> unit;
  if (flags & 4u) {
    for (size_t i = 0; i + 4 <= body_size; i += 4) {
      unit.push_back(static_cast<int32_t>(le32(body + i)));
    }
  } else {
    for (size_t i = 0; i < body_size; ++i) unit.push_back(from_byte(body[i]));
  }
  int64_t n = static_cast<int64_t>(unit.size()) * repeat;
  n = std::min(n, max_elements);

  // Exactly sized buffers: the offset lies inside, poisoned, so a read before
  // the start is caught as well as one past the end.
  auto *in = static_cast<int32_t *>(
      std::malloc(static_cast<size_t>(in_offset + n) * sizeof(int32_t)));
  int32_t *x = in + in_offset;
  for (int64_t j = 0; j < n; ++j) x[j] = unit[static_cast<size_t>(j) % unit.size()];
  ASAN_POISON_MEMORY_REGION(in, static_cast<size_t>(in_offset) * sizeof(int32_t));

  reference::Codes want;
  reference::codes(x, n, k, want);
  const int64_t count = chunk_codes::count(n, k);
  if (count != static_cast<int64_t>(want.bytes.size())) {
    std::fprintf(stderr, "count(%lld, %lld) = %lld, want %zu\n", static_cast<long long>(n),
                 static_cast<long long>(k), static_cast<long long>(count), want.bytes.size());
    std::abort();
  }

  auto *buf = static_cast<char *>(std::malloc(static_cast<size_t>(out_offset + count)));
  ASAN_POISON_MEMORY_REGION(buf, static_cast<size_t>(out_offset));
  char *out = buf + out_offset;
  std::memset(out, 0x5A, static_cast<size_t>(count));
  chunk_codes::encode(x, n, k, out);
  const int64_t zero = chunk_codes::first_zero(out, count);

  for (int64_t i = 0; i < count; ++i) {
    if (static_cast<unsigned char>(out[i]) != want.bytes[static_cast<size_t>(i)]) {
      std::fprintf(stderr, "n=%lld k=%lld in_offset=%lld: chunk %lld is 0x%02X, want 0x%02X\n",
                   static_cast<long long>(n), static_cast<long long>(k),
                   static_cast<long long>(in_offset), static_cast<long long>(i + 1),
                   static_cast<unsigned char>(out[i]), want.bytes[static_cast<size_t>(i)]);
      std::abort();
    }
  }
  if (zero != want.first_zero) {
    std::fprintf(stderr, "n=%lld k=%lld: first_zero %lld, want %lld\n",
                 static_cast<long long>(n), static_cast<long long>(k),
                 static_cast<long long>(zero), static_cast<long long>(want.first_zero));
    std::abort();
  }

  // The raw path: every byte the reference's, zero bytes included, and so
  // the string's bytes wherever those hold no zero byte.
  auto *raw = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(count)));
  chunk_codes::encode(x, n, k, raw);
  for (int64_t i = 0; i < count; ++i) {
    if (raw[i] != want.bytes[static_cast<size_t>(i)] ||
        (zero == 0 && raw[i] != static_cast<unsigned char>(out[i]))) {
      fail("raw chunk", n, k, i + 1);
    }
  }

  // Decoded back: never refused (every code the encoder makes is one its
  // chunks can have), and every element a code holds is the input's truth
  // (TRUE unless 0 or NA), whatever words the input holds.
  reference::Decoded back;
  reference::decode(raw, n, k, true, back);
  const int64_t bad = chunk_codes::first_out_of_range(raw, n, k);
  if (bad != 0 || back.first_bad != 0) {
    fail("first_out_of_range of a code", n, k, bad);
  }
  auto *dec = static_cast<int32_t *>(std::malloc(static_cast<size_t>(n) * sizeof(int32_t)));
  chunk_codes::decode(raw, n, k, dec);
  for (int64_t j = 0; j < n; ++j) {
    const int32_t e = dec[j];
    if (e != back.elements[static_cast<size_t>(j)] ||
        (e != chunk_codes::na_logical && e != static_cast<int32_t>(reference::truth(x[j])))) {
      fail("round trip element", n, k, j + 1);
    }
  }
  std::free(dec);
  std::free(raw);

  ASAN_UNPOISON_MEMORY_REGION(buf, static_cast<size_t>(out_offset));
  ASAN_UNPOISON_MEMORY_REGION(in, static_cast<size_t>(in_offset) * sizeof(int32_t));
  std::free(buf);
  std::free(in);
  return 0;
}
