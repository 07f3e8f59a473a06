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
// An element is TRUE when it is neither 0 nor NA_LOGICAL, and NA counts as
// FALSE. The canonical values (0, 1 and NA, which sets only bit 31) are
// OR-ed in as their raw 32-bit patterns, which gives exactly that; any other
// TRUE is noticed in the same pass and the codes are made again with a read
// that normalises each element (see Fast and Exact below).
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
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace chunk_codes {

using std::int32_t;
using std::int64_t;
using std::uint32_t;
using std::uint64_t;

// Every code is this byte ('A') plus the chunk's value, modulo 256.
constexpr uint32_t offset = 65;

// R's NA_LOGICAL: only bit 31 set.
constexpr int32_t na_logical = INT32_MIN;

// Number of codes for n >= 0 elements in chunks of k >= 1.
inline int64_t count(int64_t n, int64_t k) {
  return n / k + (n % k != 0);
}

// The chunk sizes the kernels tell apart, for both directions: a size K of 1
// to 8 as a compile-time constant, so that a chunk's loops unroll and its
// elements are all read, and every larger size as one run-time case, where
// only the last eight elements of a chunk count.
template <int K> using Size = std::integral_constant<int, K>;
struct LongChunks {};

// Calls f(Size<k>()) for k from 1 to 8 and f(LongChunks()) for k >= 9: the
// one dispatch on k, shared by encoding and decoding.
template <typename F>
inline auto with_chunk_size(int64_t k, F &&f) -> decltype(f(Size<1>())) {
  switch (k) {
    case 1:
      return f(Size<1>());
    case 2:
      return f(Size<2>());
    case 3:
      return f(Size<3>());
    case 4:
      return f(Size<4>());
    case 5:
      return f(Size<5>());
    case 6:
      return f(Size<6>());
    case 7:
      return f(Size<7>());
    case 8:
      return f(Size<8>());
    default:
      return f(LongChunks());
  }
}

// How an element becomes its bit. The fast read takes the element's raw
// pattern, which is its truth for the values R writes (0, 1 and NA, whose
// only bit, bit 31, never reaches the low byte). Any other TRUE (a 2 from
// readBin(), say) would spill into its neighbours' bits, so an element with a
// bit set between bit 1 and bit 30 needs the exact read: TRUE unless 0 or NA.
struct Fast {
  static uint32_t bit(int32_t v) { return static_cast<uint32_t>(v); }
};
struct Exact {
  static uint32_t bit(int32_t v) {
    return static_cast<uint32_t>((static_cast<uint32_t>(v) & 0x7FFFFFFFu) != 0);
  }
};

// The bits that only a TRUE other than 1 has. An encoding pass ORs together
// every element it reads (a cheap operation beside the shifts, and it keeps
// the canonical case at one pass); when the OR has one of these set, the fast
// read may have been wrong and the codes are made again with the exact one.
constexpr uint32_t odd_bits = 0x7FFFFFFEu;

// Code of the chunk p[0, len), len >= 1, reading at most its last 8 elements;
// the elements read are OR-ed into `seen`. (Its inverse is decode_chunk.)
template <typename Read, typename Byte>
inline Byte encode_chunk(const int32_t *p, int64_t len, uint32_t &seen) {
  const int64_t skip = len > 8 ? len - 8 : 0;
  uint32_t acc = 0;
  for (int64_t j = skip; j < len; ++j) {
    acc = (acc << 1) | Read::bit(p[j]);
    seen |= static_cast<uint32_t>(p[j]);
  }
  return static_cast<Byte>(offset + acc);
}

// The bits of the L elements at p, first element most significant, as one
// OR of independently shifted elements. Shifting distributes over OR, so this
// equals the accumulator loop; combining halves as a tree keeps the chain of
// dependent operations log2(L) long instead of 2L, and the fixed L unrolls it.
// Any() is the plain OR of the same elements, for `seen`.
template <int L, typename Read> struct Bits {
  static uint32_t of(const int32_t *p) {
    constexpr int high = L - L / 2;
    return (Bits<high, Read>::of(p) << (L / 2)) |
           Bits<L / 2, Read>::of(p + high);
  }
  static uint32_t any(const int32_t *p) {
    constexpr int high = L - L / 2;
    return Bits<high, Read>::any(p) | Bits<L / 2, Read>::any(p + high);
  }
};
template <typename Read> struct Bits<1, Read> {
  static uint32_t of(const int32_t *p) { return Read::bit(*p); }
  static uint32_t any(const int32_t *p) { return static_cast<uint32_t>(*p); }
};

// The fast read of chunks of a compile-time size K <= 8 loads two elements
// at a time as one 64-bit word (a "pair", little-endian: the first element
// in the low half), so the OR of the elements costs one operation per pair,
// and needs fewer loads and shifts than one element at a time. Each pair is
// shifted so that its elements' bit 0 land on chosen bits of one word t;
// masking t to those bits drops NA's bit 31 (it lands one below a high
// chosen bit, or past bit 63), and one shift of each half of t puts every
// element on its bit of the code. Elsewhere (a big-endian machine, or the
// exact read) chunks are read one element at a time.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool pairs_read = true;
#else
constexpr bool pairs_read = false;
#endif

inline uint64_t pair_at(const int32_t *p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

constexpr uint64_t bit_at(int b) {
  return uint64_t{1} << b;
}

// Even K: the chunk is K / 2 pairs. Pair i goes up by K - 2 - 2i, so its
// first element reaches bit K - 1 - 2i after t << 1 and its second bit
// K - 2 - 2i after t >> 32.
template <int K> constexpr uint64_t even_mask() {
  uint64_t m = 0;
  for (int i = 0; i < K / 2; ++i) {
    m |= bit_at(K - 2 - 2 * i) | bit_at(32 + K - 2 - 2 * i);
  }
  return m;
}

// Pairs I..K/2-1 of an even chunk, each shifted into place, OR-ed
// together; `any` gets their OR. Recursion over I unrolls it whatever the
// compiler's unrolling budget (a loop here stayed rolled inside a larger
// caller).
template <int K, int I = 0> struct EvenPairs {
  static uint64_t spread(const int32_t *p, uint64_t &any) {
    const uint64_t w = pair_at(p + int64_t{2} * I);
    uint64_t rest_any = 0;
    const uint64_t rest = EvenPairs<K, I + 1>::spread(p, rest_any);
    any = w | rest_any;
    return (w << (K - 2 - 2 * I)) | rest;
  }
};
template <int K> struct EvenPairsEnd {
  static uint64_t spread(const int32_t * /* p */, uint64_t &any) {
    any = 0;
    return 0;
  }
};
template <> struct EvenPairs<2, 1> : EvenPairsEnd<2> {};
template <> struct EvenPairs<4, 2> : EvenPairsEnd<4> {};
template <> struct EvenPairs<6, 3> : EvenPairsEnd<6> {};
template <> struct EvenPairs<8, 4> : EvenPairsEnd<8> {};

template <int K> inline uint32_t even_chunk(const int32_t *p, uint64_t &any) {
  uint64_t pairs_any = 0;
  const uint64_t t = EvenPairs<K>::spread(p, pairs_any) & even_mask<K>();
  any |= pairs_any;
  return static_cast<uint32_t>((t << 1) | (t >> 32)) & 0xFFu;
}

// Odd K: two chunks are K pairs, pair h = (K - 1) / 2 holding the last
// element of the first chunk and the first of the second. Both codes come
// from one word: the first in bits 0-7, the second in bits 8-15. First
// elements of pairs stay on their bits, second elements reach theirs after
// >> 33. So pair i <= h goes up by K - 1 - 2i, pair i > h by 2K + 7 - 2i,
// and pair h once more by K + 8 for its second element (its first element
// then lands on bit K + 8, which no element uses).
template <int K> constexpr int odd_shift(int i) {
  return i <= (K - 1) / 2 ? K - 1 - 2 * i : 2 * K + 7 - 2 * i;
}
template <int K> constexpr uint64_t odd_mask() {
  uint64_t m = bit_at(33 + K + 7); // the first element of the second chunk
  for (int i = 0; i < K; ++i) {
    m |= bit_at(odd_shift<K>(i));
    if (i != (K - 1) / 2)
      m |= bit_at(33 + odd_shift<K>(i) - 1);
  }
  return m;
}

// Pairs I..K-1 of two odd chunks, each shifted into place, OR-ed together;
// `any` gets their OR. Recursion over I unrolls it at any optimisation.
template <int K, int I = 0> struct OddPairs {
  static uint64_t spread(const int32_t *p, uint64_t &any) {
    const uint64_t w = pair_at(p + int64_t{2} * I);
    uint64_t rest_any = 0;
    const uint64_t rest = OddPairs<K, I + 1>::spread(p, rest_any);
    any = w | rest_any;
    const uint64_t shared = I == (K - 1) / 2 ? w << (K + 8) : 0;
    return (w << odd_shift<K>(I)) | shared | rest;
  }
};
template <int K> struct OddPairsEnd {
  static uint64_t spread(const int32_t *, uint64_t &any) {
    any = 0;
    return 0;
  }
};
template <> struct OddPairs<3, 3> : OddPairsEnd<3> {};
template <> struct OddPairs<5, 5> : OddPairsEnd<5> {};
template <> struct OddPairs<7, 7> : OddPairsEnd<7> {};

// The bits of the two chunks at p, the first in the low byte.
template <int K>
inline uint32_t odd_chunk_pair(const int32_t *p, uint64_t &any) {
  const uint64_t t = OddPairs<K>::spread(p, any) & odd_mask<K>();
  return static_cast<uint32_t>(t | (t >> 33)) & 0xFFFFu;
}

// The fast read of full chunks of size K: even K one chunk at a time, odd K
// two. Returns the number of chunks done (an odd K may leave one).
template <int K, typename Byte>
inline int64_t fast_chunks(std::false_type /* odd */, const int32_t *p,
                           int64_t chunks, Byte *out, uint64_t &seen) {
  for (int64_t c = 0; c < chunks; ++c, p += K) {
    uint64_t any = 0;
    out[c] = static_cast<Byte>(offset + even_chunk<K>(p, any));
    seen |= any;
  }
  return chunks;
}
template <int K, typename Byte>
inline int64_t fast_chunks(std::true_type /* odd */, const int32_t *p,
                           int64_t chunks, Byte *out, uint64_t &seen) {
  int64_t c = 0;
  for (; c + 2 <= chunks; c += 2, p += int64_t{2} * K) {
    uint64_t any = 0;
    // Both codes at once: no value is above 127, so adding 'A' to each
    // byte cannot carry into the next.
    const auto two =
        static_cast<std::uint16_t>(odd_chunk_pair<K>(p, any) + offset * 0x101u);
    std::memcpy(out + c, &two, sizeof two);
    seen |= any;
  }
  return c;
}

// Full chunks of a compile-time size K <= 8: every element reaches the code.
// Each encode_full() returns the OR of the elements it read.
template <typename Read, int K, typename Byte>
inline uint32_t encode_full(Size<K>, const int32_t *p, int64_t chunks,
                            Byte *out) {
  uint64_t seen = 0;
  int64_t c = 0;
  if (pairs_read && std::is_same<Read, Fast>::value) {
    c = fast_chunks<K>(std::integral_constant<bool, K % 2 == 1>(), p, chunks,
                       out, seen);
  }
  for (p += c * K; c < chunks; ++c, p += K) {
    out[c] = static_cast<Byte>(offset + Bits<K, Read>::of(p));
    seen |= Bits<K, Read>::any(p);
  }
  return static_cast<uint32_t>(seen) | static_cast<uint32_t>(seen >> 32);
}

#if defined(__SSE2__)
// The fast read of chunks of one element, in SSE2 (every x86-64 machine has
// it). Noting odd TRUEs with a plain OR of the elements costs a tenth more
// than the narrowing itself, so the narrowing notes them: each element,
// without its bit 31 (so NA is 0, as it must read), is narrowed to a byte by
// saturating packs, which keep 0 and 1 and turn every other value into one
// of 2 to 127. The byte is the element's bit exactly when it is 0 or 1, and
// the OR of the bytes shows whether any was not.
template <typename Byte>
inline uint32_t encode_ones_sse2(const int32_t *__restrict p, int64_t chunks,
                                 Byte *__restrict out) {
  constexpr int64_t block = 16;
  const int64_t blocked = chunks - chunks % block;
  const __m128i low31 = _mm_set1_epi32(0x7FFFFFFF);
  const __m128i base = _mm_set1_epi8(static_cast<char>(offset));
  __m128i seen = _mm_setzero_si128();
  for (int64_t c = 0; c < blocked; c += block) {
    const auto *in = reinterpret_cast<const __m128i *>(p + c);
    const __m128i a = _mm_and_si128(_mm_loadu_si128(in), low31);
    const __m128i b = _mm_and_si128(_mm_loadu_si128(in + 1), low31);
    const __m128i d = _mm_and_si128(_mm_loadu_si128(in + 2), low31);
    const __m128i e = _mm_and_si128(_mm_loadu_si128(in + 3), low31);
    const __m128i bytes =
        _mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(d, e));
    seen = _mm_or_si128(seen, bytes);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + c),
                     _mm_add_epi8(bytes, base));
  }
  // Any lane above 1 stands for a stray bit, as odd_bits would see it.
  const __m128i above_one = _mm_andnot_si128(_mm_set1_epi8(1), seen);
  const bool odd =
      _mm_movemask_epi8(_mm_cmpeq_epi8(above_one, _mm_setzero_si128())) !=
      0xFFFF;
  uint32_t rest = 0;
  for (int64_t c = blocked; c < chunks; ++c) {
    out[c] = static_cast<Byte>(offset + Fast::bit(p[c]));
    rest |= static_cast<uint32_t>(p[c]);
  }
  return (odd ? 2u : 0u) | rest;
}
#endif

