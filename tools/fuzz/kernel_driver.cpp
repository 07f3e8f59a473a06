// Seeded random driver for the chunk-code kernels (src/kernels/chunk_codes.h),
// the row kernels (src/kernels/row_codes.h), the pattern counter
// (src/kernels/pattern_counts.h) and the missing-value kernel
// (src/kernels/missing_values.h), checked case by case against the plain
// loops in reference.h.
//
//   kernel_driver [--cases N] [--seconds T] [--jobs J] [--seed S] [--only I]
//                 [--label NAME] [--random-only 1]
//                 [--case-seconds L] [--first-mismatch 1]
//
// Runs a deterministic sweep first (every edge chunk size against lengths
// around chunk and block boundaries), then random cases up to N in total
// (default 10000000), or with --seconds until T seconds have passed (and at
// most N when --cases is given as well): the sweep always runs whole. The
// cases run are always cases 0 to M-1, whatever the threads and the time, and
// the closing line says M. With --random-only 1 the sweep is left out and
// the cases run are the M random ones that follow it, numbered as they would
// be after it (so --only still replays one): under an emulator, where the
// sweep alone takes half a minute, a short run of a planted fault is then
// all random cases. Every case draws its parameters from its own
// generator, seeded from (S, case number), so `--only I` replays case I
// exactly. With --first-mismatch 1 every thread stops once a case has a
// mismatch (a planted fault's run needs one, not the rest of its cases), and
// the run exits 1 with its closing line (its M cases are then not always
// cases 0 to M-1).
// Exits 1 on any mismatch, and at once when a case has run for L
// seconds (default 60), far beyond any case's time (the longest take well
// under a second, under AddressSanitizer too): a kernel that never returns
// fails the run instead of stalling it.
//
// The kernel is handed its input at every start offset from 0 to 15 elements
// and its output at every byte offset from 0 to 63, so that code tuned for
// aligned blocks is also driven from unaligned starts. Under AddressSanitizer
// everything around the input and the output is poisoned, so a read or write
// past either end is reported; without it the output guards are compared
// after every call.
//
// Every case runs the encoder twice, into a string's bytes (char) and into a
// raw vector's (unsigned char): the raw code must be the reference's bytes,
// zero bytes included, and equal the string's wherever that has no zero
// byte. The raw code is then decoded back: every element a code holds must
// come back as its truth (TRUE unless 0 or NA, whatever its bits) and every
// other element as NA. Each case also decodes a random code of the
// same shape, mostly of bytes its chunks can have and sometimes with bad ones
// planted, which must either decode as the reference does or be refused at
// the reference's position.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <limits>
#include <type_traits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chunk_codes.h"
#include "missing_values.h"
#include "pattern_counts.h"
#include "reference.h"
#include "row_codes.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FUZZ_ASAN 1
#endif
#ifdef FUZZ_ASAN
#include <sanitizer/asan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

using std::int32_t;
using std::int64_t;
using std::uint32_t;
using std::uint64_t;

constexpr int64_t int_max = 2147483647;
constexpr int32_t na_logical = INT32_MIN;

// xoshiro256** seeded through splitmix64: fixed, portable streams, so a seed
// and a case number mean the same case on every machine and compiler.
struct Rng {
  uint64_t s[4];
  explicit Rng(uint64_t seed) {
    for (auto &word : s) {
      seed += 0x9E3779B97F4A7C15ull;
      uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      word = z ^ (z >> 31);
    }
  }
  static uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
  uint64_t next() {
    const uint64_t result = rotl(s[1] * 5, 7) * 9;
    const uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
  }
  // Uniform in [lo, hi], hi - lo < 2^63.
  int64_t in(int64_t lo, int64_t hi) {
    const uint64_t span = static_cast<uint64_t>(hi - lo) + 1;
    return lo + static_cast<int64_t>(next() % span);
  }
  bool chance(unsigned percent) { return next() % 100 < percent; }
  uint32_t u32() { return static_cast<uint32_t>(next() >> 32); }
};

uint64_t case_seed(uint64_t seed, uint64_t index) {
  return seed * 0xD1B54A32D192ED03ull ^ (index + 1) * 0x8CB92BA72F3D8DD7ull;
}

// Chunk sizes that are always run: 1 to 40 (the fixed-size and tail-reading
// kernels and the step between them), a few around every power of two (where
// shifts and block widths change) and the top of the int range.
std::vector<int64_t> edge_sizes() {
  std::vector<int64_t> ks;
  for (int64_t k = 1; k <= 40; ++k) {
    ks.push_back(k);
  }
  for (int j = 0; j <= 31; ++j) {
    const int64_t p = int64_t{1} << j;
    for (int64_t d = -2; d <= 2; ++d) {
      if (p + d >= 1 && p + d <= int_max) {
        ks.push_back(p + d);
      }
    }
  }
  ks.push_back(int_max - 1);
  ks.push_back(int_max);
  std::sort(ks.begin(), ks.end());
  ks.erase(std::unique(ks.begin(), ks.end()), ks.end());
  return ks;
}

// Element patterns. R hands the kernel 32-bit words, and nothing in the
// kernel may assume they are only 0, 1 and NA: a logical from readBin() or C
// code can hold any word, and every one but 0 and NA is TRUE.
enum Pattern {
  bits01,      // FALSE and TRUE
  logical3,    // FALSE, TRUE and NA
  any32,       // arbitrary 32-bit words
  mostly_true, // long TRUE runs, the stuff zero bytes are made of
  high_noise,  // arbitrary high bits over a 0/1 low bit
  constant,    // one value throughout
  alphabet,    // a few awkward words: -1, 2, 0x80, 0xFF, 0x100, ...
  rare_odd,    // FALSE, TRUE and NA with a few odd TRUEs, often late
  patterns
};

int32_t awkward(Rng &rng) {
  static const uint32_t words[] = {0u,          1u,          0x80000000u,
                                   0xFFFFFFFFu, 2u,          3u,
                                   0x80u,       0xFFu,       0x100u,
                                   0x7FFFFFFFu, 0x80000001u, 0xFEu};
  if (rng.chance(10)) {
    return static_cast<int32_t>(rng.u32());
  }
  return static_cast<int32_t>(words[rng.next() % (sizeof words / sizeof *words)]);
}

// A TRUE other than 1: a word with a bit set between bit 1 and bit 30 (the
// ones the fast read cannot take as they are), or 0x80000001.
int32_t odd_true(Rng &rng) {
  static const uint32_t words[] = {2u,          3u,          0xFFFFFFFFu,
                                   0x7FFFFFFFu, 0x80000001u, 0x80000002u,
                                   0x100u,      0x40000000u, 0xFEu};
  if (rng.chance(20)) {
    uint32_t w;
    do {
      w = rng.u32();
    } while ((w & 0x7FFFFFFEu) == 0);
    return static_cast<int32_t>(w);
  }
  return static_cast<int32_t>(words[rng.next() % (sizeof words / sizeof *words)]);
}

void fill(int32_t *x, int64_t n, Pattern p, Rng &rng) {
  switch (p) {
    case bits01:
      for (int64_t j = 0; j < n; ++j) x[j] = static_cast<int32_t>(rng.next() & 1);
      break;
    case logical3:
      for (int64_t j = 0; j < n; ++j) {
        const uint64_t r = rng.next() % 3;
        x[j] = r == 2 ? na_logical : static_cast<int32_t>(r);
      }
      break;
    case any32:
      for (int64_t j = 0; j < n; ++j) x[j] = static_cast<int32_t>(rng.u32());
      break;
    case mostly_true:
      for (int64_t j = 0; j < n; ++j) {
        const uint64_t r = rng.next() % 16;
        x[j] = r == 0 ? 0 : r == 1 ? na_logical : 1;
      }
      break;
    case high_noise:
      for (int64_t j = 0; j < n; ++j) {
        const uint64_t r = rng.next();
        x[j] = static_cast<int32_t>(static_cast<uint32_t>(r >> 32) & ~1u) |
               static_cast<int32_t>(r & 1);
      }
      break;
    case constant: {
      const int32_t v = awkward(rng);
      for (int64_t j = 0; j < n; ++j) x[j] = v;
      break;
    }
    case alphabet:
      for (int64_t j = 0; j < n; ++j) x[j] = awkward(rng);
      break;
    default: {
      // A long canonical stretch, so that the odd ones come after codes
      // that the fast read already got right (and some cases have none).
      for (int64_t j = 0; j < n; ++j) {
        const uint64_t r = rng.next() % 3;
        x[j] = r == 2 ? na_logical : static_cast<int32_t>(r);
      }
      const int64_t odd = n == 0 ? 0 : rng.in(0, 3);
      for (int64_t i = 0; i < odd; ++i) {
        const int64_t at = rng.chance(50) ? rng.in(n - std::min<int64_t>(n, 16), n - 1)
                                          : rng.in(0, n - 1);
        x[at] = odd_true(rng);
      }
      break;
    }
  }
}

