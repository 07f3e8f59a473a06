#ifndef VELOTARPIN_MISSING_VALUES_H
#define VELOTARPIN_MISSING_VALUES_H

// Which cells of a table's columns are missing, as the bits and the row codes
// of its rows, in plain C++ on pointers and counts (no R types), beside the
// row kernels in row_codes.h and driven alone by the fuzzers in the same way.
//
// A table is p columns of `len` rows each (a block: at most
// row_codes::block_rows), each column a Run: its kind and a pointer to its
// first row's cell. A cell is missing by its kind:
//   - integer: the 32-bit cell is INT32_MIN (R's NA of a logical, integer
//     or factor);
//   - real: the double is a NaN (R's NA and NaN alike);
//   - complex: either double of the pair (real part first) is a NaN;
//   - pointer: the pointer equals the run's `na` (R's NA string among the
//     strings' pointers);
//   - flag: the 32-bit cell is TRUE, neither 0 nor INT32_MIN (a logical
//     vector that already says which cells are missing, as is.na() gives
//     one; its NA reads as FALSE, as row_codes.h reads a logical cell);
//   - none: no cell is missing, and the run's cells are never read (they may
//     be null).
// Row i's cells are then read as the logical row of those answers, TRUE for
// a missing cell, and coded exactly as row_codes.h codes such a row:
// missing_bits() writes each row of at most 31 columns as one number, column
// j's bit at place p - 1 - j (row_codes::encode_bits()); missing_codes()
// writes each row's code in chunks of k >= 1, byte c of row i at
// out[layout.at(i, c)] (row_codes::encode()). Nothing is read outside a
// run's len cells, nor written outside the rows given.

#include <algorithm>
#include <cstdint>

#include "chunk_codes.h"
#include "row_codes.h"

namespace missing_values {

using std::int32_t;
using std::int64_t;
using std::uint32_t;

enum class Kind { none, integer, real, complex, pointer, flag };

struct Run {
  Kind kind;
  const void *cells;
  const void *na; // for pointer cells: the pointer that is missing
};

// Keeps the loops below out of line for the reason row_codes.h gives: GCC at
// R's -O2 vectorises them only when it sees that the cells and the
// accumulators do not overlap.
#if defined(__GNUC__)
#define MISSING_VALUES_OUT_OF_LINE __attribute__((noinline))
#else
#define MISSING_VALUES_OUT_OF_LINE
#endif

namespace detail {

// acc[i] = acc[i] << 1 | missing(cells, i) for i in [0, len): whole blocks in
// loops of fixed length, which R's -O2 vectorises, then the rest.
template <typename Cell, typename Missing>
inline void fold_cells(const Cell *__restrict cells, int64_t len,
                       uint32_t *__restrict acc, Missing missing) {
  int64_t b = 0;
  for (; b + row_codes::block_rows <= len; b += row_codes::block_rows) {
    const Cell *__restrict run = cells + b;
    uint32_t *__restrict out = acc + b;
    for (int64_t i = 0; i < row_codes::block_rows; ++i) {
      out[i] = (out[i] << 1) | missing(run, i);
    }
  }
  for (int64_t i = b; i < len; ++i) {
    acc[i] = (acc[i] << 1) | missing(cells, i);
  }
}

MISSING_VALUES_OUT_OF_LINE inline void
fold_integer(const int32_t *__restrict cells, int64_t len,
             uint32_t *__restrict acc) {
  fold_cells(cells, len, acc, [](const int32_t *x, int64_t i) {
    return static_cast<uint32_t>(x[i] == INT32_MIN);
  });
}

MISSING_VALUES_OUT_OF_LINE inline void fold_real(const double *__restrict cells,
                                                 int64_t len,
                                                 uint32_t *__restrict acc) {
  // NaN compares unequal to itself.
  fold_cells(cells, len, acc, [](const double *x, int64_t i) {
    return static_cast<uint32_t>(x[i] != x[i]);
  });
}

MISSING_VALUES_OUT_OF_LINE inline void
fold_complex(const double *__restrict pairs, int64_t len,
             uint32_t *__restrict acc) {
  // Cell i is the pair at 2i, so the loops index pairs by the cell.
  struct Pair {
    double re, im;
  };
  fold_cells(reinterpret_cast<const Pair *>(pairs), len, acc,
             [](const Pair *x, int64_t i) {
               return static_cast<uint32_t>(x[i].re != x[i].re ||
                                            x[i].im != x[i].im);
             });
}

MISSING_VALUES_OUT_OF_LINE inline void
fold_pointer(const void *const *__restrict cells, const void *na, int64_t len,
             uint32_t *__restrict acc) {
  fold_cells(cells, len, acc, [na](const void *const *x, int64_t i) {
    return static_cast<uint32_t>(x[i] == na);
  });
}

MISSING_VALUES_OUT_OF_LINE inline void
fold_flag(const int32_t *__restrict cells, int64_t len,
          uint32_t *__restrict acc) {
  fold_cells(cells, len, acc, [](const int32_t *x, int64_t i) {
    return row_codes::bit_of(x[i]);
  });
}

} // namespace detail

// Shifts acc[0, len) left by one and sets each row's new low bit when its
// cell of `run` is missing.
inline void fold(const Run &run, int64_t len, uint32_t *acc) {
  switch (run.kind) {
    case Kind::integer:
      detail::fold_integer(static_cast<const int32_t *>(run.cells), len, acc);
      break;
    case Kind::real:
      detail::fold_real(static_cast<const double *>(run.cells), len, acc);
      break;
    case Kind::complex:
      detail::fold_complex(static_cast<const double *>(run.cells), len, acc);
      break;
    case Kind::pointer:
      detail::fold_pointer(static_cast<const void *const *>(run.cells), run.na,
                           len, acc);
      break;
    case Kind::flag:
      detail::fold_flag(static_cast<const int32_t *>(run.cells), len, acc);
      break;
    case Kind::none:
      for (int64_t i = 0; i < len; ++i) {
        acc[i] <<= 1;
      }
      break;
  }
}

// The table's columns are asked for one at a time: run(j) gives column j's
// Run for the block, and its cells are read before any other column is
// asked for, so a caller may give each column's cells in one buffer that
// it fills anew for every column. Requires len <= row_codes::block_rows.

// Writes rows [0, len) of the p <= 31 columns as one number each to
// out[0, len): column j's bit at place p - 1 - j.
template <typename RunOf>
inline void missing_bits(RunOf run, int64_t p, int64_t len, uint32_t *out) {
  std::fill(out, out + len, 0u);
  for (int64_t j = 0; j < p; ++j) {
    fold(run(j), len, out);
  }
}

// Writes the codes of rows [0, len) of the p columns, in chunks of k >= 1,
// to out through `layout`, row i at layout row `at + i`. Only a chunk's last
// eight columns reach its byte, so no other column is asked for.
template <typename RunOf, typename Byte, typename Layout>
inline void missing_codes(RunOf run, int64_t p, int64_t k, int64_t len,
                          int64_t at, Byte *out, Layout layout) {
  const int64_t chunks = chunk_codes::count(p, k);
  uint32_t acc[row_codes::block_rows];
  for (int64_t c = 0; c < chunks; ++c) {
    const int64_t start = c * k;
    const int64_t end = std::min(start + k, p);
    std::fill(acc, acc + len, 0u);
    for (int64_t j = std::max(start, end - 8); j < end; ++j) {
      fold(run(j), len, acc);
    }
    row_codes::store(acc, at, len, c, layout, out);
  }
}

} // namespace missing_values

#endif