// Chunks of one element, in blocks of a fixed length and on pointers that
// cannot alias, so that R's -O2 (whose cost model takes only loops that need
// no remainder or overlap test) narrows sixteen elements at a time.
template <typename Read, typename Byte>
inline uint32_t encode_full(Size<1>, const int32_t *__restrict p,
                            int64_t chunks, Byte *__restrict out) {
#if defined(__SSE2__)
  if (std::is_same<Read, Fast>::value) {
    return encode_ones_sse2(p, chunks, out);
  }
#endif
  constexpr int64_t block = 16;
  const int64_t blocked = chunks - chunks % block;
  uint32_t seen = 0;
  for (int64_t c = 0; c < blocked; c += block) {
    for (int64_t j = c; j < c + block; ++j) {
      out[j] = static_cast<Byte>(offset + Read::bit(p[j]));
      seen |= static_cast<uint32_t>(p[j]);
    }
  }
  for (int64_t c = blocked; c < chunks; ++c) {
    out[c] = static_cast<Byte>(offset + Read::bit(p[c]));
    seen |= static_cast<uint32_t>(p[c]);
  }
  return seen;
}

// Full chunks of a run-time size k >= 9: only the last eight elements of each
// chunk are read, so the work per chunk does not grow with k.
template <typename Read, typename Byte>
inline uint32_t encode_full(LongChunks, const int32_t *p, int64_t k,
                            int64_t chunks, Byte *out) {
  const int32_t *tail = p + (k - 8);
  uint64_t seen = 0;
  for (int64_t c = 0; c < chunks; ++c, tail += k) {
    if (pairs_read && std::is_same<Read, Fast>::value) {
      uint64_t any = 0;
      out[c] = static_cast<Byte>(offset + even_chunk<8>(tail, any));
      seen |= any;
    } else {
      out[c] = static_cast<Byte>(offset + Bits<8, Read>::of(tail));
      seen |= Bits<8, Read>::any(tail);
    }
  }
  return static_cast<uint32_t>(seen) | static_cast<uint32_t>(seen >> 32);
}