// Makes the low byte of chunk c's code come out as (target - 65) mod 256:
// the element s places from the chunk's end gives bit s, so it is set TRUE
// or FALSE by the target's bit s; `noisy` picks odd TRUEs and NA for FALSE
// now and then. Target 0 gives the zero byte.
void plant(int32_t *x, int64_t n, int64_t k, int64_t c, unsigned target,
           bool noisy, Rng &rng) {
  const unsigned value = (target + 256u - 65u) % 256u;
  const int64_t start = c * k;
  const int64_t end = std::min(start + k, n);
  const int64_t len = end - start;
  for (int64_t s = 0; s < 8 && s < len; ++s) {
    const bool bit = ((value >> s) & 1u) != 0;
    int32_t v = bit ? 1 : 0;
    if (noisy && rng.chance(50)) v = bit ? odd_true(rng) : na_logical;
    x[end - 1 - s] = v;
  }
}

// The kernel under test. A self-check build (-DFUZZ_MUTANT=n) plants a
// fault in it instead, and the run must then report mismatches: a harness
// that cannot see these would not see a real fault either.
void encode_under_test(const int32_t *x, int64_t n, int64_t k, char *out) {
#if FUZZ_MUTANT == 7
  // An odd TRUE noticed but the codes not made again: only the fast read.
  chunk_codes::encode_pass<chunk_codes::Fast>(x, n, k, out);
#else
  chunk_codes::encode(x, n, k, out);
#endif
#if FUZZ_MUTANT == 1
  // The topmost chunk size mishandled.
  if (k == int_max && n > 0) out[0] ^= 1;
#elif FUZZ_MUTANT == 2
  // The tail-reading kernel off by one: only the last seven elements of a
  // long chunk counted.
  if (k > 8) {
    for (int64_t c = 0; c * k < n; ++c) {
      const int64_t end = std::min(c * k + k, n);
      if (end - c * k < 8) continue;
      uint32_t acc = 0;
      for (int64_t j = end - 7; j < end; ++j) acc = (acc << 1) | reference::truth(x[j]);
      out[c] = static_cast<char>(65u + acc);
    }
  }
#elif FUZZ_MUTANT == 3
  // NA read as TRUE in a last short chunk.
  const int64_t rest = n % k;
  if (rest > 0 && x[n - 1] == na_logical) out[n / k] ^= 1;
#endif
}

int64_t first_zero_under_test(const char *codes, int64_t bytes) {
#if FUZZ_MUTANT == 4
  // The scan one byte too long.
  return chunk_codes::first_zero(codes, bytes + 1);
#else
  return chunk_codes::first_zero(codes, bytes);
#endif
}

void encode_raw_under_test(const int32_t *x, int64_t n, int64_t k,
                           unsigned char *out) {
  chunk_codes::encode(x, n, k, out);
}

int64_t first_out_of_range_under_test(const unsigned char *code, int64_t n,
                                      int64_t k) {
#if FUZZ_MUTANT == 6
  // A short last chunk that also accepts the value 2^m.
  const int64_t rest = n % k;
  if (rest > 0 && rest < 8) {
    const int64_t bad = chunk_codes::first_out_of_range(code, n - rest, k);
    if (bad != 0) return bad;
    const uint32_t v = chunk_codes::value_of(code[n / k]);
    return v > (1u << rest) ? n / k + 1 : 0;
  }
#endif
  return chunk_codes::first_out_of_range(code, n, k);
}

void decode_under_test(const unsigned char *code, int64_t n, int64_t k,
                       int32_t *out) {
  chunk_codes::decode(code, n, k, out);
#if FUZZ_MUTANT == 5
  // The NA fill of a long last chunk one element short.
  const int64_t rest = n % k;
  if (rest > 8) out[n - rest] = 0;
#endif
}

struct Case {
  int64_t n = 0;
  int64_t k = 1;
  int64_t in_offset = 0;  // elements, 0..15
  int64_t out_offset = 0; // bytes, 0..63
  Pattern pattern = bits01;
  int planted = 0;
};

// Lengths for a sweep over chunk size k: every length up to 80, then a few
// chunk counts either side of every block width a kernel might use, each with
// no rest, a one-element rest and a rest of k - 1.
std::vector<int64_t> sweep_lengths(int64_t k, int64_t cap) {
  std::vector<int64_t> ns;
  for (int64_t n = 0; n <= 80; ++n) ns.push_back(n);
  for (int64_t n : {255, 256, 257, 1023, 4097}) ns.push_back(n);
  for (int64_t b = 1; b <= 512; b *= 2) {
    for (int64_t c : {b - 1, b, b + 1, 2 * b + 1, 3 * b - 1}) {
      for (int64_t r : {int64_t{0}, int64_t{1}, k - 1}) {
        // Many chunks of a large size would only repeat the few-chunk
        // cases at great cost: long inputs are for the first chunk counts.
        const int64_t limit = c <= 3 ? cap : cap / 16;
        if (c < 0 || r < 0 || (c > 0 && k > limit / c)) continue;
        const int64_t n = c * k + r;
        if (n <= limit) ns.push_back(n);
      }
    }
  }
  std::sort(ns.begin(), ns.end());
  ns.erase(std::unique(ns.begin(), ns.end()), ns.end());
  return ns;
}

struct Stats {
  uint64_t cases = 0;
  uint64_t elements = 0;
  uint64_t with_zero = 0;
  uint64_t refused = 0; // random codes with a byte out of range
  uint64_t mismatches = 0;
  uint64_t row_cases = 0;
  uint64_t rows_refused = 0; // random row codes with a byte out of range
  uint64_t pattern_cases = 0;
  uint64_t missing_cases = 0;
  void add(const Stats &o) {
    missing_cases += o.missing_cases;
    pattern_cases += o.pattern_cases;
    row_cases += o.row_cases;
    rows_refused += o.rows_refused;
    cases += o.cases;
    elements += o.elements;
    with_zero += o.with_zero;
    refused += o.refused;
    mismatches += o.mismatches;
  }
};

std::mutex print_mutex;

class Harness {
public:
  Harness(int64_t cap, const char *label) : label_(label) {
    in_.assign(static_cast<std::size_t>(cap + 16 + 64), 0);
    out_.assign(static_cast<std::size_t>(cap + 64 + 64), 0);
    raw_.assign(static_cast<std::size_t>(cap + 64 + 64), 0);
    dec_.assign(static_cast<std::size_t>(cap + 16 + 64), 0);
    ref_.bytes.reserve(static_cast<std::size_t>(cap));
  }

  void run(uint64_t index, const Case &c, Rng &rng, Stats &st) {
    int32_t *x = in_.data() + c.in_offset;
    fill(x, c.n, c.pattern, rng);
    const int64_t chunks = c.n == 0 ? 0 : (c.n - 1) / c.k + 1;
    for (int p = 0; p < c.planted && chunks > 0; ++p) {
      // The last chunk, often short, gets its share of plants.
      const int64_t which = rng.chance(30) ? chunks - 1 : rng.in(0, chunks - 1);
      const unsigned target = rng.chance(50) ? 0u : static_cast<unsigned>(rng.in(0, 255));
      plant(x, c.n, c.k, which, target, rng.chance(50), rng);
    }

    reference::codes(x, c.n, c.k, ref_);

    // Output: the code bytes at the case's offset, sentinel bytes (zero bytes
    // among them, so a scan past the end would find one) all around.
    const std::size_t out_total = static_cast<std::size_t>(c.out_offset + chunks + 64);
    for (std::size_t i = 0; i < out_total; ++i) {
      out_[i] = static_cast<char>(i % 7 == 0 ? 0 : 0x5A ^ static_cast<int>(i));
    }
    char *out = out_.data() + c.out_offset;

    // Poisoned: the input's start padding and up to 1024 elements past its
    // end, and the output's guards (a whole-buffer poison per case would cost
    // more than the case).
    const std::size_t in_window =
        static_cast<std::size_t>(std::min<int64_t>(
            c.in_offset + c.n + 1024, static_cast<int64_t>(in_.size()))) *
        sizeof(int32_t);
    POISON(in_.data(), in_window);
    UNPOISON(x, static_cast<std::size_t>(c.n) * sizeof(int32_t));
    POISON(out_.data(), out_total);
    UNPOISON(out, static_cast<std::size_t>(chunks));

    const int64_t count = chunk_codes::count(c.n, c.k);
    int64_t zero = -1;
    if (count == chunks) {
      encode_under_test(x, c.n, c.k, out);
      zero = first_zero_under_test(out, chunks);
    }

    UNPOISON(in_.data(), in_window);
    UNPOISON(out_.data(), out_total);

    std::string what;
    if (count != static_cast<int64_t>(ref_.bytes.size())) {
      what = "count " + std::to_string(count) + ", want " +
             std::to_string(ref_.bytes.size());
    } else {
      for (int64_t i = 0; i < chunks; ++i) {
        const auto got = static_cast<unsigned char>(out[i]);
        if (got != ref_.bytes[static_cast<std::size_t>(i)]) {
          char buf[96];
          std::snprintf(buf, sizeof buf, "chunk %" PRId64 " is 0x%02X, want 0x%02X",
                        i + 1, got, ref_.bytes[static_cast<std::size_t>(i)]);
          what = buf;
          break;
        }
      }
      if (what.empty() && zero != ref_.first_zero) {
        what = "first_zero " + std::to_string(zero) + ", want " +
               std::to_string(ref_.first_zero);
      }
      for (std::size_t i = 0; what.empty() && i < out_total; ++i) {
        if (i >= static_cast<std::size_t>(c.out_offset) &&
            i < static_cast<std::size_t>(c.out_offset + chunks)) {
          continue;
        }
        if (out_[i] != static_cast<char>(i % 7 == 0 ? 0 : 0x5A ^ static_cast<int>(i))) {
          what = "wrote outside the output at byte " +
                 std::to_string(static_cast<int64_t>(i) - c.out_offset);
        }
      }
    }

    if (what.empty() && count == chunks) {
      what = check_raw_and_decoding(c, x, out, chunks, zero);
    }
    if (what.empty() && count == chunks) {
      what = check_random_code(c, chunks, rng, st);
    }

    ++st.cases;
    st.elements += static_cast<uint64_t>(c.n);
    st.with_zero += ref_.first_zero != 0;
    if (!what.empty()) {
      if (++st.mismatches <= 10) {
        const std::lock_guard<std::mutex> lock(print_mutex);
        std::printf("MISMATCH [%s] case %" PRIu64 ": n=%" PRId64 " k=%" PRId64
                    " in_offset=%" PRId64 " out_offset=%" PRId64
                    " pattern=%d planted=%d: %s\n",
                    label_, index, c.n, c.k, c.in_offset, c.out_offset,
                    static_cast<int>(c.pattern), c.planted, what.c_str());
      }
    }
  }

private:
  // Sentinels around a buffer of 32-bit elements, compared after the call.
  static int32_t guard_word(std::size_t i) {
    return static_cast<int32_t>(0x5A5A0000u ^ static_cast<uint32_t>(i));
  }

