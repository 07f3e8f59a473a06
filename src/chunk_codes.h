#ifndef VELOTARPIN_CHUNK_CODES_H
#define VELOTARPIN_CHUNK_CODES_H

// Chunk codes, as plain C++ on a pointer and a length (no R types), so the
// kernel can be driven on its own, for instance by a fuzzer.
//
// A chunk of k elements is read as a binary number, its first element the most
// significant bit, and emitted as the byte 'A' + that number. The number lives
// in a 32-bit accumulator that is shifted left once per element and wraps, so
// only the last eight elements of a chunk can reach the low byte: an element
// eight or more places from the chunk's end is shifted past bit 7. The kernels
// rely on that and never read the earlier elements.
//
// Elements are OR-ed in as their raw 32-bit patterns. R's NA_LOGICAL sets only
// bit 31, which never reaches the low byte, so NA counts as FALSE.

#include <cstdint>
#include <cstring>

namespace chunk_codes {

using std::int64_t;
using std::uint32_t;

// Number of codes for n >= 0 elements in chunks of k >= 1.
inline int64_t count(int64_t n, int64_t k) {
  return n / k + (n % k != 0);
}

// Code of the chunk p[0, len), len >= 1, reading at most its last 8 elements.
inline char code(const int32_t *p, int64_t len) {
  const int64_t skip = len > 8 ? len - 8 : 0;
  uint32_t acc = 0;
  for (int64_t j = skip; j < len; ++j) {
    acc = (acc << 1) | static_cast<uint32_t>(p[j]);
  }
  return static_cast<char>(65u + acc);
}

// The bits of the L elements at p, first element most significant, as one
// OR of independently shifted elements. Shifting distributes over OR, so this
// equals the accumulator loop; combining halves as a tree keeps the chain of
// dependent operations log2(L) long instead of 2L, and the fixed L unrolls it.
template <int L> struct Bits {
  static uint32_t of(const int32_t *p) {
    constexpr int high = L - L / 2;
    return (Bits<high>::of(p) << (L / 2)) | Bits<L / 2>::of(p + high);
  }
};
template <> struct Bits<1> {
  static uint32_t of(const int32_t *p) { return static_cast<uint32_t>(*p); }
};

// Full chunks of a compile-time size K <= 8: every element reaches the code.
template <int K>
inline void encode_full(const int32_t *p, int64_t chunks, char *out) {
  for (int64_t c = 0; c < chunks; ++c, p += K) {
    out[c] = static_cast<char>(65u + Bits<K>::of(p));
  }
}

// Full chunks of a run-time size k >= 9: only the last eight elements of each
// chunk are read, so the work per chunk does not grow with k.
inline void encode_full_tail8(const int32_t *p, int64_t k, int64_t chunks,
                              char *out) {
  const int32_t *tail = p + (k - 8);
  for (int64_t c = 0; c < chunks; ++c, tail += k) {
    out[c] = static_cast<char>(65u + Bits<8>::of(tail));
  }
}

// Writes the codes of x[0, n) in chunks of k >= 1 to out[0, count(n, k)).
inline void encode(const int32_t *x, int64_t n, int64_t k, char *out) {
  const int64_t full = n / k;
  switch (k) {
    case 1:
      encode_full<1>(x, full, out);
      break;
    case 2:
      encode_full<2>(x, full, out);
      break;
    case 3:
      encode_full<3>(x, full, out);
      break;
    case 4:
      encode_full<4>(x, full, out);
      break;
    case 5:
      encode_full<5>(x, full, out);
      break;
    case 6:
      encode_full<6>(x, full, out);
      break;
    case 7:
      encode_full<7>(x, full, out);
      break;
    case 8:
      encode_full<8>(x, full, out);
      break;
    default:
      encode_full_tail8(x, k, full, out);
      break;
  }
  const int64_t rest = n - full * k;
  if (rest > 0) {
    out[full] = code(x + full * k, rest);
  }
}

// 1-based number of the first code that is a zero byte, or 0 when none is.
// A chunk worth 191 (possible from k = 8 on) encodes as 0x00.
inline int64_t first_zero(const char *codes, int64_t bytes) {
  const void *zero = std::memchr(codes, 0, static_cast<std::size_t>(bytes));
  return zero == nullptr ? 0 : static_cast<const char *>(zero) - codes + 1;
}

} // namespace chunk_codes

#endif
