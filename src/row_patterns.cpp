// layer: operations
#include <Rcpp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "arguments.h"
#include "errors.h"
#include "kernels/chunk_codes.h"
#include "kernels/pattern_counts.h"
#include "kernels/row_codes.h"
#include "operations.h"
#include "pattern_table.h"
#include "row_cells.h"
#include "unwind.h"

// The distinct rows of a matrix, with their counts, as a data frame: count,
// code, then one logical column per column of the matrix. The rows are
// counted on their codes (pattern_counts.h), so no R string is made per row of
// the matrix; strings and columns are made for the patterns alone.

namespace {

// Every row's code into the counter, a slice at a time, in row order, each
// slice column-major (chunk c of its row i at i + c * rows), the layout the
// encoder writes fastest and the counter reads. A zero byte is refused as
// it is found: the slices come in row order, so the first one found is the
// matrix's first.
void count_codes(const CellMatrix &x, int k, R_xlen_t chunks, bool raw,
                 pattern_counts::Counter &counter) {
  const R_xlen_t n = x.rows;
  const R_xlen_t slice = pattern_table::slice_rows(n, chunks);
  std::vector<unsigned char> buffer = pattern_table::code_buffer(slice, chunks);
  unsigned char *bytes = buffer.data();
  InterruptCheck interrupt;
  for (R_xlen_t first = 0; first < n; first += slice) {
    const R_xlen_t rows = std::min(slice, n - first);
    interrupt.before(rows * x.cols);
    row_cells::encode_rows(x, k, first, rows, bytes,
                           row_codes::ColumnMajor{rows});
    if (pattern_table::zero_byte_possible(k, raw)) {
      pattern_table::check_zero_bytes(bytes, rows, chunks, first);
    }
    counter.add(bytes, rows);
  }
}

// Every row into a counter that counts directly, as its cells read as bits
// (row_cells::bits_of_rows()): no code is written. A zero byte is then
// looked for in the patterns alone: they are numbered in the order of their
// first rows, so the first pattern that has one has the matrix's first, in
// its first row.
void count_bits(const CellMatrix &x, int k, R_xlen_t chunks, bool raw,
                pattern_counts::Counter &counter) {
  const R_xlen_t n = x.rows;
  const R_xlen_t slice = pattern_table::slice_rows(n, 0);
  std::vector<uint32_t> bits = errors::allocated<std::vector<uint32_t>>(
      static_cast<std::size_t>(std::max<R_xlen_t>(1, slice)),
      "a slice of row patterns");
  InterruptCheck interrupt;
  for (R_xlen_t first = 0; first < n; first += slice) {
    const R_xlen_t rows = std::min(slice, n - first);
    interrupt.before(rows * x.cols);
    row_cells::bits_of_rows(x, first, rows, bits.data());
    counter.add_indexes(bits.data(), rows);
  }
  if (pattern_table::zero_byte_possible(k, raw)) {
    pattern_table::check_zero_bytes(counter, chunks);
  }
}

// The rows counted, by whichever way the counter takes them.
void count_rows(const CellMatrix &x, int k, R_xlen_t chunks, bool raw,
                pattern_counts::Counter &counter) {
  if (counter.direct()) {
    count_bits(x, k, chunks, raw, counter);
  } else {
    count_codes(x, k, chunks, raw, counter);
  }
}

// The patterns' codes, in the result's order: strings, or raw vectors in a
// list. Returns the column, not protected.
//
// R keeps one copy of each string, found through a table keyed on a hash of
// its bytes, and making many strings in no order waits on that table's
// memory for each one; made in their bytes' order, they take about half the
// time. So with direct counts the strings are made in index order (for codes
// of chunks up to five cells, the codes' byte order), each put at its place.
// Codes of up to eight bytes counted in the table are spelled from their
// packed words in the result's order: their patterns are too many to fit
// in the cache, and the strings put at places scattered over the column
// cost more than their bytes' order saves.
SEXP code_column(const pattern_counts::Counter &counter,
                 const std::vector<uint32_t> &order, R_xlen_t chunks,
                 bool raw) {
  const auto m = static_cast<R_xlen_t>(order.size());
  SEXP column = allocate_result(raw ? VECSXP : STRSXP, m);
  const Rcpp::RObject held(column);
  // Direct and packed counts spell their keys when first asked, which
  // allocates: asked here, where a failure may throw, rather than in R's
  // frames below.
  if (raw && m > 0) {
    (void)counter.key(0);
  }
  // With direct counts, the patterns in index order.
  const std::vector<uint64_t> places = !raw && counter.direct()
                                           ? counter.places_by_index(order)
                                           : std::vector<uint64_t>();
  // A slice of patterns at a time, with a look for an interrupt between
  // slices, as compress_rows() makes its strings: R's table of strings slows
  // as it fills, so each slice counts as a whole one.
  const R_xlen_t slice = 4 * row_codes::block_rows;
  InterruptCheck interrupt;
  for (R_xlen_t first = 0; first < m; first += slice) {
    const R_xlen_t end = std::min(m, first + slice);
    interrupt.before(interrupt_slice);
    if (raw) {
      const uint32_t *entries = order.data();
      unwind_protect([column, &counter, entries, first, end, chunks] {
        for (R_xlen_t r = first; r < end; ++r) {
          SEXP bytes = Rf_allocVector(RAWSXP, chunks);
          if (chunks > 0) {
            std::memcpy(RAW(bytes), counter.key(entries[r]),
                        static_cast<std::size_t>(chunks));
          }
          SET_VECTOR_ELT(column, r, bytes);
        }
        return R_NilValue;
      });
    } else if (counter.direct()) {
      const uint64_t *sorted = places.data();
      unwind_protect([column, &counter, sorted, first, end, chunks] {
        // A direct count's codes have at most 31 chunks.
        unsigned char key[32];
        for (R_xlen_t r = first; r < end; ++r) {
          const uint64_t v = sorted[r];
          counter.spell(static_cast<uint32_t>(v >> 32), key);
          SET_STRING_ELT(column, static_cast<R_xlen_t>(v & 0xFFFFFFFFu),
                         Rf_mkCharLenCE(reinterpret_cast<const char *>(key),
                                        static_cast<int>(chunks), CE_NATIVE));
        }
        return R_NilValue;
      });
    } else if (counter.packed_codes()) {
      const uint32_t *entries = order.data();
      unwind_protect([column, &counter, entries, first, end, chunks] {
        // Packed codes have at most eight chunks.
        unsigned char key[8];
        for (R_xlen_t r = first; r < end; ++r) {
          counter.packed_key(entries[r], key);
          SET_STRING_ELT(column, r,
                         Rf_mkCharLenCE(reinterpret_cast<const char *>(key),
                                        static_cast<int>(chunks), CE_NATIVE));
        }
        return R_NilValue;
      });
    } else {
      const uint32_t *entries = order.data();
      unwind_protect([column, &counter, entries, first, end, chunks] {
        for (R_xlen_t r = first; r < end; ++r) {
          SET_STRING_ELT(column, r,
                         Rf_mkCharLenCE(reinterpret_cast<const char *>(
                                            counter.key(entries[r])),
                                        static_cast<int>(chunks), CE_NATIVE));
        }
        return R_NilValue;
      });
    }
  }
  return column;
}

// Writes the cells of the patterns `order` into the logical columns `cells`
// (one pointer per column), from each pattern's cells as bits, bits_of(e)
// (up to 64), the first cell the most significant. The bits are split into
// 32-bit halves and each column's run is read from its half
// (row_codes::bit_run()).
template <typename BitsOf>
void cells_from_bits(BitsOf bits_of, const std::vector<uint32_t> &order,
                     R_xlen_t p, const std::vector<int *> &cells) {
  const auto m = static_cast<R_xlen_t>(order.size());
  constexpr R_xlen_t run = row_codes::block_rows;
  uint32_t low[run];
  uint32_t high[run];
  InterruptCheck interrupt;
  for (R_xlen_t first = 0; first < m; first += run) {
    const R_xlen_t len = std::min(run, m - first);
    interrupt.before(len * p);
    for (R_xlen_t r = 0; r < len; ++r) {
      const uint64_t bits = bits_of(order[static_cast<std::size_t>(first + r)]);
      low[r] = static_cast<uint32_t>(bits);
      high[r] = static_cast<uint32_t>(bits >> 32);
    }
    for (R_xlen_t j = 0; j < p; ++j) {
      const auto place = static_cast<int>(p - 1 - j);
      row_codes::bit_run(place >= 32 ? high : low, len, place & 31,
                         cells[static_cast<std::size_t>(j)] + first);
    }
  }
}

// Writes the patterns' cells into the logical columns `cells` (one pointer
// per column of x): from their cells as bits where the counter has them,
// else decoded from their codes a slice of patterns at a time. With k <= 8
// every cell is held by its code, so the decoding is the row.
void fill_cells(const pattern_counts::Counter &counter,
                const std::vector<uint32_t> &order, int k, R_xlen_t p,
                const std::vector<int *> &cells) {
  const auto m = static_cast<R_xlen_t>(order.size());
  if (m == 0 || p == 0) {
    return;
  }
  if (counter.direct()) {
    // Each pattern's cells are its index's bits, the first cell the most
    // significant.
    cells_from_bits(
        [&counter](uint32_t e) { return uint64_t{counter.index_of(e)}; }, order,
        p, cells);
    return;
  }
  if (counter.packed_codes()) {
    cells_from_bits([&counter](uint32_t e) { return counter.cells(e); }, order,
                    p, cells);
    return;
  }
  // A slice's worth of cells at a time.
  const R_xlen_t slice = std::max<R_xlen_t>(
      1, std::min<R_xlen_t>(m, row_codes::slice_bytes /
                                   static_cast<R_xlen_t>(sizeof(int32_t)) / p));
  std::vector<int32_t> block = errors::allocated<std::vector<int32_t>>(
      static_cast<std::size_t>(slice * p), "a slice of row patterns' cells");
  InterruptCheck interrupt;
  for (R_xlen_t first = 0; first < m; first += slice) {
    const R_xlen_t len = std::min(slice, m - first);
    interrupt.before(len * p);
    const uint32_t *entries = order.data() + first;
    row_codes::decode(row_codes::row_pointers([&counter, entries](int64_t i) {
                        return counter.key(entries[i]);
                      }),
                      len, p, k, block.data());
    for (R_xlen_t j = 0; j < p; ++j) {
      std::copy(block.begin() + j * len, block.begin() + (j + 1) * len,
                cells[static_cast<std::size_t>(j)] + first);
    }
  }
}

// The result's names: "count", "code", then x's column names, a missing,
// NA or empty one as V<j> (as as.data.frame() names a matrix's columns),
// made unique by base R's make.unique(); its class; and the compact row
// names of m rows (.set_row_names(m)). Returns `out`. Set here, not by the
// R wrappers: R's own steps for the same (the V<j> names, make.unique(),
// attributes<-) cost up to 3 microseconds a call more than this, up to two
// fifths of a small table's whole call.
SEXP set_data_frame_attributes(SEXP out, SEXP colnames, R_xlen_t p,
                               R_xlen_t m) {
  return unwind_protect([out, colnames, p, m] {
    static SEXP const make_unique = Rf_install("make.unique");
    SEXP given = PROTECT(Rf_allocVector(STRSXP, p + 2));
    SET_STRING_ELT(given, 0, Rf_mkChar("count"));
    SET_STRING_ELT(given, 1, Rf_mkChar("code"));
    for (R_xlen_t j = 0; j < p; ++j) {
      SEXP name = Rf_isNull(colnames) ? NA_STRING : STRING_ELT(colnames, j);
      if (name == NA_STRING || CHAR(name)[0] == '\0') {
        char buffer[32];
        // snprintf(), not a std::string: nothing here may throw.
        (void)std::snprintf(buffer, sizeof buffer, "V%lld",
                            static_cast<long long>(j) + 1);
        name = Rf_mkChar(buffer);
      }
      SET_STRING_ELT(given, j + 2, name);
    }
    // Evaluated in base R's environment, so that it is base R's own.
    SEXP call = PROTECT(Rf_lang2(make_unique, given));
    SEXP names = PROTECT(Rf_eval(call, R_BaseEnv));
    Rf_setAttrib(out, R_NamesSymbol, names);
    SEXP cls = PROTECT(Rf_mkString("data.frame"));
    Rf_setAttrib(out, R_ClassSymbol, cls);
    SEXP rownames = PROTECT(Rf_allocVector(INTSXP, m > 0 ? 2 : 0));
    if (m > 0) {
      INTEGER(rownames)[0] = NA_INTEGER;
      INTEGER(rownames)[1] = -static_cast<int>(m);
    }
    Rf_setAttrib(out, R_RowNamesSymbol, rownames);
    UNPROTECT(5);
    return out;
  });
}

Rcpp::List patterns_of(const CellMatrix &x, int k, bool raw) {
  pattern_table::check_chunk_size(k);
  const R_xlen_t p = x.cols;
  const R_xlen_t chunks = chunk_codes::count(p, k);
  pattern_counts::Counter counter =
      pattern_counts::Counter::for_codes(p, k, x.rows);
  count_rows(x, k, chunks, raw, counter);
  return pattern_table::table(counter, k, p, raw, x.colnames);
}

} // namespace

