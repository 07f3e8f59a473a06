// layer: operations
#include <Rcpp.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "arguments.h"
#include "errors.h"
#include "kernels/chunk_codes.h"
#include "kernels/row_codes.h"
#include "operations.h"
#include "row_cells.h"
#include "unwind.h"

// Row codes of a matrix: one code per row, as strings or as the rows of a
// raw matrix. The codes themselves come from row_codes.h.

Rcpp::CharacterVector compress_rows(const CellMatrix &x, int k) {
  check_chunk_size(k);
  const R_xlen_t n = x.rows;
  const R_xlen_t chunks = chunk_codes::count(x.cols, k);
  // Every element starts as "", which is each row's code when x has no
  // columns.
  Rcpp::CharacterVector out(allocate_result(STRSXP, n));
  if (n > 0 && chunks > 0) {
    // A slice of rows at a time: its codes are made into R strings before
    // the next slice is encoded into the same buffer, so memory beyond the
    // strings stays at row_codes::slice_bytes whatever the matrix's size.
    const R_xlen_t slice = std::max<R_xlen_t>(
        1, std::min<R_xlen_t>(4 * row_codes::block_rows,
                              row_codes::slice_bytes / chunks));
    std::vector<char> buffer = errors::allocated<std::vector<char>>(
        static_cast<std::size_t>(slice * chunks), "a slice of row codes");
    SEXP strings = out;
    InterruptCheck interrupt;
    for (R_xlen_t first = 0; first < n; first += slice) {
      const R_xlen_t rows = std::min(slice, n - first);
      // Making a slice's strings can take much longer than its cells
      // (R's table of strings slows as it fills), so every slice counts as
      // a whole one.
      interrupt.before(interrupt_slice);
      char *bytes = buffer.data();
      row_cells::encode_rows(x, k, first, rows, bytes,
                             row_codes::RowMajor{chunks});
      // Slices are taken in row order, so the first zero byte found is the
      // first of the whole matrix.
      const row_codes::Place zero = row_codes::first_zero(bytes, rows, chunks);
      if (zero.row != 0) {
        errors::row_zero_byte(zero.byte, first + zero.row);
      }
      unwind_protect([strings, bytes, first, rows, chunks] {
        for (R_xlen_t i = 0; i < rows; ++i) {
          SET_STRING_ELT(strings, first + i,
                         Rf_mkCharLenCE(bytes + i * chunks,
                                        static_cast<int>(chunks), CE_NATIVE));
        }
        return R_NilValue;
      });
    }
  }
  return Rcpp::CharacterVector(set_rownames(out, x.rownames, false));
}

Rcpp::RawVector compress_rows_raw(const CellMatrix &x, int k) {
  check_chunk_size(k);
  const R_xlen_t n = x.rows;
  const R_xlen_t chunks = chunk_codes::count(x.cols, k);
  Rcpp::RawVector out(allocate_result(RAWSXP, n * chunks));
  // The raw matrix's rows are the codes: chunk c of row i at i + c * n, the
  // layout R gives a matrix. A slice of rows at a time.
  const R_xlen_t slice = interrupt_slice_rows(x.cols, row_codes::block_rows);
  InterruptCheck interrupt;
  for (R_xlen_t first = 0; chunks > 0 && first < n; first += slice) {
    const R_xlen_t rows = std::min(slice, n - first);
    interrupt.before(rows * x.cols);
    row_cells::encode_rows(x, k, first, rows, RAW(out) + first,
                           row_codes::ColumnMajor{n});
  }
  set_dim(out, n, chunks);
  return Rcpp::RawVector(set_rownames(out, x.rownames, true));
}
