#ifndef VELOTARPIN_CHUNK_CODES_H
#define VELOTARPIN_CHUNK_CODES_H

// Chunk codes, as plain C++ on a pointer and a length (no R types), so the
// kernels can be driven on their own, for instance by a fuzzer. Encoding
// first, then decoding, its inverse as far as a code holds it.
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
//
// The encoder writes through any byte type (char for an R string, unsigned
// char for an R raw vector), so both results come from this one code.
//
// Decoding reads a code of count(n, k) bytes back into n 32-bit logical
// elements. A chunk of length L takes its last min(8, L) elements from its
// byte minus 'A' (mod 256), first element most significant; the L - 8 before
// them (only for L > 8) are held by no code and come out as NA_LOGICAL. A
// chunk of m < 8 elements can only have a value below 2^m, so its other bytes
// are refused: first_out_of_range() finds the first such byte, and decode()
// requires that there is none. Neither reads outside the code or writes
// outside out[0, n).

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace chunk_codes {

using std::int32_t;
using std::int64_t;
using std::uint32_t;

// Every code is this byte ('A') plus the chunk's value, modulo 256.
constexpr uint32_t offset = 65;

// R's NA_LOGICAL: only bit 31 set.
constexpr int32_t na_logical = INT32_MIN;

// Number of codes for n >= 0 elements in chunks of k >= 1.
inline int64_t count(int64_t n, int64_t k) {
  return n / k + (n % k != 0);
}

// Code of the chunk p[0, len), len >= 1, reading at most its last 8 elements.
template <typename Byte> inline Byte code(const int32_t *p, int64_t len) {
  const int64_t skip = len > 8 ? len - 8 : 0;
  uint32_t acc = 0;
  for (int64_t j = skip; j < len; ++j) {
    acc = (acc << 1) | static_cast<uint32_t>(p[j]);
  }
  return static_cast<Byte>(offset + acc);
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
template <int K, typename Byte>
inline void encode_full(const int32_t *p, int64_t chunks, Byte *out) {
  for (int64_t c = 0; c < chunks; ++c, p += K) {
    out[c] = static_cast<Byte>(offset + Bits<K>::of(p));
  }
}

// Chunks of one element, in blocks of a fixed length and on pointers that
// cannot alias, so that R's -O2 (whose cost model takes only loops that need
// no remainder or overlap test) narrows sixteen elements at a time.
template <typename Byte>
inline void encode_ones(const int32_t *__restrict p, int64_t chunks,
                        Byte *__restrict out) {
  constexpr int64_t block = 16;
  const int64_t blocked = chunks - chunks % block;
  for (int64_t c = 0; c < blocked; c += block) {
    for (int64_t j = c; j < c + block; ++j) {
      out[j] = static_cast<Byte>(offset + Bits<1>::of(p + j));
    }
  }
  for (int64_t c = blocked; c < chunks; ++c) {
    out[c] = static_cast<Byte>(offset + Bits<1>::of(p + c));
  }
}

// Full chunks of a run-time size k >= 9: only the last eight elements of each
// chunk are read, so the work per chunk does not grow with k.
template <typename Byte>
inline void encode_full_tail8(const int32_t *p, int64_t k, int64_t chunks,
                              Byte *out) {
  const int32_t *tail = p + (k - 8);
  for (int64_t c = 0; c < chunks; ++c, tail += k) {
    out[c] = static_cast<Byte>(offset + Bits<8>::of(tail));
  }
}

// Writes the codes of x[0, n) in chunks of k >= 1 to out[0, count(n, k)).
template <typename Byte>
inline void encode(const int32_t *x, int64_t n, int64_t k, Byte *out) {
  const int64_t full = n / k;
  switch (k) {
    case 1:
      encode_ones(x, full, out);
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
    out[full] = code<Byte>(x + full * k, rest);
  }
}

// 1-based number of the first code that is a zero byte, or 0 when none is.
// A chunk worth 191 (possible from k = 8 on) encodes as 0x00.
inline int64_t first_zero(const char *codes, int64_t bytes) {
  const void *zero = std::memchr(codes, 0, static_cast<std::size_t>(bytes));
  return zero == nullptr ? 0 : static_cast<const char *>(zero) - codes + 1;
}

// ---- decoding -------------------------------------------------------------

// A chunk's value: its byte minus 'A', modulo 256.
inline uint32_t value_of(unsigned char byte) {
  return static_cast<unsigned char>(byte - offset);
}

// 1-based position of the first byte of the code of n elements in chunks of
// k >= 1 that its chunk cannot have, or 0 when every byte is a possible code.
// code[0, count(n, k)) is read; only chunks of fewer than 8 elements can
// refuse a byte.
inline int64_t first_out_of_range(const unsigned char *code, int64_t n,
                                  int64_t k) {
  const int64_t full = n / k;
  if (k < 8) {
    // Full chunks in blocks of a fixed size: an OR over a block has no early
    // exit and a known length, so it vectorises at R's -O2; only a block that
    // holds a bad byte is searched.
    constexpr int64_t block = 1024;
    for (int64_t start = 0; start < full; start += block) {
      uint32_t any = 0;
      if (full - start >= block) {
        for (int64_t c = start; c < start + block; ++c) {
          any |= value_of(code[c]);
        }
      } else {
        any = 0xFFu; // the short last block: searched directly
      }
      if (any >> k) {
        const int64_t end = std::min(start + block, full);
        for (int64_t c = start; c < end; ++c) {
          if (value_of(code[c]) >> k) {
            return c + 1;
          }
        }
      }
    }
  }
  const int64_t rest = n - full * k;
  if (rest > 0 && rest < 8 && (value_of(code[full]) >> rest) != 0) {
    return full + 1;
  }
  return 0;
}

// Every value of a byte as eight elements, bit 7 first, so that the last L
// of them are a value below 2^L as L elements: a chunk's elements are copied
// rather than computed one shift at a time.
struct ElementTable {
  int32_t row[256][8];
  constexpr ElementTable() : row() {
    for (int v = 0; v < 256; ++v) {
      for (int j = 0; j < 8; ++j) {
        row[v][j] = (v >> (7 - j)) & 1;
      }
    }
  }
};

inline const int32_t *elements_of(unsigned char byte) {
  static constexpr ElementTable table{};
  return table.row[value_of(byte)];
}

// The last min(8, len) elements of a chunk of len >= 1 elements, at out,
// and NA for those before them.
inline void decode_chunk(unsigned char byte, int64_t len, int32_t *out) {
  const int64_t held = len < 8 ? len : 8;
  std::fill(out, out + (len - held), na_logical);
  std::memcpy(out + (len - held), elements_of(byte) + (8 - held),
              static_cast<std::size_t>(held) * sizeof(int32_t));
}

// Full chunks of a compile-time size K <= 8: a fixed-size copy per byte.
template <int K>
inline void decode_full(const unsigned char *code, int64_t chunks,
                        int32_t *out) {
  for (int64_t c = 0; c < chunks; ++c, out += K) {
    std::memcpy(out, elements_of(code[c]) + (8 - K), K * sizeof(int32_t));
  }
}

// Chunks of one element: the value itself, which the check leaves at 0 or
// 1. In blocks of a fixed length and on pointers that cannot alias, so that
// R's -O2 (whose cost model takes only loops that need no remainder or
// overlap test) widens sixteen bytes at a time.
template <>
inline void decode_full<1>(const unsigned char *__restrict code, int64_t chunks,
                           int32_t *__restrict out) {
  constexpr int64_t block = 16;
  const int64_t blocked = chunks - chunks % block;
  for (int64_t c = 0; c < blocked; c += block) {
    for (int64_t j = c; j < c + block; ++j) {
      out[j] = static_cast<int32_t>(value_of(code[j]));
    }
  }
  for (int64_t c = blocked; c < chunks; ++c) {
    out[c] = static_cast<int32_t>(value_of(code[c]));
  }
}

// Full chunks of a run-time size k >= 9: NA for all but the last eight.
inline void decode_full_tail8(const unsigned char *code, int64_t k,
                              int64_t chunks, int32_t *out) {
  for (int64_t c = 0; c < chunks; ++c, out += k) {
    std::fill(out, out + (k - 8), na_logical);
    std::memcpy(out + (k - 8), elements_of(code[c]), 8 * sizeof(int32_t));
  }
}

// Writes the n elements that code[0, count(n, k)) describes, in chunks of
// k >= 1, to out[0, n). Requires first_out_of_range(code, n, k) == 0.
inline void decode(const unsigned char *code, int64_t n, int64_t k,
                   int32_t *out) {
  const int64_t full = n / k;
  switch (k) {
    case 1:
      decode_full<1>(code, full, out);
      break;
    case 2:
      decode_full<2>(code, full, out);
      break;
    case 3:
      decode_full<3>(code, full, out);
      break;
    case 4:
      decode_full<4>(code, full, out);
      break;
    case 5:
      decode_full<5>(code, full, out);
      break;
    case 6:
      decode_full<6>(code, full, out);
      break;
    case 7:
      decode_full<7>(code, full, out);
      break;
    case 8:
      decode_full<8>(code, full, out);
      break;
    default:
      decode_full_tail8(code, k, full, out);
      break;
  }
  const int64_t rest = n - full * k;
  if (rest > 0) {
    decode_chunk(code[full], rest, out + full * k);
  }
}

} // namespace chunk_codes

#endif
