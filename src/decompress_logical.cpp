// layer: operations
#include <Rcpp.h>

#include <algorithm>

#include "arguments.h"
#include "errors.h"
#include "kernels/chunk_codes.h"
#include "operations.h"
#include "unwind.h"

// Decompression: a chunk code, as a string or as raw bytes, back into the
// logical vector it describes. The checks run in a fixed order, each with its
// own message; the elements themselves come from chunk_codes.h.

namespace {

// The 1-based position of the first byte of the code of `length` elements
// that its chunk cannot have, or 0, a slice of chunks at a time. The check
// reads a byte per chunk, however long the chunk, so its slices are of
// interrupt_slice bytes: slices of elements would look for an interrupt
// after every byte of a code of chunks longer than a slice.
long long first_out_of_range(const unsigned char *bytes, long long length,
                             int k) {
  const R_xlen_t chunks = chunk_codes::count(length, k);
  const R_xlen_t per = interrupt_slice;
  InterruptCheck interrupt;
  for (R_xlen_t c = 0; c < chunks; c += per) {
    const R_xlen_t len = std::min<R_xlen_t>(per * k, length - c * k);
    interrupt.before(std::min<R_xlen_t>(per, chunks - c));
    const long long bad = chunk_codes::first_out_of_range(bytes + c, len, k);
    if (bad != 0) {
      return c + bad;
    }
  }
  return 0;
}

// The elements the code describes, into out, a slice of chunks at a time.
void decode_by_slices(const unsigned char *bytes, long long length, int k,
                      int *out) {
  const R_xlen_t chunks = chunk_codes::count(length, k);
  const R_xlen_t per = interrupt_slice_chunks(k);
  InterruptCheck interrupt;
  for (R_xlen_t c = 0; c < chunks; c += per) {
    const R_xlen_t len = std::min<R_xlen_t>(per * k, length - c * k);
    interrupt.before(len);
    chunk_codes::decode(bytes + c, len, k, out + c * k);
  }
}

} // namespace

// `c` is the code's bytes (arguments.h); `length` is n, or -1 for NULL.
Rcpp::LogicalVector decompress_logical(const Code &c, int k, long long length) {
  if (c.length == 0 && length <= 0) {
    return Rcpp::LogicalVector(allocate_result(LGLSXP, 0));
  }
  check_chunk_size(k);

  if (length < 0) {
    // Compared before multiplying, so the product cannot overflow.
    if (c.length > max_length / k) {
      errors::too_many_elements(c.length, k);
    }
    length = c.length * k;
  }
  const long long needed = chunk_codes::count(length, k);
  if (c.length != needed) {
    errors::code_length(c.length, length, k, needed);
  }
  const long long bad = first_out_of_range(c.bytes, length, k);
  if (bad != 0) {
    // Only a chunk of fewer than eight elements refuses a byte, so its
    // length is what the code holds of it.
    const long long chunk = std::min<long long>(k, length - (bad - 1) * k);
    errors::byte_out_of_range(bad, static_cast<unsigned int>(c.bytes[bad - 1]),
                              chunk);
  }

  // The code belongs to an argument of the running call, so the allocation
  // can neither free nor move the bytes read below.
  Rcpp::LogicalVector out(allocate_result(LGLSXP, length));
  decode_by_slices(c.bytes, length, k, LOGICAL(out));
  return out;
}
