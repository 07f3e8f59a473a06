#ifndef VELOTARPIN_OPERATION_HELPERS_H
#define VELOTARPIN_OPERATION_HELPERS_H

#include <Rcpp.h>

#include <stdexcept>

// What the operations share, so that each check and message has one source.

// The chunk size's range, checked alike by every routine that cuts a vector
// into chunks.
inline void check_chunk_size(int k) {
  if (k == NA_INTEGER) {
    throw std::invalid_argument("Chunk size k must be at least 1, not NA.");
  }
  if (k < 1) {
    throw std::invalid_argument(
        tinyformat::format("Chunk size k must be at least 1, not %d.", k));
  }
}

namespace result_detail {

struct Request {
  SEXPTYPE type;
  R_xlen_t length;
};

inline SEXP allocate(void *request) {
  const auto *r = static_cast<const Request *>(request);
  return Rf_allocVector(r->type, r->length);
}

} // namespace result_detail

// A result vector, uninitialised, allocated under unwind protection: R's
// error for a vector larger than the machine can give (a length can reach
// 2^52) then unwinds as a C++ exception and leaves by the entry routine's
// normal exit, instead of jumping over it.
inline SEXP allocate_result(SEXPTYPE type, R_xlen_t length) {
  result_detail::Request request{type, length};
  return Rcpp::unwindProtect(result_detail::allocate, &request);
}

#endif