  // Decodes `code` (count(n, k) bytes at raw_ + the case's output offset)
  // into dec_ at the case's input offset, guarded; "" when the elements are
  // `want` and nothing outside them was written.
  std::string decode_and_compare(const Case &c, const unsigned char *code,
                                 const std::vector<int32_t> &want) {
    const std::size_t total = static_cast<std::size_t>(c.in_offset + c.n + 64);
    for (std::size_t i = 0; i < total; ++i) dec_[i] = guard_word(i);
    int32_t *out = dec_.data() + c.in_offset;
    POISON(dec_.data(), total * sizeof(int32_t));
    UNPOISON(out, static_cast<std::size_t>(c.n) * sizeof(int32_t));
    decode_under_test(code, c.n, c.k, out);
    UNPOISON(dec_.data(), total * sizeof(int32_t));
    for (int64_t j = 0; j < c.n; ++j) {
      if (out[j] != want[static_cast<std::size_t>(j)]) {
        char buf[112];
        std::snprintf(buf, sizeof buf, "decoded element %" PRId64 " is %" PRId32 ", want %" PRId32,
                      j + 1, out[j], want[static_cast<std::size_t>(j)]);
        return buf;
      }
    }
    for (std::size_t i = 0; i < total; ++i) {
      if (i >= static_cast<std::size_t>(c.in_offset) &&
          i < static_cast<std::size_t>(c.in_offset + c.n)) {
        continue;
      }
      if (dec_[i] != guard_word(i)) {
        return "decoding wrote outside its output at element " +
               std::to_string(static_cast<int64_t>(i) - c.in_offset);
      }
    }
    return "";
  }

  // Places a code of `chunks` bytes in raw_ at the case's output offset,
  // with guards around it that are poisoned under ASan. Returns its start.
  unsigned char *code_buffer(const Case &c, int64_t chunks) {
    const std::size_t total = static_cast<std::size_t>(c.out_offset + chunks + 64);
    for (std::size_t i = 0; i < total; ++i) {
      raw_[i] = static_cast<unsigned char>(i % 5 == 0 ? 0 : 0xA5 ^ static_cast<int>(i));
    }
    return raw_.data() + c.out_offset;
  }

  std::string raw_guards_intact(const Case &c, int64_t chunks) {
    const std::size_t total = static_cast<std::size_t>(c.out_offset + chunks + 64);
    for (std::size_t i = 0; i < total; ++i) {
      if (i >= static_cast<std::size_t>(c.out_offset) &&
          i < static_cast<std::size_t>(c.out_offset + chunks)) {
        continue;
      }
      if (raw_[i] != static_cast<unsigned char>(i % 5 == 0 ? 0 : 0xA5 ^ static_cast<int>(i))) {
        return "raw path wrote outside the output at byte " +
               std::to_string(static_cast<int64_t>(i) - c.out_offset);
      }
    }
    return "";
  }

  std::string check_raw_and_decoding(const Case &c, const int32_t *x,
                                     const char *string_code, int64_t chunks,
                                     int64_t zero) {
    unsigned char *code = code_buffer(c, chunks);
    const std::size_t total = static_cast<std::size_t>(c.out_offset + chunks + 64);
    POISON(raw_.data(), total);
    UNPOISON(code, static_cast<std::size_t>(chunks));
    encode_raw_under_test(x, c.n, c.k, code);
    UNPOISON(raw_.data(), total);
    std::string what = raw_guards_intact(c, chunks);
    for (int64_t i = 0; what.empty() && i < chunks; ++i) {
      const unsigned char want = ref_.bytes[static_cast<std::size_t>(i)];
      if (code[i] != want ||
          (zero == 0 && code[i] != static_cast<unsigned char>(string_code[i]))) {
        char buf[112];
        std::snprintf(buf, sizeof buf, "raw chunk %" PRId64 " is 0x%02X, want 0x%02X (string 0x%02X)",
                      i + 1, code[i], want, static_cast<unsigned char>(string_code[i]));
        what = buf;
      }
    }
    if (!what.empty()) return what;

    // Every code is one its chunk can have, and the elements it holds are
    // the input's truths, whatever words the input holds.
    reference::decode(ref_.bytes.data(), c.n, c.k, true, dec_ref_);
    POISON(raw_.data(), total);
    UNPOISON(code, static_cast<std::size_t>(chunks));
    const int64_t bad = first_out_of_range_under_test(code, c.n, c.k);
    UNPOISON(raw_.data(), total);
    if (bad != dec_ref_.first_bad || bad != 0) {
      return "encoded code refused at byte " + std::to_string(bad) + ", want " +
             std::to_string(dec_ref_.first_bad);
    }
    for (int64_t j = 0; j < c.n; ++j) {
      const int32_t got = dec_ref_.elements[static_cast<std::size_t>(j)];
      if (got != na_logical && got != static_cast<int32_t>(reference::truth(x[j]))) {
        return "reference decoding of element " + std::to_string(j + 1) +
               " differs from the input";
      }
    }
    POISON(raw_.data(), total);
    UNPOISON(code, static_cast<std::size_t>(chunks));
    what = decode_and_compare(c, code, dec_ref_.elements);
    UNPOISON(raw_.data(), total);
    return what;
  }

  // A random code for the case's n and k: bytes its chunks can have, now and
  // then one just out of range or any byte at all, planted anywhere or in
  // the (often short) last chunk.
  std::string check_random_code(const Case &c, int64_t chunks, Rng &rng,
                                Stats &st) {
    if (chunks == 0) return "";
    unsigned char *code = code_buffer(c, chunks);
    auto chunk_bits = [&](int64_t i) {
      const int64_t len = std::min(c.k, c.n - i * c.k);
      return static_cast<unsigned>(std::min<int64_t>(len, 8));
    };
    for (int64_t i = 0; i < chunks; ++i) {
      const unsigned m = chunk_bits(i);
      const uint32_t limit = 1u << m;
      code[i] = static_cast<unsigned char>(65u + static_cast<uint32_t>(rng.next() % limit));
    }
    if (rng.chance(50)) {
      const int plants = static_cast<int>(rng.in(1, 3));
      for (int p = 0; p < plants; ++p) {
        const int64_t i = rng.chance(40) ? chunks - 1 : rng.in(0, chunks - 1);
        const unsigned m = chunk_bits(i);
        const uint32_t v = rng.chance(50) ? (1u << m) + static_cast<uint32_t>(rng.in(0, 1))
                           : rng.chance(50) ? (1u << m) - 1u
                                            : static_cast<uint32_t>(rng.in(0, 255));
        code[i] = static_cast<unsigned char>(65u + v);
      }
    }
    reference::decode(code, c.n, c.k, false, dec_ref_);
    const std::size_t total = static_cast<std::size_t>(c.out_offset + chunks + 64);
    POISON(raw_.data(), total);
    UNPOISON(code, static_cast<std::size_t>(chunks));
    const int64_t bad = first_out_of_range_under_test(code, c.n, c.k);
    UNPOISON(raw_.data(), total);
    if (bad != dec_ref_.first_bad) {
      return "random code refused at byte " + std::to_string(bad) + ", want " +
             std::to_string(dec_ref_.first_bad);
    }
    if (bad != 0) {
      ++st.refused;
      return "";
    }
    reference::decode(code, c.n, c.k, true, dec_ref_);
    POISON(raw_.data(), total);
    UNPOISON(code, static_cast<std::size_t>(chunks));
    std::string what = decode_and_compare(c, code, dec_ref_.elements);
    UNPOISON(raw_.data(), total);
    return what.empty() ? "" : "random code: " + what;
  }

