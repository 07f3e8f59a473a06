// layer: conversions
#ifndef VELOTARPIN_ROW_CELLS_H
#define VELOTARPIN_ROW_CELLS_H

#include <Rcpp.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "errors.h"
#include "kernels/chunk_codes.h"
#include "kernels/row_codes.h"
#include "types.h"
#include "unwind.h"

// The cells of a matrix's rows handed to the row kernels, by the type of the
// cells: every operation that codes rows reads them through here.
//
// A matrix in memory is read where it lies. One that is not (an ALTREP
// matrix without a data pointer: a compact sequence with a dim, say) is
// read a block at a time through R's region API into a buffer of about a
// megabyte, so that the call needs no more memory than its result and that
// buffer, however large the matrix. A block holds only the cells that reach
// a code (the last eight of each chunk), for a bounded number of rows and,
// for a matrix too wide for the buffer, of chunks.

namespace row_cells {

namespace row_cells_detail {

using std::int64_t;

// The buffer of a block, in bytes.
constexpr int64_t block_bytes = row_codes::slice_bytes;
// The fewest rows a block holds (fewer only when fewer are asked for), so
// that each region read is a run of cells rather than a single one.
constexpr int64_t min_block_rows = 64;

// Cells [start, start + count) of x, read through R's region API, which an
// ALTREP class may answer in parts; a class that gives nothing more is read
// cell by cell.
inline void get_region(SEXP x, R_xlen_t start, R_xlen_t count, int *out) {
  R_xlen_t done = 0;
  while (done < count) {
    const R_xlen_t got =
        TYPEOF(x) == LGLSXP
            ? LOGICAL_GET_REGION(x, start + done, count - done, out + done)
            : INTEGER_GET_REGION(x, start + done, count - done, out + done);
    if (got <= 0) {
      break;
    }
    done += got;
  }
  for (; done < count; ++done) {
    out[done] = TYPEOF(x) == LGLSXP ? LOGICAL_ELT(x, start + done)
                                    : INTEGER_ELT(x, start + done);
  }
}
inline void get_region(SEXP x, R_xlen_t start, R_xlen_t count, double *out) {
  R_xlen_t done = 0;
  while (done < count) {
    const R_xlen_t got =
        REAL_GET_REGION(x, start + done, count - done, out + done);
    if (got <= 0) {
      break;
    }
    done += got;
  }
  for (; done < count; ++done) {
    out[done] = REAL_ELT(x, start + done);
  }
}

// The first column of chunk c (of length `length`) that reaches its code.
inline int64_t first_coded(int64_t k, int64_t c, int64_t length) {
  return c * k + length - std::min<int64_t>(length, 8);
}

// The codes of rows [first, first + rows) of x, whose cells are not in
// memory, by blocks. A block is rows [r, r + block_rows) by chunks
// [c0, c0 + span): its buffer holds each chunk's coded cells (all of a chunk
// of up to eight, the last eight of a longer one), so that the block is a
// matrix of its own in chunks of `width` = min(k, 8) whose codes are the
// block's codes, written to out through the layout at (r, c0).
template <typename Cell, typename Byte, typename Layout>
void encode_by_blocks(const CellMatrix &x, int k, R_xlen_t first, R_xlen_t rows,
                      Byte *out, Layout layout) {
  const int64_t n = x.rows;
  const int64_t p = x.cols;
  const int64_t chunks = chunk_codes::count(p, k);
  if (rows <= 0 || chunks <= 0) {
    return;
  }
  const int64_t width = std::min<int64_t>(k, 8);
  const int64_t coded =
      (chunks - 1) * width +
      std::min<int64_t>(row_codes::chunk_length(p, k, chunks - 1), 8);
  const int64_t budget = block_bytes / static_cast<int64_t>(sizeof(Cell));
  const int64_t block_rows = std::min<int64_t>(
      rows, std::max<int64_t>(min_block_rows, budget / coded));
  const int64_t span =
      std::min(chunks, std::max<int64_t>(1, budget / (block_rows * width)));
  std::vector<Cell> buffer = errors::allocated<std::vector<Cell>>(
      static_cast<std::size_t>(block_rows * span * width),
      "a block of a matrix's cells");
  SEXP cells = x.cells;
  for (int64_t r = 0; r < rows; r += block_rows) {
    const int64_t len = std::min(block_rows, rows - r);
    for (int64_t c0 = 0; c0 < chunks; c0 += span) {
      const int64_t c1 = std::min(chunks, c0 + span);
      Cell *block = buffer.data();
      int64_t columns = 0;
      // An ALTREP class's region method may run R code and fail.
      unwind_protect([cells, n, p, k, first, r, len, c0, c1, block, &columns] {
        for (int64_t c = c0; c < c1; ++c) {
          const int64_t length = row_codes::chunk_length(p, k, c);
          for (int64_t j = first_coded(k, c, length); j < c * k + length; ++j) {
            get_region(cells, first + r + j * n, len, block + columns * len);
            ++columns;
          }
        }
        return R_NilValue;
      });
      row_codes::encode(static_cast<const Cell *>(block), len, columns, width,
                        0, len, out + layout.at(r, c0), layout);
    }
  }
}

// The cells of rows [first, first + rows) of x, not in memory, as one number
// per row (row_codes::encode_bits()), by blocks of whole rows.
template <typename Cell>
void bits_by_blocks(const CellMatrix &x, R_xlen_t first, R_xlen_t rows,
                    uint32_t *out) {
  const int64_t n = x.rows;
  const int64_t p = x.cols;
  if (rows <= 0 || p <= 0) {
    std::fill(out, out + std::max<R_xlen_t>(rows, 0), 0u);
    return;
  }
  const int64_t budget = block_bytes / static_cast<int64_t>(sizeof(Cell));
  const int64_t block_rows =
      std::min<int64_t>(rows, std::max<int64_t>(min_block_rows, budget / p));
  std::vector<Cell> buffer = errors::allocated<std::vector<Cell>>(
      static_cast<std::size_t>(block_rows * p), "a block of a matrix's cells");
  SEXP cells = x.cells;
  for (int64_t r = 0; r < rows; r += block_rows) {
    const int64_t len = std::min(block_rows, rows - r);
    Cell *block = buffer.data();
    // An ALTREP class's region method may run R code and fail.
    unwind_protect([cells, n, p, first, r, len, block] {
      for (int64_t j = 0; j < p; ++j) {
        get_region(cells, first + r + j * n, len, block + j * len);
      }
      return R_NilValue;
    });
    row_codes::encode_bits(static_cast<const Cell *>(block), len, p, 0, len,
                           out + r);
  }
}

} // namespace row_cells_detail

// The codes of rows [first, first + rows) of x, by the type of its cells.
template <typename Byte, typename Layout>
inline void encode_rows(const CellMatrix &x, int k, R_xlen_t first,
                        R_xlen_t rows, Byte *out, Layout layout) {
  if (!x.in_memory) {
    if (x.type == REALSXP) {
      row_cells_detail::encode_by_blocks<double>(x, k, first, rows, out,
                                                 layout);
    } else {
      row_cells_detail::encode_by_blocks<int>(x, k, first, rows, out, layout);
    }
  } else if (x.type == REALSXP) {
    row_codes::encode(REAL_RO(x.cells), x.rows, x.cols, k, first, rows, out,
                      layout);
  } else {
    // A logical matrix's cells and an integer one's are both 32-bit, with
    // the same NA.
    const int *cells =
        x.type == LGLSXP ? LOGICAL_RO(x.cells) : INTEGER_RO(x.cells);
    row_codes::encode(cells, x.rows, x.cols, k, first, rows, out, layout);
  }
}

// The cells of rows [first, first + rows) of x, for x.cols <= 31, as one
// number per row: row_codes::encode_bits().
inline void bits_of_rows(const CellMatrix &x, R_xlen_t first, R_xlen_t rows,
                         uint32_t *out) {
  if (!x.in_memory) {
    if (x.type == REALSXP) {
      row_cells_detail::bits_by_blocks<double>(x, first, rows, out);
    } else {
      row_cells_detail::bits_by_blocks<int>(x, first, rows, out);
    }
  } else if (x.type == REALSXP) {
    row_codes::encode_bits(REAL_RO(x.cells), x.rows, x.cols, first, rows, out);
  } else {
    const int *cells =
        x.type == LGLSXP ? LOGICAL_RO(x.cells) : INTEGER_RO(x.cells);
    row_codes::encode_bits(cells, x.rows, x.cols, first, rows, out);
  }
}

} // namespace row_cells

#endif