// Full chunks of any size, as with_chunk_size() hands it over (k is needed
// only by the run-time size).
template <typename Read, int K, typename Byte>
inline uint32_t encode_sized(Size<K> size, const int32_t *x, int64_t,
                             int64_t chunks, Byte *out) {
  return encode_full<Read>(size, x, chunks, out);
}
template <typename Read, typename Byte>
inline uint32_t encode_sized(LongChunks size, const int32_t *x, int64_t k,
                             int64_t chunks, Byte *out) {
  return encode_full<Read>(size, x, k, chunks, out);
}

// One pass over x[0, n) with the given read; returns the OR of the elements
// read.
template <typename Read, typename Byte>
inline uint32_t encode_pass(const int32_t *x, int64_t n, int64_t k, Byte *out) {
  const int64_t full = n / k;
  uint32_t seen = with_chunk_size(
      k, [&](auto size) { return encode_sized<Read>(size, x, k, full, out); });
  const int64_t rest = n - full * k;
  if (rest > 0) {
    out[full] = encode_chunk<Read, Byte>(x + full * k, rest, seen);
  }
  return seen;
}

// Writes the codes of x[0, n) in chunks of k >= 1 to out[0, count(n, k)).
// An element is TRUE when it is neither 0 nor NA.
template <typename Byte>
inline void encode(const int32_t *x, int64_t n, int64_t k, Byte *out) {
  if ((encode_pass<Fast>(x, n, k, out) & odd_bits) != 0) {
    encode_pass<Exact>(x, n, k, out);
  }
}