  const char *label_;
  std::vector<int32_t> in_;
  std::vector<char> out_;
  std::vector<unsigned char> raw_;
  std::vector<int32_t> dec_;
  reference::Codes ref_;
  reference::Decoded dec_ref_;
};


// ---- row kernels (src/kernels/row_codes.h) -------------------------------------------

// The row kernels under test; faults 8 to 11 are planted here.
template <typename Cell, typename Byte, typename Layout>
void encode_rows_under_test(const Cell *x, int64_t n, int64_t p, int64_t k,
                            int64_t first, int64_t rows, Byte *out, Layout layout) {
#if FUZZ_MUTANT == 11
  // NaN read as TRUE in a double matrix.
  if (std::is_same<Cell, double>::value) {
    std::vector<double> copy(x, x + n * p);
    for (auto &v : copy) {
      if (std::isnan(static_cast<double>(v))) v = 1.0;
    }
    row_codes::encode(reinterpret_cast<const Cell *>(copy.data()), n, p, k, first,
                      rows, out, layout);
    return;
  }
#endif
  row_codes::encode(x, n, p, k, first, rows, out, layout);
#if FUZZ_MUTANT == 8
  // The first row of the second block of rows left out.
  if (rows > row_codes::block_rows && p > 0) {
    out[layout.at(row_codes::block_rows, 0)] ^= 1;
  }
#endif
}

row_codes::OutOfRangeByte first_out_of_range_rows_under_test(row_codes::ColumnMajorCodes codes,
                                                    int64_t p, int64_t k) {
#if FUZZ_MUTANT == 10
  // The first bad byte in chunk order instead of row order.
  const int64_t chunks = chunk_codes::count(p, k);
  for (int64_t c = 0; c < chunks; ++c) {
    const int64_t len = row_codes::chunk_length(p, k, c);
    if (len >= 8) continue;
    for (int64_t i = 0; i < codes.n; ++i) {
      if (chunk_codes::value_of(codes.code[i + c * codes.n]) >> len) {
        return row_codes::OutOfRangeByte{i + 1, c + 1, len};
      }
    }
  }
  return row_codes::OutOfRangeByte{0, 0, 0};
#else
  return row_codes::first_out_of_range(codes, p, k);
#endif
}

template <typename Codes>
void decode_rows_under_test(Codes codes, int64_t n, int64_t p, int64_t k,
                            int32_t *x) {
  row_codes::decode(codes, n, p, k, x);
#if FUZZ_MUTANT == 9
  // The NA fill of a long chunk one row short.
  if (n > 0 && p > 8 && k > 8) x[(n - 1) + 0 * n] = 0;
#endif
}
inline void decode_rows_under_test(row_codes::ColumnMajorCodes codes, int64_t n,
                                   int64_t p, int64_t k, int32_t *x) {
  (void)n;
  row_codes::decode(codes, p, k, x);
#if FUZZ_MUTANT == 9
  if (n > 0 && p > 8 && k > 8) x[(n - 1) + 0 * n] = 0;
#endif
}

