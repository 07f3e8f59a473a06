// layer: operations
#ifndef VELOTARPIN_PATTERN_TABLE_H
#define VELOTARPIN_PATTERN_TABLE_H

#include <Rcpp.h>

#include <vector>

#include "errors.h"
#include "kernels/pattern_counts.h"

// What every routine that counts patterns shares, from the chunk size's
// check to the data frame of counted patterns, so that row_patterns() and
// na_patterns() give one table from one source (row_patterns.cpp).

namespace pattern_table {

// k's range for patterns, 1 to 8: a larger chunk keeps only its last eight
// cells in its code, so different rows would share one.
void check_chunk_size(int k);

// Rows per slice of codes of `chunks` bytes a row, of n rows: as many as
// the counter takes at once, or about row_codes::slice_bytes of codes, at
// least one.
R_xlen_t slice_rows(R_xlen_t n, R_xlen_t chunks);

// The buffer of a slice of `slice` rows' codes, column-major: at least one
// byte, so that a table without columns has one too; a failure to allocate
// it is the package's error.
std::vector<unsigned char> code_buffer(R_xlen_t slice, R_xlen_t chunks);

// A chunk worth 191, possible in chunks of eight cells only, encodes as the
// zero byte, which the character form refuses as compress_rows() does.
inline bool zero_byte_possible(int k, bool raw) {
  return !raw && k == 8;
}

// Refuses the first zero byte in row order of a slice of column-major codes
// (`rows` rows, `chunks` bytes each), its rows numbered from `first` + 1.
void check_zero_bytes(const unsigned char *codes, R_xlen_t rows,
                      R_xlen_t chunks, R_xlen_t first);

// Refuses the first zero byte among a direct count's patterns: they are
// numbered in the order of their first rows, so the first pattern that has
// one has the table's first, in its first row.
void check_zero_bytes(const pattern_counts::Counter &counter, R_xlen_t chunks);

// The counted patterns of p cells in chunks of k as the data frame of
// counts, codes (strings, or raw vectors for `raw`) and cells, the most
// frequent first, its cell columns named by `colnames` (NULL or p strings;
// a missing, NA or empty one as V<j>).
Rcpp::List table(const pattern_counts::Counter &counter, int k, R_xlen_t p,
                 bool raw, SEXP colnames);

// Runs f, which counts patterns and returns their table: the counter's
// failures to allocate become the package's own error, which says what could
// not be allocated.
template <typename F> Rcpp::List reporting_failures(F f) {
  try {
    return f();
  } catch (const pattern_counts::AllocationFailure &e) {
    errors::cannot_allocate(e.what_for, static_cast<long long>(e.bytes));
  }
}

} // namespace pattern_table

#endif