// 1-based number of the first code that is a zero byte, or 0 when none is.
// A chunk worth 191 (possible from k = 8 on) encodes as 0x00.
inline int64_t first_zero(const char *codes, int64_t bytes) {
  if (bytes == 0) {
    return 0; // codes may then be null, which memchr() does not allow
  }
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
inline void decode_full(Size<K>, const unsigned char *code, int64_t chunks,
                        int32_t *out) {
  for (int64_t c = 0; c < chunks; ++c, out += K) {
    std::memcpy(out, elements_of(code[c]) + (8 - K), K * sizeof(int32_t));
  }
}

// Chunks of one element: the value itself, which the check leaves at 0 or
// 1. In blocks of a fixed length and on pointers that cannot alias, so that
// R's -O2 (whose cost model takes only loops that need no remainder or
// overlap test) widens sixteen bytes at a time.
inline void decode_full(Size<1>, const unsigned char *__restrict code,
                        int64_t chunks, int32_t *__restrict out) {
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
inline void decode_full(LongChunks, const unsigned char *code, int64_t k,
                        int64_t chunks, int32_t *out) {
  for (int64_t c = 0; c < chunks; ++c, out += k) {
    std::fill(out, out + (k - 8), na_logical);
    std::memcpy(out + (k - 8), elements_of(code[c]), 8 * sizeof(int32_t));
  }
}

// Full chunks of any size, as with_chunk_size() hands it over.
template <int K>
inline void decode_sized(Size<K> size, const unsigned char *code, int64_t,
                         int64_t chunks, int32_t *out) {
  decode_full(size, code, chunks, out);
}
inline void decode_sized(LongChunks size, const unsigned char *code, int64_t k,
                         int64_t chunks, int32_t *out) {
  decode_full(size, code, k, chunks, out);
}

// Writes the n elements that code[0, count(n, k)) describes, in chunks of
// k >= 1, to out[0, n). Requires first_out_of_range(code, n, k) == 0.
inline void decode(const unsigned char *code, int64_t n, int64_t k,
                   int32_t *out) {
  const int64_t full = n / k;
  with_chunk_size(k,
                  [&](auto size) { decode_sized(size, code, k, full, out); });
  const int64_t rest = n - full * k;
  if (rest > 0) {
    decode_chunk(code[full], rest, out + full * k);
  }
}

} // namespace chunk_codes

#endif