double awkward_double(Rng &rng) {
  static const double values[] = {0.0, 1.0, -1.0, 0.5, -0.0, 2.0, 1e-310,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
  if (rng.chance(15)) {
    // R's NA_real_: a NaN with payload 1954.
    const uint64_t bits = 0x7FF00000000007A2ull;
    double na;
    std::memcpy(&na, &bits, sizeof na);
    return na;
  }
  return values[rng.next() % (sizeof values / sizeof *values)];
}

struct RowCase {
  int64_t n = 0, p = 0, k = 1;
  bool doubles = false;
};

RowCase random_row_case(Rng &rng) {
  RowCase r;
  const uint64_t kr = rng.next() % 100;
  r.k = kr < 35 ? rng.in(1, 8) : kr < 65 ? rng.in(9, 20) : kr < 90 ? rng.in(1, 64)
                                                                   : rng.in(1, int_max);
  const uint64_t pr = rng.next() % 100;
  r.p = pr < 5 ? 0 : pr < 25 ? rng.in(0, std::min<int64_t>(r.k, 40)) : pr < 90 ? rng.in(0, 45)
                                                                               : rng.in(0, 200);
  const uint64_t nr = rng.next() % 100;
  r.n = nr < 5 ? 0 : nr < 85 ? rng.in(1, 300)
                   : nr < 95 ? row_codes::block_rows + rng.in(-3, 3)
                             : rng.in(1, 3 * row_codes::block_rows + 5);
  if (r.n * r.p > 200000) r.p = 200000 / r.n;
  r.doubles = rng.chance(50);
  return r;
}

class RowHarness {
public:
  // "" when every row kernel agrees with the vector reference row by row.
  std::string run(const RowCase &rc, Rng &rng) {
    const int64_t cells = rc.n * rc.p;
    ints_.assign(static_cast<std::size_t>(cells), 0);
    doubles_.assign(static_cast<std::size_t>(cells), 0.0);
    if (rc.doubles) {
      const bool canonical = rng.chance(50);
      for (auto &v : doubles_) {
        const uint64_t r = rng.next() % 3;
        v = canonical ? (r == 2 ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(r))
                      : awkward_double(rng);
      }
    } else {
      fill(ints_.data(), cells, static_cast<Pattern>(rng.in(0, patterns - 1)), rng);
    }
    plant_zero_bytes(rc, rng);
    return rc.doubles ? check(rc, doubles_.data(), rng) : check(rc, ints_.data(), rng);
  }

private:
  // Makes a few chunks of eight or more cells worth 191, the zero byte.
  void plant_zero_bytes(const RowCase &rc, Rng &rng) {
    if (rc.n == 0 || rc.p == 0 || !rng.chance(30)) return;
    const int64_t chunks = chunk_codes::count(rc.p, rc.k);
    for (int t = 0; t < 3; ++t) {
      const int64_t i = rng.in(0, rc.n - 1);
      const int64_t c = rng.in(0, chunks - 1);
      const int64_t len = row_codes::chunk_length(rc.p, rc.k, c);
      const int64_t end = c * rc.k + len;
      for (int64_t s = 0; s < 8 && s < len; ++s) {
        const bool bit = ((191u >> s) & 1u) != 0;
        const int64_t at = i + (end - 1 - s) * rc.n;
        ints_[static_cast<std::size_t>(at)] = bit ? (rng.chance(20) ? odd_true(rng) : 1) : 0;
        doubles_[static_cast<std::size_t>(at)] = bit ? (rng.chance(20) ? -2.5 : 1.0) : 0.0;
      }
    }
  }

  template <typename Cell>
  std::string check(const RowCase &rc, const Cell *x, Rng &rng) {
    const int64_t n = rc.n, p = rc.p, k = rc.k;
    const int64_t m = chunk_codes::count(p, k);
    // The reference: each row's vector code.
    want_.assign(static_cast<std::size_t>(n * m), 0);
    row_codes::Place zero{0, 0};
    for (int64_t i = 0; i < n; ++i) {
      reference::row_of(x, n, p, i, row_);
      reference::codes(row_.data(), p, k, ref_);
      std::copy(ref_.bytes.begin(), ref_.bytes.end(), want_.begin() + i * m);
      if (zero.row == 0 && ref_.first_zero != 0) zero = row_codes::Place{i + 1, ref_.first_zero};
    }
    char buf[160];
    // Row-major into a string's bytes, and its first zero byte.
    std::vector<char> text(static_cast<std::size_t>(n * m));
    encode_rows_under_test(x, n, p, k, 0, n, text.data(), row_codes::RowMajor{m});
    for (int64_t at = 0; at < n * m; ++at) {
      if (static_cast<unsigned char>(text[static_cast<std::size_t>(at)]) != want_[static_cast<std::size_t>(at)]) {
        std::snprintf(buf, sizeof buf, "row-major code of row %" PRId64 " chunk %" PRId64 " is 0x%02X, want 0x%02X",
                      at / m + 1, at % m + 1, static_cast<unsigned char>(text[static_cast<std::size_t>(at)]),
                      want_[static_cast<std::size_t>(at)]);
        return buf;
      }
    }
    const row_codes::Place z = row_codes::first_zero(text.data(), n, m);
    if (z.row != zero.row || z.byte != zero.byte) {
      std::snprintf(buf, sizeof buf, "first zero at row %" PRId64 " byte %" PRId64 ", want row %" PRId64 " byte %" PRId64,
                    z.row, z.byte, zero.row, zero.byte);
      return buf;
    }
    // Column-major into a raw matrix.
    std::vector<unsigned char> raw(static_cast<std::size_t>(n * m));
    encode_rows_under_test(x, n, p, k, 0, n, raw.data(), row_codes::ColumnMajor{n});
    for (int64_t i = 0; i < n; ++i) {
      for (int64_t c = 0; c < m; ++c) {
        if (raw[static_cast<std::size_t>(i + c * n)] != want_[static_cast<std::size_t>(i * m + c)]) {
          std::snprintf(buf, sizeof buf, "column-major code of row %" PRId64 " chunk %" PRId64 " is 0x%02X, want 0x%02X",
                        i + 1, c + 1, raw[static_cast<std::size_t>(i + c * n)], want_[static_cast<std::size_t>(i * m + c)]);
          return buf;
        }
      }
    }
    // The same first zero byte, found in the column-major codes.
    const row_codes::Place zc = row_codes::first_zero(row_codes::ColumnMajorCodes{raw.data(), n}, m);
    if (zc.row != zero.row || zc.byte != zero.byte) {
      std::snprintf(buf, sizeof buf, "column-major first zero at row %" PRId64 " byte %" PRId64 ", want row %" PRId64
                    " byte %" PRId64, zc.row, zc.byte, zero.row, zero.byte);
      return buf;
    }
    // A slice of rows, row-major, as a caller working in slices would ask.
    const int64_t first = rng.in(0, n);
    const int64_t rows = rng.in(0, n - first);
    std::vector<unsigned char> slice(static_cast<std::size_t>(rows * m));
    encode_rows_under_test(x, n, p, k, first, rows, slice.data(), row_codes::RowMajor{m});
    for (int64_t at = 0; at < rows * m; ++at) {
      if (slice[static_cast<std::size_t>(at)] != want_[static_cast<std::size_t>(first * m + at)]) {
        std::snprintf(buf, sizeof buf, "slice from row %" PRId64 " of %" PRId64 " rows: byte %" PRId64 " differs",
                      first + 1, rows, at + 1);
        return buf;
      }
    }

    // Decoding: the encoded codes, or now and then random ones with bytes
    // out of range planted.
    if (rng.chance(40) && n > 0 && m > 0) {
      for (int64_t i = 0; i < n; ++i) {
        for (int64_t c = 0; c < m; ++c) {
          const int64_t len = std::min<int64_t>(row_codes::chunk_length(p, k, c), 8);
          raw[static_cast<std::size_t>(i + c * n)] =
              static_cast<unsigned char>(65u + rng.next() % (1u << len));
        }
      }
      const int plants = static_cast<int>(rng.in(0, 3));
      for (int t = 0; t < plants; ++t) {
        const int64_t i = rng.in(0, n - 1);
        const int64_t c = rng.chance(40) ? m - 1 : rng.in(0, m - 1);
        raw[static_cast<std::size_t>(i + c * n)] = static_cast<unsigned char>(rng.in(0, 255));
      }
    }
    row_codes::OutOfRangeByte want{0, 0, 0};
    decoded_.assign(static_cast<std::size_t>(n * p), 0);
    std::vector<unsigned char> code_row(static_cast<std::size_t>(m));
    for (int64_t i = 0; i < n; ++i) {
      for (int64_t c = 0; c < m; ++c) code_row[static_cast<std::size_t>(c)] = raw[static_cast<std::size_t>(i + c * n)];
      reference::decode(code_row.data(), p, k, true, dec_);
      if (dec_.first_bad != 0) {
        want = row_codes::OutOfRangeByte{i + 1, dec_.first_bad, row_codes::chunk_length(p, k, dec_.first_bad - 1)};
        break;
      }
      for (int64_t j = 0; j < p; ++j) decoded_[static_cast<std::size_t>(i + j * n)] = dec_.elements[static_cast<std::size_t>(j)];
    }
    const row_codes::OutOfRangeByte got =
        first_out_of_range_rows_under_test(row_codes::ColumnMajorCodes{raw.data(), n}, p, k);
    if (got.row != want.row || got.byte != want.byte || got.chunk_length != want.chunk_length) {
      std::snprintf(buf, sizeof buf, "range check: row %" PRId64 " byte %" PRId64 " length %" PRId64
                    ", want row %" PRId64 " byte %" PRId64 " length %" PRId64,
                    got.row, got.byte, got.chunk_length, want.row, want.byte, want.chunk_length);
      return buf;
    }
    if (want.row != 0) {
      ++refused;
      return "";
    }
    std::vector<int32_t> out(static_cast<std::size_t>(n * p));
    decode_rows_under_test(row_codes::ColumnMajorCodes{raw.data(), n}, n, p, k, out.data());
    if (out != decoded_) return "decoded matrix (column-major codes) differs";
    // One pointer per row, as strings give them.
    std::vector<unsigned char> per_row(static_cast<std::size_t>(n * m));
    for (int64_t i = 0; i < n; ++i) {
      for (int64_t c = 0; c < m; ++c) per_row[static_cast<std::size_t>(i * m + c)] = raw[static_cast<std::size_t>(i + c * n)];
    }
    std::fill(out.begin(), out.end(), 7);
    const unsigned char *base = per_row.data();
    decode_rows_under_test(row_codes::row_pointers([base, m](int64_t i) { return base + i * m; }), n, p, k,
                           out.data());
    if (out != decoded_) return "decoded matrix (row pointers) differs";
    return "";
  }

public:
  uint64_t refused = 0;

private:
  std::vector<int32_t> ints_;
  std::vector<double> doubles_;
  std::vector<int32_t> row_;
  std::vector<unsigned char> want_;
  std::vector<int32_t> decoded_;
  reference::Codes ref_;
  reference::Decoded dec_;
};

// ---- pattern counts (src/kernels/pattern_counts.h) ----------------------------------

struct PatternCase {
  int64_t rows = 0, width = 0, distinct = 0;
  int64_t p = -1, k = 0; // row codes of p cells in chunks of k; p = -1: any keys
};

// A matrix's rows as numbers under test (row_codes::encode_bits()); fault 13
// is planted here.
template <typename Cell>
void bits_under_test(const Cell *x, int64_t n, int64_t p, int64_t first,
                     int64_t rows, uint32_t *out) {
  row_codes::encode_bits(x, n, p, first, rows, out);
#if FUZZ_MUTANT == 13
  // The last two columns swapped where the last group has two or three.
  if (p % 4 >= 2) {
    for (int64_t i = 0; i < rows; ++i) {
      const uint32_t low = out[i] & 3u;
      out[i] = (out[i] & ~3u) | ((low & 1u) << 1) | (low >> 1);
    }
  }
#endif
}

// A cell that reads as `bit`: TRUE as 1 or an odd TRUE, FALSE as 0 or NA
// (int32); for double cells any nonzero number, or 0, -0, NaN or NA.
int32_t cell_reading(Rng &rng, bool bit, int32_t) {
  return bit ? (rng.chance(30) ? odd_true(rng) : 1) : (rng.chance(30) ? na_logical : 0);
}
double cell_reading(Rng &rng, bool bit, double) {
  double v;
  do {
    v = awkward_double(rng);
  } while ((v == v && v != 0.0) != bit);
  return v;
}

// The cells of row i of an n-row matrix whose code is `key` (p cells in
// chunks of k <= 8, so every cell reaches a byte), written column-major to
// x[i + j * n].
template <typename Cell>
void cells_of_key(Rng &rng, const unsigned char *key, int64_t p, int64_t k,
                  int64_t i, int64_t n, Cell *x) {
  for (int64_t j = 0; j < p; ++j) {
    const int64_t c = j / k, len = row_codes::chunk_length(p, k, c);
    const uint32_t value = static_cast<unsigned char>(key[c] - 65u);
    const bool bit = ((value >> (len - 1 - (j - c * k))) & 1u) != 0;
    x[i + j * n] = cell_reading(rng, bit, Cell{});
  }
}

// Feeds a direct counter the rows of `rowwise` (row codes) as the cells of a
// matrix read as numbers, in random slices.
template <typename Cell>
void add_rows_as_bits(Rng &rng, const PatternCase &pc,
                      const std::vector<unsigned char> &rowwise,
                      pattern_counts::Counter &counter) {
  std::vector<Cell> cells(static_cast<std::size_t>(pc.rows * pc.p));
  for (int64_t i = 0; i < pc.rows; ++i) {
    cells_of_key(rng, rowwise.data() + static_cast<std::size_t>(i * pc.width), pc.p, pc.k, i, pc.rows,
                 cells.data());
  }
  std::vector<uint32_t> bits;
  for (int64_t at = 0; at < pc.rows;) {
    const int64_t len = rng.chance(50) ? pc.rows - at : rng.in(1, pc.rows - at);
    bits.assign(static_cast<std::size_t>(len), 0xDEADBEEFu);
    bits_under_test(cells.data(), pc.rows, pc.p, at, len, bits.data());
    counter.add_indexes(bits.data(), len);
    at += len;
  }
}

// For a direct counter: its entries in index order (places_by_index()) are
// every place of the order once, by increasing index, each the index of
// the entry at that place, which spell() writes as that entry's key.
std::string check_places(const pattern_counts::Counter &counter, const std::vector<uint32_t> &order,
                         std::size_t width) {
  const std::vector<uint64_t> places = counter.places_by_index(order);
  if (places.size() != order.size()) return "places of the wrong length";
  std::vector<bool> seen(order.size());
  unsigned char key[32];
  for (std::size_t i = 0; i < places.size(); ++i) {
    const auto index = static_cast<uint32_t>(places[i] >> 32);
    const auto r = static_cast<std::size_t>(places[i] & 0xFFFFFFFFu);
    if (r >= order.size() || seen[r]) return "a place twice or out of range";
    seen[r] = true;
    if (index != counter.index_of(order[r])) return "a place's index is not its entry's";
    if (i > 0 && static_cast<uint32_t>(places[i - 1] >> 32) >= index) return "places out of index order";
    counter.spell(index, key);
    if (std::memcmp(key, counter.key(order[r]), width) != 0) return "an index spelled as another key";
  }
  return "";
}

// A packed code's entry e's cells as bits under test (cells()); fault 15 is
// planted here.
uint64_t cells_under_test(const pattern_counts::Counter &counter, int64_t e, int64_t p, int64_t k) {
  uint64_t bits = counter.cells(e);
#if FUZZ_MUTANT == 15
  // The last two cells swapped where the last chunk has two or more.
  if (p % k != 1 && k > 1) bits = (bits & ~uint64_t{3}) | ((bits & 1u) << 1) | ((bits >> 1) & 1u);
#else
  (void)p;
  (void)k;
#endif
  return bits;
}

// For row codes of p cells in chunks of k kept in at most eight bytes and
// counted in the table: each entry's cells as bits (cells()) are its key's
// cells, the first the most significant and none beyond the p-th, and
// spell() writes them back as the key.
std::string check_cells(const pattern_counts::Counter &counter, const PatternCase &pc) {
  const auto width = static_cast<std::size_t>(pc.width);
  unsigned char key[8];
  for (int64_t e = 0; e < counter.size(); ++e) {
    const uint64_t bits = cells_under_test(counter, e, pc.p, pc.k);
    const unsigned char *want = counter.key(e);
    for (int64_t j = 0; j < pc.p; ++j) {
      const int64_t c = j / pc.k, len = row_codes::chunk_length(pc.p, pc.k, c);
      const uint32_t value = static_cast<unsigned char>(want[c] - 65u);
      const uint64_t cell = (value >> (len - 1 - (j - c * pc.k))) & 1u;
      if (((bits >> (pc.p - 1 - j)) & 1u) != cell) return "an entry's cells are not its key's";
    }
    if (pc.p < 64 && (bits >> pc.p) != 0) return "an entry's cells beyond the row's";
    counter.spell(bits, key);
    if (std::memcmp(key, want, width) != 0) return "an entry's cells spelled as another key";
  }
  return "";
}

// The order under test; fault 12 is planted here.
std::vector<uint32_t> pattern_order_under_test(const std::vector<uint32_t> &counts) {
  std::vector<uint32_t> order = pattern_counts::Counter::order(counts);
#if FUZZ_MUTANT == 12
  // Ties by last appearance instead of first.
  for (auto start = order.begin(); start != order.end();) {
    auto end = start;
    while (end != order.end() && counts[*end] == counts[*start]) ++end;
    std::reverse(start, end);
    start = end;
  }
#endif
  return order;
}

// Keys of every width the counter tells apart (none, packed up to eight
// bytes, wide beyond), or row codes of p cells in chunks of k <= 8 as the
// encoder makes them (counted directly when p is small, else in the table),
// drawn from a pool of distinct keys that differ in a byte or two (zero
// bytes included), with a skew so that counts repeat and tie, and fed to the
// counter in random slices. "" when every entry's key, count and first row,
// and the order, are the reference's.
//
// Now and then a case has more than 2^16 distinct keys of random bytes, so
// that the table grows past the size from which it fills to half.
std::string check_pattern_case(Rng &rng, PatternCase &pc) {
  const uint64_t rr = rng.next() % 10000;
  pc.rows = rr < 300    ? 0
            : rr < 9000 ? rng.in(1, 200)
            : rr < 9950 ? rng.in(201, 3000)
            : rr < 9998 ? rng.in(3001, 40000)
                        : rng.in(65537, 150000);
  const bool many = pc.rows > 65536;
  const bool codes_of_rows = !many && rng.chance(50);
  if (many) {
    pc.width = rng.in(4, 24);
  } else if (codes_of_rows) {
    pc.k = rng.in(1, 8);
    pc.p = rng.chance(70) ? rng.in(0, 16) : rng.chance(80) ? rng.in(17, 40) : rng.in(41, 64);
    pc.width = chunk_codes::count(pc.p, pc.k);
  } else {
    const uint64_t wr = rng.next() % 100;
    pc.width = wr < 8 ? 0 : wr < 60 ? rng.in(1, 8) : wr < 85 ? rng.in(9, 17) : rng.in(18, 70);
  }
  const uint64_t dr = rng.next() % 4;
  pc.distinct = many ? pc.rows : std::max<int64_t>(1, dr == 0 ? 1 : dr == 1 ? rng.in(1, 8) : dr == 2 ? rng.in(1, 300) : pc.rows);
  const auto width = static_cast<std::size_t>(pc.width);
  // A byte for chunk c: any byte, or one a chunk of its length can have.
  auto byte_for = [&](std::size_t c) {
    if (!codes_of_rows) return static_cast<unsigned char>(rng.chance(5) ? 0 : rng.next());
    const int64_t len = row_codes::chunk_length(pc.p, pc.k, static_cast<int64_t>(c));
    return static_cast<unsigned char>(65u + rng.next() % (uint64_t{1} << len));
  };
  std::vector<unsigned char> pool(static_cast<std::size_t>(pc.distinct) * width);
  for (std::size_t b = 0; b < width; ++b) pool[b] = byte_for(b);
  for (int64_t d = 1; d < pc.distinct; ++d) {
    unsigned char *key = pool.data() + static_cast<std::size_t>(d) * width;
    std::copy(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(width), key);
    const int changes = many ? static_cast<int>(width) : static_cast<int>(rng.in(1, 2));
    for (int t = 0; t < changes && width > 0; ++t) {
      const std::size_t c = rng.next() % width;
      key[c] = byte_for(c);
    }
  }
  std::vector<unsigned char> rowwise(static_cast<std::size_t>(pc.rows) * width);
  const bool skewed = !many && rng.chance(50);
  for (int64_t i = 0; i < pc.rows; ++i) {
    // The many keys, every row its own (a few alike by chance).
    int64_t d = many ? i : rng.in(0, pc.distinct - 1);
    if (skewed) d = std::min(d, rng.in(0, pc.distinct - 1));
    std::copy(pool.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(d) * width),
              pool.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(d + 1) * width),
              rowwise.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(i) * width));
  }

  // Fed in slices, each column-major as the encoder writes a slice. The
  // number of rows the counter is told of is now and then larger than the
  // rows given, which it may be, so that longer codes are counted directly.
  pattern_counts::Counter counter =
      codes_of_rows ? pattern_counts::Counter::for_codes(pc.p, pc.k, rng.chance(30) ? rng.in(pc.rows, 1 << 21) : pc.rows)
                    : pattern_counts::Counter(pc.width);
  // A direct counter is fed, half the time, the cells of a matrix whose
  // rows have these codes, read as numbers, instead of the codes.
  std::vector<unsigned char> slice;
  if (codes_of_rows && counter.direct() && rng.chance(50)) {
    if (rng.chance(50)) {
      add_rows_as_bits<int32_t>(rng, pc, rowwise, counter);
    } else {
      add_rows_as_bits<double>(rng, pc, rowwise, counter);
    }
  }
  for (int64_t at = counter.rows(); at < pc.rows;) {
    const int64_t len = rng.chance(50) ? pc.rows - at : rng.in(1, pc.rows - at);
    slice.assign(static_cast<std::size_t>(len) * width, 0);
    for (int64_t i = 0; i < len; ++i) {
      for (std::size_t c = 0; c < width; ++c) {
        slice[static_cast<std::size_t>(i) + c * static_cast<std::size_t>(len)] =
            rowwise[static_cast<std::size_t>(at + i) * width + c];
      }
    }
    counter.add(slice.data(), len);
    at += len;
  }
  const std::vector<reference::Pattern> want = reference::patterns(rowwise.data(), pc.rows, pc.width);
  char buf[160];
  if (counter.size() != static_cast<int64_t>(want.size()) || counter.rows() != pc.rows) {
    std::snprintf(buf, sizeof buf, "%" PRId64 " patterns of %" PRId64 " rows, want %zu of %" PRId64,
                  counter.size(), counter.rows(), want.size(), pc.rows);
    return buf;
  }
  const std::vector<uint32_t> counts = counter.counts();
  const std::vector<uint32_t> order = pattern_order_under_test(counts);
  if (order.size() != want.size()) return "order of the wrong length";
  for (std::size_t r = 0; r < want.size(); ++r) {
    const uint32_t e = order[r];
    if (e >= want.size() || std::memcmp(counter.key(e), want[r].key.data(), width) != 0 ||
        counts[e] != want[r].count || counter.first(e) != want[r].first) {
      std::snprintf(buf, sizeof buf,
                    "pattern %zu is entry %" PRIu32 " (count %" PRIu32 ", first row %" PRId64
                    "), want count %" PRId64 ", first row %" PRId64,
                    r + 1, e, e < counts.size() ? counts[e] : 0u,
                    e < counts.size() ? counter.first(e) : -1, want[r].count, want[r].first);
      return buf;
    }
    // Entries are numbered in the order of their first rows.
    if (e > 0 && counter.first(e - 1) >= counter.first(e)) return "entries out of first-row order";
  }
  // Row codes in at most eight bytes that are not counted directly are
  // packed codes, whose cells the table knows; no other keys are.
  const bool packed = codes_of_rows && !counter.direct() && pc.width >= 1 && pc.width <= 8;
  if (counter.packed_codes() != packed) return packed ? "packed codes not known as such" : "keys taken for packed codes";
  if (counter.direct()) return check_places(counter, order, width);
  if (packed) return check_cells(counter, pc);
  return "";
}

