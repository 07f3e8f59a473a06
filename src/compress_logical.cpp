// layer: operations
#include <Rcpp.h>

#include <string>

#include "arguments.h"
#include "errors.h"
#include "kernels/chunk_codes.h"
#include "operations.h"
#include "unwind.h"

// Logical-vector compression, as a string or as raw bytes: the argument
// checks and R's side of it. The codes themselves come from chunk_codes.h.

namespace {

// The largest byte count an R string (CHARSXP) can hold.
constexpr R_xlen_t max_string_bytes = 2147483647;

} // namespace

// NOLINTNEXTLINE(performance-unnecessary-value-param): the entry interface
std::string compress_logical_cpp(Rcpp::LogicalVector x, int k) {
  const R_xlen_t n = x.size();
  if (n == 0) {
    return std::string();
  }
  check_chunk_size(k);

  // Counts are 64-bit so that long vectors (over 2^31 - 1 elements) work; a
  // code longer than an R string can hold is refused before it is built.
  const R_xlen_t bytes = chunk_codes::count(n, k);
  if (bytes > max_string_bytes) {
    errors::string_too_long(static_cast<long long>(bytes));
  }

  // One allocation of the final size: the kernel writes in place.
  std::string out(static_cast<std::size_t>(bytes), '\0');
  chunk_codes::encode(LOGICAL(x), n, k, &out[0]);

  // An R string ends at its first zero byte: returning such a code would
  // silently drop that chunk and every one after it.
  const long long zero = chunk_codes::first_zero(out.data(), bytes);
  if (zero != 0) {
    errors::zero_byte(zero);
  }
  return out;
}

// The same codes as raw bytes: a raw vector may hold the zero byte and be a
// long vector, so neither limit of a string applies. The kernel writes
// straight into the result, which is the only memory the call needs.
// NOLINTNEXTLINE(performance-unnecessary-value-param): the entry interface
Rcpp::RawVector compress_logical_raw(Rcpp::LogicalVector x, int k) {
  const R_xlen_t n = x.size();
  if (n == 0) {
    return Rcpp::RawVector(allocate_result(RAWSXP, 0));
  }
  check_chunk_size(k);
  const R_xlen_t bytes = chunk_codes::count(n, k);
  Rcpp::RawVector out(allocate_result(RAWSXP, bytes));
  chunk_codes::encode(LOGICAL(x), n, k, RAW(out));
  return out;
}