namespace pattern_table {

R_xlen_t slice_rows(R_xlen_t n, R_xlen_t chunks) {
  const R_xlen_t most = 4 * row_codes::block_rows;
  const R_xlen_t by_bytes = chunks > 0 ? row_codes::slice_bytes / chunks : most;
  return std::max<R_xlen_t>(1, std::min({n, most, by_bytes}));
}

std::vector<unsigned char> code_buffer(R_xlen_t slice, R_xlen_t chunks) {
  return errors::allocated<std::vector<unsigned char>>(
      static_cast<std::size_t>(std::max<R_xlen_t>(1, slice * chunks)),
      "a slice of row codes");
}

void check_chunk_size(int k) {
  ::check_chunk_size(k);
  if (k > 8) {
    errors::pattern_chunk_size_above_eight(k);
  }
}

void check_zero_bytes(const unsigned char *codes, R_xlen_t rows,
                      R_xlen_t chunks, R_xlen_t first) {
  const row_codes::Place zero =
      row_codes::first_zero(row_codes::ColumnMajorCodes{codes, rows}, chunks);
  if (zero.row != 0) {
    errors::row_zero_byte(zero.byte, first + zero.row);
  }
}

void check_zero_bytes(const pattern_counts::Counter &counter, R_xlen_t chunks) {
  for (int64_t e = 0; e < counter.size(); ++e) {
    const unsigned char *key = counter.key(e);
    const auto *zero = static_cast<const unsigned char *>(
        std::memchr(key, 0, static_cast<std::size_t>(chunks)));
    if (zero != nullptr) {
      errors::row_zero_byte(zero - key + 1, counter.first(e) + 1);
    }
  }
}

Rcpp::List table(const pattern_counts::Counter &counter, int k, R_xlen_t p,
                 bool raw, SEXP colnames) {
  const R_xlen_t chunks = chunk_codes::count(p, k);
  const std::vector<uint32_t> counts = counter.counts();
  const std::vector<uint32_t> order = pattern_counts::Counter::order(counts);
  const auto m = static_cast<R_xlen_t>(order.size());

  Rcpp::List out(allocate_result(VECSXP, p + 2));
  SEXP count = allocate_result(INTSXP, m);
  SET_VECTOR_ELT(out, 0, count);
  int *count_of = INTEGER(count);
  for (R_xlen_t r = 0; r < m; ++r) {
    count_of[r] = static_cast<int>(counts[order[static_cast<std::size_t>(r)]]);
  }
  // The cells before the codes: a collection that their allocations set off
  // then has few objects to walk, where after the codes it would walk a
  // string per pattern.
  std::vector<int *> cells = errors::allocated<std::vector<int *>>(
      static_cast<std::size_t>(p), "the columns of row patterns");
  for (R_xlen_t j = 0; j < p; ++j) {
    SEXP column = allocate_result(LGLSXP, m);
    SET_VECTOR_ELT(out, j + 2, column);
    cells[static_cast<std::size_t>(j)] = LOGICAL(column);
  }
  fill_cells(counter, order, k, p, cells);
  SET_VECTOR_ELT(out, 1, code_column(counter, order, chunks, raw));
  return Rcpp::List(set_data_frame_attributes(out, colnames, p, m));
}

} // namespace pattern_table

Rcpp::List row_patterns(const CellMatrix &x, int k) {
  return pattern_table::reporting_failures(
      [&x, k] { return patterns_of(x, k, false); });
}

Rcpp::List row_patterns_raw(const CellMatrix &x, int k) {
  return pattern_table::reporting_failures(
      [&x, k] { return patterns_of(x, k, true); });
}