// One pattern case for driver case i, on its own stream.
void run_pattern_case(uint64_t seed, uint64_t i, const char *label, Stats &st) {
  Rng rng(case_seed(seed ^ 0xC0DEu, i));
  PatternCase pc;
  const std::string what = check_pattern_case(rng, pc);
  ++st.pattern_cases;
  if (!what.empty() && ++st.mismatches <= 10) {
    const std::lock_guard<std::mutex> lock(print_mutex);
    std::printf("MISMATCH [%s] pattern case %" PRIu64 ": rows=%" PRId64 " width=%" PRId64
                " distinct=%" PRId64 " p=%" PRId64 " k=%" PRId64 ": %s\n",
                label, i, pc.rows, pc.width, pc.distinct, pc.p, pc.k, what.c_str());
  }
}

// ---- missing values (src/missing_values.h) ---------------------------------

struct MissingCase {
  int64_t len = 0, p = 0, k = 1;
};

// A block of p columns of random kinds, each at a random offset in its own
// buffer, with its missing cells as reference::missing() reads them; the
// kernel's bits (p <= 31) and codes, in both layouts at a random row offset,
// against the codes of the rows of those answers. "" when all agree.
std::string check_missing_case(Rng &rng, MissingCase &mc) {
  const uint64_t lr = rng.next() % 100;
  mc.len = lr < 96 ? rng.in(1, 70) : lr < 98 ? row_codes::block_rows : rng.in(1, row_codes::block_rows);
  mc.p = rng.chance(75) ? rng.in(0, 31) : rng.in(32, 70);
  mc.k = rng.in(1, rng.chance(80) ? 8 : 20);
  const int64_t n = mc.len, p = mc.p, k = mc.k;
  // Pointers that a pointer column holds: the NA one and a few others.
  static const int targets[4] = {0, 1, 2, 3};
  const void *na = &targets[0];
  std::vector<int> kind(static_cast<std::size_t>(p));
  std::vector<std::vector<double>> storage(static_cast<std::size_t>(p));
  std::vector<const void *> cells(static_cast<std::size_t>(p));
  for (int64_t j = 0; j < p; ++j) {
    const int kd = static_cast<int>(rng.in(0, 5));
    kind[static_cast<std::size_t>(j)] = kd;
    const int64_t offset = rng.in(0, 3);
    std::vector<double> &buf = storage[static_cast<std::size_t>(j)];
    buf.assign(static_cast<std::size_t>(2 * (n + offset) + 2), 0.0);
    const unsigned often = static_cast<unsigned>(rng.in(0, 100));
    switch (kd) {
      case 1:
      case 5: {
        auto *x = reinterpret_cast<int32_t *>(buf.data()) + offset;
        for (int64_t i = 0; i < n; ++i) {
          x[i] = rng.chance(often) ? na_logical
                 : rng.chance(50)  ? odd_true(rng)
                                   : static_cast<int32_t>(rng.in(-1, 1));
        }
        cells[static_cast<std::size_t>(j)] = x;
        break;
      }
      case 2:
      case 3: {
        double *x = buf.data() + 2 * offset;
        for (int64_t i = 0; i < (kd == 3 ? 2 * n : n); ++i) {
          x[i] = rng.chance(often) ? std::numeric_limits<double>::quiet_NaN() : awkward_double(rng);
        }
        cells[static_cast<std::size_t>(j)] = x;
        break;
      }
      case 4: {
        auto *x = reinterpret_cast<const void **>(buf.data()) + offset;
        for (int64_t i = 0; i < n; ++i) {
          x[i] = rng.chance(often) ? na : &targets[rng.in(0, 3)];
        }
        cells[static_cast<std::size_t>(j)] = x;
        break;
      }
      default:
        cells[static_cast<std::size_t>(j)] = nullptr;
        break;
    }
  }
  // The kernel's view of column j; fault 14 is planted here.
  std::vector<double> planted;
  auto run = [&](int64_t j) {
    const auto at = static_cast<std::size_t>(j);
    static const missing_values::Kind kinds[6] = {
        missing_values::Kind::none, missing_values::Kind::integer, missing_values::Kind::real,
        missing_values::Kind::complex, missing_values::Kind::pointer, missing_values::Kind::flag};
    missing_values::Run r{kinds[kind[at]], cells[at], na};
#if FUZZ_MUTANT == 14
    // A complex cell missing in its imaginary part alone read as present.
    if (kind[at] == 3) {
      const auto *x = static_cast<const double *>(cells[at]);
      planted.assign(x, x + 2 * n);
      for (int64_t i = 0; i < n; ++i) {
        if (!std::isnan(planted[2 * i])) planted[2 * i + 1] = 0.0;
      }
      r.cells = planted.data();
    }
#endif
    return r;
  };
  // The reference: each row of answers coded as a vector of p elements.
  // Row i's answers at answers[i * p].
  std::vector<int32_t> answers(static_cast<std::size_t>(n * p));
  for (int64_t j = 0; j < p; ++j) {
    for (int64_t i = 0; i < n; ++i) {
      answers[static_cast<std::size_t>(i * p + j)] =
          reference::missing(kind[static_cast<std::size_t>(j)], cells[static_cast<std::size_t>(j)], na, i) ? 1 : 0;
    }
  }
  char buf[160];
  if (p <= 31) {
    std::vector<uint32_t> bits(static_cast<std::size_t>(n) + 1, 0xDEADBEEFu);
    missing_values::missing_bits(run, p, n, bits.data());
    if (bits[static_cast<std::size_t>(n)] != 0xDEADBEEFu) return "bits written past the block";
    for (int64_t i = 0; i < n; ++i) {
      uint32_t want = 0;
      for (int64_t j = 0; j < p; ++j) want = (want << 1) | static_cast<uint32_t>(answers[static_cast<std::size_t>(i * p + j)]);
      if (bits[static_cast<std::size_t>(i)] != want) {
        std::snprintf(buf, sizeof buf, "row %" PRId64 "'s bits 0x%X, want 0x%X", i + 1, bits[static_cast<std::size_t>(i)], want);
        return buf;
      }
    }
  }
  const int64_t chunks = chunk_codes::count(p, k);
  const int64_t at = rng.in(0, 5);
  const int64_t rows = n + at + rng.in(0, 3);
  const unsigned char guard = 0xA5;
  std::vector<unsigned char> col(static_cast<std::size_t>(rows * chunks) + 1, guard);
  std::vector<unsigned char> row(static_cast<std::size_t>(rows * chunks) + 1, guard);
  missing_values::missing_codes(run, p, k, n, at, col.data(), row_codes::ColumnMajor{rows});
  missing_values::missing_codes(run, p, k, n, at, row.data(), row_codes::RowMajor{chunks});
  reference::Codes want;
  for (int64_t i = 0; i < rows; ++i) {
    const bool given = i >= at && i < at + n;
    if (given) reference::codes(answers.data() + (i - at) * p, p, k, want);
    for (int64_t c = 0; c < chunks; ++c) {
      const unsigned char expect = given ? want.bytes[static_cast<std::size_t>(c)] : guard;
      if (col[static_cast<std::size_t>(i + c * rows)] != expect || row[static_cast<std::size_t>(i * chunks + c)] != expect) {
        std::snprintf(buf, sizeof buf, "layout row %" PRId64 ", chunk %" PRId64 ": 0x%02X / 0x%02X, want 0x%02X",
                      i + 1, c + 1, col[static_cast<std::size_t>(i + c * rows)], row[static_cast<std::size_t>(i * chunks + c)], expect);
        return buf;
      }
    }
  }
  if (col.back() != guard || row.back() != guard) return "codes written past the rows";
  return "";
}

