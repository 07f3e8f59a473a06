#ifndef VELOTARPIN_FUZZ_REFERENCE_H
#define VELOTARPIN_FUZZ_REFERENCE_H

// The chunk algorithm as its plainest loop, kept apart from the kernel in
// src/chunk_codes.h so that the fuzzers compare two independent
// implementations. No shortcuts: every element of every chunk goes through
// the accumulator, even the ones that are shifted out of the low byte long
// before the chunk ends, so a kernel that skips elements is checked against a
// loop that does not.

#include <cstdint>
#include <vector>

namespace reference {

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
      acc = (acc << 1) | static_cast<std::uint32_t>(x[j]);
    }
    const auto byte = static_cast<unsigned char>((65u + acc) % 256u);
    out.bytes.push_back(byte);
    // The chunk that R could not hold: its code ends an R string early.
    if (byte == 0 && out.first_zero == 0) {
      out.first_zero = static_cast<std::int64_t>(out.bytes.size());
    }
  }
}

} // namespace reference

#endif
