#ifndef VELOTARPIN_FUZZ_REFERENCE_H
#define VELOTARPIN_FUZZ_REFERENCE_H

// The chunk algorithm as its plainest loop, kept apart from the kernel in
// src/kernels/chunk_codes.h so that the fuzzers compare two independent
// implementations. No shortcuts: every element of every chunk goes through
// the accumulator, even the ones that are shifted out of the low byte long
// before the chunk ends, so a kernel that skips elements is checked against a
// loop that does not. An element is TRUE when it is neither 0 nor NA
// (INT32_MIN), whatever its other bits: the kernel's shortcut of OR-ing the
// raw word in is not modelled here.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace reference {

constexpr std::int32_t na_logical = -2147483647 - 1;

// An element's bit: TRUE is any value other than 0 and NA.
inline std::uint32_t truth(std::int32_t v) {
  return v != 0 && v != na_logical ? 1u : 0u;
}
// A double's: TRUE unless 0 or NaN (NA among them).
inline std::uint32_t truth(double v) {
  return !std::isnan(v) && v != 0.0 ? 1u : 0u;
}

// Row i of the n x p column-major matrix x as a vector of its truths (0 or
// 1), which the vector reference then codes: a row's code is its vector's.
template <typename Cell>
inline void row_of(const Cell *x, std::int64_t n, std::int64_t p,
                   std::int64_t i, std::vector<std::int32_t> &out) {
  out.clear();
  for (std::int64_t j = 0; j < p; ++j) {
    out.push_back(static_cast<std::int32_t>(truth(x[i + j * n])));
  }
}

struct Codes {
  std::vector<unsigned char> bytes; // one per chunk
  std::int64_t first_zero = 0;      // 1-based chunk number, 0 when none
};

// x[0, n) in chunks of k >= 1, n >= 0. Bounds are 64-bit: start + k stays
// below 2^32 for any k an R integer can hold.
inline void codes(const std::int32_t *x, std::int64_t n, std::int64_t k,
                  Codes &out) {
  out.bytes.clear();
  out.first_zero = 0;
  for (std::int64_t start = 0; start < n; start += k) {
    const std::int64_t end = start + k < n ? start + k : n;
    std::uint32_t acc = 0;
    for (std::int64_t j = start; j < end; ++j) {
      acc = (acc << 1) | truth(x[j]);
    }
    const auto byte = static_cast<unsigned char>((65u + acc) % 256u);
    out.bytes.push_back(byte);
    // The chunk that R could not hold: its code ends an R string early.
    if (byte == 0 && out.first_zero == 0) {
      out.first_zero = static_cast<std::int64_t>(out.bytes.size());
    }
  }
}

// Decoding, as plainly: chunk by chunk, element by element. A chunk of len
// elements takes element j from bit (len - 1 - j) of its byte minus 65 (mod
// 256) when that bit is one of the low eight, else NA; a chunk of len < 8
// elements can only have values below 2^len. first_bad is the 1-based
// position of the first byte that breaks this, 0 when none does; the
// elements are filled (when asked for) only then.
struct Decoded {
  std::vector<std::int32_t> elements;
  std::int64_t first_bad = 0;
};

// code[0, count) for n >= 0 elements in chunks of k >= 1.
inline void decode(const unsigned char *code, std::int64_t n, std::int64_t k,
                   bool elements, Decoded &out) {
  out.elements.clear();
  out.first_bad = 0;
  std::int64_t c = 0;
  for (std::int64_t start = 0; start < n; start += k, ++c) {
    const std::int64_t end = start + k < n ? start + k : n;
    const std::int64_t len = end - start;
    const unsigned value = (code[c] + 256u - 65u) % 256u;
    if (len < 8 && value >= (1u << len)) {
      out.first_bad = c + 1;
      out.elements.clear();
      return;
    }
    if (!elements) continue;
    for (std::int64_t j = start; j < end; ++j) {
      const std::int64_t place = end - 1 - j;
      out.elements.push_back(place >= 8 ? na_logical
                                        : static_cast<std::int32_t>((value >> place) & 1u));
    }
  }
}

// The distinct keys among `rows` keys of `width` bytes (key i at
// codes[i * width]), as plainly: a map from each key's bytes to its count
// and first row, then sorted most frequent first, ties by first row.
struct Pattern {
  std::string key;
  std::int64_t count;
  std::int64_t first;
};

inline std::vector<Pattern> patterns(const unsigned char *codes,
                                     std::int64_t rows, std::int64_t width) {
  std::map<std::string, Pattern> seen;
  for (std::int64_t i = 0; i < rows; ++i) {
    const std::string key(reinterpret_cast<const char *>(codes + i * width),
                          static_cast<std::size_t>(width));
    auto at = seen.find(key);
    if (at == seen.end()) {
      seen.emplace(key, Pattern{key, 1, i});
    } else {
      ++at->second.count;
    }
  }
  std::vector<Pattern> out;
  for (const auto &entry : seen) out.push_back(entry.second);
  std::sort(out.begin(), out.end(), [](const Pattern &a, const Pattern &b) {
    return a.count != b.count ? a.count > b.count : a.first < b.first;
  });
  return out;
}

} // namespace reference

#endif