void run_missing_case(uint64_t seed, uint64_t i, const char *label, Stats &st) {
  Rng rng(case_seed(seed ^ 0x4E41u, i));
  MissingCase mc;
  const std::string what = check_missing_case(rng, mc);
  ++st.missing_cases;
  if (!what.empty() && ++st.mismatches <= 10) {
    const std::lock_guard<std::mutex> lock(print_mutex);
    std::printf("MISMATCH [%s] missing-value case %" PRIu64 ": len=%" PRId64 " p=%" PRId64 " k=%" PRId64 ": %s\n",
                label, i, mc.len, mc.p, mc.k, what.c_str());
  }
}

void decorate(Case &c, Rng &rng) {
  c.in_offset = rng.in(0, 15);
  c.out_offset = rng.in(0, 63);
  c.pattern = static_cast<Pattern>(rng.in(0, patterns - 1));
  c.planted = rng.chance(40) ? static_cast<int>(rng.in(1, 4)) : 0;
}

// A random chunk size: edges, the small sizes a tuned kernel special-cases,
// log-uniform over the whole range, or uniform over it.
int64_t random_k(Rng &rng, const std::vector<int64_t> &edges) {
  const uint64_t r = rng.next() % 100;
  if (r < 30) return edges[rng.next() % edges.size()];
  if (r < 55) return rng.in(1, 8);
  if (r < 80) {
    const int bits = static_cast<int>(rng.in(1, 31));
    return rng.in(int64_t{1} << (bits - 1), (int64_t{1} << bits) - 1);
  }
  return rng.in(1, int_max);
}

