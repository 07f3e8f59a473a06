#include <Rcpp.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

// Chunk codes
//
// A chunk of k elements is read as a binary number, its first element the most
// significant bit, and emitted as the byte 'A' + that number. The number lives
// in a 32-bit accumulator that is shifted left once per element and wraps, so
// only the last eight elements of a chunk can reach the low byte: an element
// eight or more places from the chunk's end is shifted past bit 7. The kernels
// below rely on that and never read the earlier elements.
//
// Elements are OR-ed in as their raw 32-bit patterns. NA_LOGICAL sets only
// bit 31, which never reaches the low byte, so NA counts as FALSE.

namespace {

using std::uint32_t;

// The largest byte count an R string (CHARSXP) can hold.
constexpr R_xlen_t max_string_bytes = 2147483647;

// Code of the chunk [p, p + len), len >= 1, reading at most its last 8
// elements.
inline char chunk_code(const int *p, R_xlen_t len) {
  const R_xlen_t skip = len > 8 ? len - 8 : 0;
  uint32_t acc = 0;
  for (R_xlen_t j = skip; j < len; ++j) {
    acc = (acc << 1) | static_cast<uint32_t>(p[j]);
  }
  return static_cast<char>(65u + acc);
}

// Full chunks of a compile-time size K <= 8: every element reaches the code,
// and a fixed K lets the compiler unroll the inner loop.
template <int K>
void encode_full_chunks(const int *p, R_xlen_t chunks, char *out) {
  for (R_xlen_t c = 0; c < chunks; ++c, p += K) {
    uint32_t acc = 0;
    for (int j = 0; j < K; ++j) {
      acc = (acc << 1) | static_cast<uint32_t>(p[j]);
    }
    out[c] = static_cast<char>(65u + acc);
  }
}

// Full chunks of a run-time size k >= 9: only the last eight elements of each
// chunk are read, so the work per chunk does not grow with k.
void encode_full_chunks_tail8(const int *p, R_xlen_t k, R_xlen_t chunks,
                              char *out) {
  const int *tail = p + (k - 8);
  for (R_xlen_t c = 0; c < chunks; ++c, tail += k) {
    uint32_t acc = 0;
    for (int j = 0; j < 8; ++j) {
      acc = (acc << 1) | static_cast<uint32_t>(tail[j]);
    }
    out[c] = static_cast<char>(65u + acc);
  }
}

void encode_full(const int *p, R_xlen_t k, R_xlen_t chunks, char *out) {
  switch (k) {
    case 1:
      encode_full_chunks<1>(p, chunks, out);
      break;
    case 2:
      encode_full_chunks<2>(p, chunks, out);
      break;
    case 3:
      encode_full_chunks<3>(p, chunks, out);
      break;
    case 4:
      encode_full_chunks<4>(p, chunks, out);
      break;
    case 5:
      encode_full_chunks<5>(p, chunks, out);
      break;
    case 6:
      encode_full_chunks<6>(p, chunks, out);
      break;
    case 7:
      encode_full_chunks<7>(p, chunks, out);
      break;
    case 8:
      encode_full_chunks<8>(p, chunks, out);
      break;
    default:
      encode_full_chunks_tail8(p, k, chunks, out);
      break;
  }
}

} // namespace

std::string compress_logical_cpp(Rcpp::LogicalVector x, int k) {
  const R_xlen_t n = x.size();
  if (n == 0) {
    return std::string();
  }
  if (k == NA_INTEGER) {
    throw std::invalid_argument("Chunk size k must be at least 1, not NA.");
  }
  if (k < 1) {
    throw std::invalid_argument(
        tinyformat::format("Chunk size k must be at least 1, not %d.", k));
  }

  // Counts are 64-bit so that long vectors (over 2^31 - 1 elements) work; a
  // code longer than an R string can hold is refused before it is built.
  const R_xlen_t size = k;
  const R_xlen_t full = n / size;
  const R_xlen_t rest = n % size;
  const R_xlen_t bytes = full + (rest > 0 ? 1 : 0);
  if (bytes > max_string_bytes) {
    throw std::length_error(tinyformat::format(
        "Result of %lld bytes exceeds the R string limit of 2147483647 bytes.",
        static_cast<long long>(bytes)));
  }

  // One allocation of the final size: the kernels write in place.
  std::string out(static_cast<std::size_t>(bytes), '\0');
  const int *p = LOGICAL(x);
  encode_full(p, size, full, &out[0]);
  if (rest > 0) {
    out[static_cast<std::size_t>(full)] = chunk_code(p + full * size, rest);
  }

  // A chunk worth 191 encodes as 0x00, and an R string ends at its first zero
  // byte: returning it would silently drop that chunk and all that follow.
  const void *zero = std::memchr(out.data(), 0, out.size());
  if (zero != nullptr) {
    const long long chunk = static_cast<const char *>(zero) - out.data() + 1;
    throw std::range_error(tinyformat::format(
        "Chunk %lld encodes as a zero byte, which an R string "
        "cannot hold (chunk sizes of 8 or more can produce one).",
        chunk));
  }
  return out;
}
