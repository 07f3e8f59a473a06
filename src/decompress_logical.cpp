#include <Rcpp.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "chunk_codes.h"
#include "operation_helpers.h"

// Decompression: a chunk code, as a string or as raw bytes, back into the
// logical vector it describes. The checks run in a fixed order, each with its
// own message; the elements themselves come from chunk_codes.h.

namespace {

// The largest length of an R vector, 2^52; a double holds it exactly.
constexpr long long max_length = 4503599627370496LL;

// n as a count, or -1 for NULL (every chunk full). Only an unclassed integer
// or double scalar holding a whole number in range is a length: a logical, a
// factor or a date is refused rather than read as a number.
long long length_argument(SEXP n) {
  if (Rf_isNull(n)) {
    return -1;
  }
  const bool scalar = (TYPEOF(n) == INTSXP || TYPEOF(n) == REALSXP) &&
                      Rf_xlength(n) == 1 &&
                      Rf_getAttrib(n, R_ClassSymbol) == R_NilValue;
  if (scalar && TYPEOF(n) == INTSXP) {
    const int value = INTEGER_ELT(n, 0);
    if (value != NA_INTEGER && value >= 0) {
      return value;
    }
  } else if (scalar) {
    const double value = REAL_ELT(n, 0);
    // NaN fails every comparison, so NA and NaN are refused here too.
    if (value >= 0 && value <= static_cast<double>(max_length) &&
        std::floor(value) == value) {
      return static_cast<long long>(value);
    }
  }
  throw std::invalid_argument("Length n must be NULL or a single whole "
                              "number from 0 to 4503599627370496.");
}

struct Code {
  const unsigned char *bytes;
  long long length;
};

// A string's bytes as they are, whatever its encoding mark, or a raw
// vector's.
Code code_argument(SEXP code) {
  if (TYPEOF(code) == RAWSXP) {
    return Code{RAW(code), static_cast<long long>(Rf_xlength(code))};
  }
  if (TYPEOF(code) == STRSXP && Rf_xlength(code) == 1 &&
      STRING_ELT(code, 0) != NA_STRING) {
    SEXP s = STRING_ELT(code, 0);
    return Code{reinterpret_cast<const unsigned char *>(CHAR(s)),
                static_cast<long long>(Rf_xlength(s))};
  }
  throw std::invalid_argument("Code must be a single string or a raw vector.");
}

} // namespace

// NOLINTNEXTLINE(performance-unnecessary-value-param): the entry interface
Rcpp::LogicalVector decompress_logical(SEXP code, int k, SEXP n) {
  long long length = length_argument(n);
  const Code c = code_argument(code);
  if (c.length == 0 && length <= 0) {
    return Rcpp::LogicalVector(0);
  }
  check_chunk_size(k);

  if (length < 0) {
    // Compared before multiplying, so the product cannot overflow.
    if (c.length > max_length / k) {
      throw std::invalid_argument(tinyformat::format(
          "Code of %lld bytes in chunks of %d describes more than "
          "4503599627370496 elements.",
          c.length, k));
    }
    length = c.length * k;
  }
  const long long needed = chunk_codes::count(length, k);
  if (c.length != needed) {
    throw std::invalid_argument(
        tinyformat::format("Code length %lld does not match n = %lld in chunks "
                           "of %d, which needs a code length of %lld.",
                           c.length, length, k, needed));
  }
  const long long bad = chunk_codes::first_out_of_range(c.bytes, length, k);
  if (bad != 0) {
    // Only a chunk of fewer than eight elements refuses a byte, so its
    // length is what the code holds of it.
    const long long chunk = std::min<long long>(k, length - (bad - 1) * k);
    throw std::invalid_argument(tinyformat::format(
        "Byte %lld (0x%02X) of the code is out of range for a chunk of length "
        "%lld.",
        bad, static_cast<unsigned int>(c.bytes[bad - 1]), chunk));
  }

  // `code` is an argument of the running call, so the allocation can neither
  // free nor move the bytes read below.
  Rcpp::LogicalVector out(allocate_result(LGLSXP, length));
  chunk_codes::decode(c.bytes, length, k, LOGICAL(out));
  return out;
}