// A random length for chunk size k, built from a chunk count and a rest so
// that block boundaries come up often, within the element budget `cap`.
int64_t random_n(Rng &rng, int64_t k, int64_t cap) {
  // Mostly short inputs, so that many cases fit in the time; now and then a
  // long one, where counts and bounds grow.
  const uint64_t size = rng.next() % 10000;
  const int64_t budget = size < 9950 ? 4096 : size < 9999 ? 65536 : cap;
  if (rng.chance(10)) return rng.in(0, budget);
  int64_t chunks;
  const uint64_t r = rng.next() % 100;
  if (r < 40) {
    chunks = rng.in(0, 40);
  } else if (r < 70) {
    const int64_t b = int64_t{1} << rng.in(0, 9);
    chunks = std::max<int64_t>(0, rng.in(1, 3) * b + rng.in(-2, 2));
  } else if (r < 90) {
    chunks = rng.in(0, 2000);
  } else {
    chunks = rng.in(0, 100000);
  }
  int64_t rest = k > 1 && rng.chance(50) ? rng.in(1, k - 1) : 0;
  chunks = std::min(chunks, budget / k);
  rest = std::min(rest, budget - chunks * k);
  return chunks * k + rest;
}

} // namespace

// Hands out case numbers to the threads in blocks from one counter. A block,
// once taken, is run whole, and none is taken after the deadline once the
// sweep is handed out, so the cases run are 0 to M-1 for some M.
class CaseQueue {
public:
  using Clock = std::chrono::steady_clock;
  CaseQueue(uint64_t first, uint64_t total, uint64_t sweep, Clock::time_point deadline,
            bool timed)
      : next_(first), total_(total), sweep_(sweep), deadline_(deadline), timed_(timed) {}
  // The thread's next case number in `i`; false when there is none left.
  bool next(uint64_t &i, uint64_t &end) {
    if (i + 1 < end) {
      ++i;
      return true;
    }
    if (timed_ && next_.load() >= sweep_ && Clock::now() >= deadline_) return false;
    const uint64_t first = next_.fetch_add(block);
    if (first >= total_) return false;
    i = first;
    end = std::min(total_, first + block);
    return true;
  }
private:
  static constexpr uint64_t block = 64;
  std::atomic<uint64_t> next_;
  const uint64_t total_, sweep_;
  const Clock::time_point deadline_;
  const bool timed_;
};

int main(int argc, char **argv) {
  uint64_t cases = 0;
  double seconds = 0;
  uint64_t seed = 1;
  double case_seconds = 60;
  long long only = -1;
  unsigned jobs = 1;
  const char *label = "kernel";
  bool random_only = false;
  bool first_mismatch = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--cases") {
      cases = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (opt == "--seconds") {
      seconds = std::strtod(argv[i + 1], nullptr);
    } else if (opt == "--seed") {
      seed = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (opt == "--only") {
      only = std::strtoll(argv[i + 1], nullptr, 10);
    } else if (opt == "--jobs") {
      jobs = static_cast<unsigned>(std::max(1L, std::strtol(argv[i + 1], nullptr, 10)));
    } else if (opt == "--label") {
      label = argv[i + 1];
    } else if (opt == "--random-only") {
      random_only = std::strtol(argv[i + 1], nullptr, 10) != 0;
    } else if (opt == "--case-seconds") {
      case_seconds = std::strtod(argv[i + 1], nullptr);
    } else if (opt == "--first-mismatch") {
      first_mismatch = std::strtol(argv[i + 1], nullptr, 10) != 0;
    } else {
      std::fprintf(stderr, "unknown option %s\n", opt.c_str());
      return 2;
    }
  }

  constexpr int64_t sweep_cap = int64_t{1} << 21;
  constexpr int64_t random_cap = int64_t{1} << 21;
  const std::vector<int64_t> edges = edge_sizes();
  std::vector<Case> sweep;
  for (int64_t k : edges) {
    for (int64_t n : sweep_lengths(k, sweep_cap)) {
      Case c;
      c.n = n;
      c.k = k;
      sweep.push_back(c);
    }
  }

  // Every case has its own generator, so which thread runs it changes nothing
  // about what is run.
  if (cases == 0) cases = seconds > 0 ? UINT64_MAX : 10000000;
  const uint64_t first = random_only ? sweep.size() : 0;
  const uint64_t total =
      random_only ? first + std::min<uint64_t>(cases, UINT64_MAX - first)
                  : std::max<uint64_t>(cases, sweep.size());
  const auto t0 = std::chrono::steady_clock::now();
  CaseQueue queue(first, total, random_only ? 0 : sweep.size(),
                  t0 + std::chrono::duration_cast<CaseQueue::Clock::duration>(
                           std::chrono::duration<double>(seconds)),
                  seconds > 0);
  std::vector<Stats> per_job(jobs);
  // Each job's current case and when it started (0: between cases), for the
  // watchdog below.
  std::vector<std::atomic<uint64_t>> running(jobs);
  std::vector<std::atomic<int64_t>> started(jobs);
  auto now_ns = [] {
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count());
  };
  // Set by the first job to see a mismatch under --first-mismatch: every job
  // stops at its next case and the threads are joined as usual. Leaving with
  // std::_Exit() while other threads run hangs under wine (the process's
  // first thread ends and the others keep spinning).
  std::atomic<bool> stop(false);
  auto work = [&](unsigned job) {
    Harness harness(std::max(sweep_cap, random_cap), label);
    RowHarness rows;
    for (uint64_t i = 0, end = 0; !stop && queue.next(i, end);) {
      if (only >= 0 && i != static_cast<uint64_t>(only)) continue;
      running[job] = i;
      started[job] = now_ns();
      Rng rng(case_seed(seed, i));
      Case c;
      if (i < sweep.size()) {
        c = sweep[i];
      } else {
        c.k = random_k(rng, edges);
        c.n = random_n(rng, c.k, random_cap);
      }
      decorate(c, rng);
      harness.run(i, c, rng, per_job[job]);
      // Every third case also runs the row kernels, on its own stream.
      if (i % 3 == 0) {
        Rng row_rng(case_seed(seed ^ 0x5EEDu, i));
        const RowCase rc = random_row_case(row_rng);
        const uint64_t before = rows.refused;
        const std::string what = rows.run(rc, row_rng);
        Stats &st = per_job[job];
        ++st.row_cases;
        st.rows_refused += rows.refused - before;
        if (!what.empty() && ++st.mismatches <= 10) {  // counted even when not printed
          const std::lock_guard<std::mutex> lock(print_mutex);
          std::printf("MISMATCH [%s] row case %" PRIu64 ": n=%" PRId64 " p=%" PRId64 " k=%" PRId64
                      " %s: %s\n",
                      label, i, rc.n, rc.p, rc.k, rc.doubles ? "double" : "int32", what.c_str());
        }
      }
      // And every third, one offset, the pattern counter.
      if (i % 3 == 1) run_pattern_case(seed, i, label, per_job[job]);
      // And every sixth, the third offset, the missing-value kernel.
      if (i % 6 == 2) run_missing_case(seed, i, label, per_job[job]);
      started[job] = 0;
      if (first_mismatch && per_job[job].mismatches > 0) {
        stop = true;
        break;
      }
    }
  };
  std::atomic<bool> finished(false);
  std::thread watchdog([&] {
    const auto limit = static_cast<int64_t>(case_seconds * 1e9);
    while (!finished) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      for (unsigned j = 0; j < jobs; ++j) {
        const int64_t since = started[j];
        if (since != 0 && now_ns() - since > limit) {
          const std::lock_guard<std::mutex> lock(print_mutex);
          std::printf("MISMATCH [%s] case %" PRIu64 " still running after %.0f s, far beyond any "
                      "case's time (replay it with --only)\n",
                      label, running[j].load(), case_seconds);
          std::fflush(stdout);
          std::_Exit(1);
        }
      }
    }
  });
  std::vector<std::thread> threads;
  for (unsigned j = 1; j < jobs; ++j) threads.emplace_back(work, j);
  work(0);
  for (auto &t : threads) t.join();
  finished = true;
  watchdog.join();
  if (stop) std::printf("stopped at the first mismatch (--first-mismatch)\n");
  Stats st;
  for (const auto &s : per_job) st.add(s);
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  std::printf("%s: %" PRIu64 " cases (%zu sweep over %zu edge chunk sizes, the rest "
              "random), %" PRIu64 " elements, %" PRIu64 " with a zero byte, %" PRIu64
              " mismatches, %.1f s; %" PRIu64 " random codes refused; %" PRIu64
              " row cases, %" PRIu64 " random row codes refused; %" PRIu64 " pattern cases; %" PRIu64
              " missing-value cases\n",
              label, st.cases, random_only ? std::size_t{0} : std::min<std::size_t>(sweep.size(), st.cases),
              edges.size(), st.elements, st.with_zero, st.mismatches, secs, st.refused,
              st.row_cases, st.rows_refused, st.pattern_cases, st.missing_cases);
  return st.mismatches == 0 ? 0 : 1;
}
