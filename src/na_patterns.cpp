// layer: operations
#include <Rcpp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "arguments.h"
#include "conversion_call.h"
#include "errors.h"
#include "kernels/chunk_codes.h"
#include "kernels/missing_values.h"
#include "kernels/pattern_counts.h"
#include "kernels/row_codes.h"
#include "operations.h"
#include "pattern_table.h"
#include "row_cells.h"
#include "unwind.h"

// The missing-data patterns of a data frame or a matrix: the table
// row_patterns(is.na(data)) gives, counted from the data's own columns, so
// that no logical matrix of the data's size is ever made. Each row's missing
// cells go straight into the counter (missing_values.h), as bits or as
// codes, a block of rows at a time.
//
// A column is read by its type when is.na() would read it so: unclassed, or
// of a base class that has no is.na() method of its own. Any other classed
// column is handed to is.na() itself, alone, and its answer read instead.

namespace {

using missing_values::Kind;
using missing_values::Run;

// One column of is.na(data), as it is read.
struct Column {
  SEXP vector;       // the data's column, or is.na() of it (held)
  Kind kind;         // Kind::none also for a column that R says has no NA
  bool list;         // a list's elements, each asked whether it is NA
  bool in_memory;    // read where it lies, from `cells`
  const void *cells; // its first cell, when in memory
  R_xlen_t offset;   // the column's first cell in `vector` (a matrix's j * n)
  SEXP label;        // the strings its name is in (R_NilValue: none)
  R_xlen_t label_at; // its name's place in them
};

// Base R's is.na, the primitive itself, so that no is.na() that a user
// defines elsewhere steps in; its methods are still found as is.na(df)
// finds them.
SEXP base_is_na() {
#if R_VERSION >= R_Version(4, 5, 0)
  static SEXP const fun = R_getVar(Rf_install("is.na"), R_BaseEnv, FALSE);
#else
  static SEXP const fun = Rf_findVarInFrame(R_BaseEnv, Rf_install("is.na"));
#endif
  return fun;
}

// Whether a classed column is of base classes only that have no is.na()
// method (factor, ordered, Date, POSIXct, difftime), so that is.na() reads
// it by its type.
bool plain_class(SEXP column) {
  if (Rf_isS4(column)) {
    return false;
  }
  SEXP classes = Rf_getAttrib(column, R_ClassSymbol);
  if (TYPEOF(classes) != STRSXP) {
    return false;
  }
  static const char *const plain[] = {"factor",  "ordered", "Date",
                                      "POSIXct", "POSIXt",  "difftime"};
  for (R_xlen_t i = 0; i < XLENGTH(classes); ++i) {
    const char *name = CHAR(STRING_ELT(classes, i));
    if (std::none_of(std::begin(plain), std::end(plain), [name](const char *p) {
          return std::strcmp(name, p) == 0;
        })) {
      return false;
    }
  }
  return true;
}

// The kind of a vector's cells, read by type; `list` for a list's.
Kind kind_of(SEXPTYPE type, bool &list) {
  list = false;
  switch (type) {
    case LGLSXP:
    case INTSXP:
      return Kind::integer;
    case REALSXP:
      return Kind::real;
    case CPLXSXP:
      return Kind::complex;
    case STRSXP:
      return Kind::pointer;
    case VECSXP:
      list = true;
      return Kind::flag;
    default:
      return Kind::none;
  }
}

// The rows of a matrix (dim of length two), or -1 for anything else.
R_xlen_t matrix_rows(SEXP x) {
  SEXP dim = Rf_getAttrib(x, R_DimSymbol);
  if (TYPEOF(dim) != INTSXP || XLENGTH(dim) != 2) {
    return -1;
  }
  return INTEGER_ELT(dim, 0);
}

R_xlen_t matrix_cols(SEXP x) {
  return INTEGER_ELT(Rf_getAttrib(x, R_DimSymbol), 1);
}

SEXP colnames_of(SEXP x) {
  SEXP dimnames = Rf_getAttrib(x, R_DimNamesSymbol);
  return Rf_isNull(dimnames) ? R_NilValue : VECTOR_ELT(dimnames, 1);
}

// How a column names itself in an error: `column "age"`, `column 3` when it
// has no name, or `data` for the data itself.
std::string column_label(SEXP names, R_xlen_t i) {
  if (i < 0) {
    return "data";
  }
  if (!Rf_isNull(names)) {
    SEXP name = STRING_ELT(names, i);
    if (name != NA_STRING && CHAR(name)[0] != '\0') {
      return std::string("column \"") + CHAR(name) + "\"";
    }
  }
  return "column " + std::to_string(static_cast<long long>(i) + 1);
}

// The table's columns and what it holds for them.
class Table {
public:
  // `data` is a data frame or a matrix (arguments.h).
  explicit Table(SEXP data) {
    // A list that is not a matrix is a data frame (arguments.h).
    if (TYPEOF(data) == VECSXP && !Rf_isMatrix(data)) {
      const R_xlen_t p = XLENGTH(data);
      // The row names, compact or not, give the rows; is.na() of each
      // column must have as many.
      rows_ = Rf_xlength(unwind_protect(
          [data] { return Rf_getAttrib(data, R_RowNamesSymbol); }));
      held_ = allocate_result(VECSXP, p);
      SEXP column_names = Rf_getAttrib(data, R_NamesSymbol);
      frame_names_ = column_names;
      for (R_xlen_t i = 0; i < p; ++i) {
        add(VECTOR_ELT(data, i), i, column_names, i);
      }
    } else {
      rows_ = matrix_rows(data);
      held_ = allocate_result(VECSXP, 1);
      add(data, -1, R_NilValue, -1);
    }
  }

  R_xlen_t rows() const { return rows_; }
  R_xlen_t cols() const { return static_cast<R_xlen_t>(columns_.size()); }
  const Column &column(R_xlen_t j) const {
    return columns_[static_cast<std::size_t>(j)];
  }

  // The columns' names as is.na(data) names them: a vector's by the data's
  // names, a matrix's by its column names.
  // An NA among the data frame's names is "NA" there, as is.na() passes
  // the names through do.call(cbind, ...).
  SEXP names() const {
    const R_xlen_t p = cols();
    const std::vector<Column> &columns = columns_;
    SEXP frame_names = frame_names_;
    return unwind_protect([p, &columns, frame_names] {
      SEXP out = PROTECT(Rf_allocVector(STRSXP, p));
      for (R_xlen_t j = 0; j < p; ++j) {
        const Column &c = columns[static_cast<std::size_t>(j)];
        SEXP name = Rf_isNull(c.label) ? R_BlankString
                                       : STRING_ELT(c.label, c.label_at);
        if (name == NA_STRING && c.label == frame_names) {
          name = Rf_mkChar("NA");
        }
        SET_STRING_ELT(out, j, name);
      }
      UNPROTECT(1);
      return out;
    });
  }

private:
  // Adds the column or columns of is.na(x), x being the data's column i
  // (-1: the data itself), named `names`[at] when it is a vector.
  void add(SEXP x, R_xlen_t i, SEXP names, R_xlen_t at) {
    const SEXPTYPE type = TYPEOF(x);
    // A vector of another type (NULL, an expression) goes to is.na()
    // itself, as does a classed one but of the plain classes.
    if (!cells_type(type) ||
        (Rf_isObject(x) && (!plain_class(x) || matrix_rows(x) >= 0))) {
      add_answer(x, i, names, at);
      return;
    }
    bool list = false;
    Kind kind = kind_of(type, list);
    R_xlen_t width = 1;
    const R_xlen_t m = matrix_rows(x);
    if (m >= 0) {
      if (m != rows_) {
        errors::column_missing_values(column_label(names, i), rows_);
      }
      width = matrix_cols(x);
    } else if (XLENGTH(x) != rows_) {
      errors::column_missing_values(column_label(names, i), rows_);
    }
    // An ALTREP class answers both questions with methods of its own. A
    // string vector's data pointer is not asked for: one that is not in
    // memory is read by its elements.
    const void *cells = nullptr;
    bool no_na = false;
    unwind_protect([x, type, &cells, &no_na] {
      if (type == STRSXP) {
        cells = ALTREP(x) == 0 ? STRING_PTR_RO(x) : nullptr;
      } else if (type != VECSXP && type != RAWSXP) {
        cells = DATAPTR_OR_NULL(x);
      }
      switch (type) {
        case LGLSXP:
          no_na = LOGICAL_NO_NA(x) != 0;
          break;
        case INTSXP:
          no_na = INTEGER_NO_NA(x) != 0;
          break;
        case REALSXP:
          no_na = REAL_NO_NA(x) != 0;
          break;
        case STRSXP:
          no_na = STRING_NO_NA(x) != 0;
          break;
        default:
          break;
      }
      return R_NilValue;
    });
    if (no_na) {
      kind = Kind::none;
    }
    add_columns(x, kind, list, cells, width, m >= 0 ? colnames_of(x) : names,
                m >= 0 ? -1 : at);
  }

  // Adds the columns of is.na(x), asked of is.na() itself and held.
  void add_answer(SEXP x, R_xlen_t i, SEXP names, R_xlen_t at) {
    SEXP answer = unwind_protect([x] {
      SEXP call = PROTECT(conversion_call(base_is_na(), x));
      SEXP out = Rf_eval(call, R_GlobalEnv);
      UNPROTECT(1);
      return out;
    });
    SET_VECTOR_ELT(held_, std::max<R_xlen_t>(i, 0), answer);
    const R_xlen_t m = matrix_rows(answer);
    const bool fits = TYPEOF(answer) == LGLSXP &&
                      (m >= 0 ? m == rows_ : XLENGTH(answer) == rows_);
    if (!fits || (i < 0 && m < 0)) {
      errors::column_missing_values(column_label(names, i), rows_);
    }
    const void *cells = nullptr;
    unwind_protect([answer, &cells] {
      cells = DATAPTR_OR_NULL(answer);
      return R_NilValue;
    });
    add_columns(answer, Kind::flag, false, cells,
                m >= 0 ? matrix_cols(answer) : 1,
                m >= 0 ? colnames_of(answer) : names, m >= 0 ? -1 : at);
  }

  // Adds `width` columns of x's cells, rows_ each, from `cells` (x's data
  // pointer; null for a vector not in memory, a list or raw cells); named
  // by labels[at], or by labels[j] for a matrix (at = -1).
  void add_columns(SEXP x, Kind kind, bool list, const void *cells,
                   R_xlen_t width, SEXP labels, R_xlen_t at) {
    const bool in_memory = cells != nullptr || list || kind == Kind::none;
    for (R_xlen_t j = 0; j < width; ++j) {
      columns_.push_back(Column{x, kind, list, in_memory, cells, j * rows_,
                                labels, at >= 0 ? at : j});
    }
  }

  R_xlen_t rows_ = 0;
  SEXP frame_names_ = R_NilValue; // held by the data
  Rcpp::RObject held_;
  std::vector<Column> columns_;
};

// Where the cells of a column not in memory, or of a list, are put for one
// block: room for a block of complex cells, the widest.
struct Scratch {
  std::vector<double> cells =
      std::vector<double>(static_cast<std::size_t>(2 * row_codes::block_rows));
};

// Column c's Run for rows [first, first + len) of the table.
Run run_of(const Column &c, R_xlen_t first, R_xlen_t len, Scratch &scratch) {
  const R_xlen_t at = c.offset + first;
  if (c.kind == Kind::none) {
    return Run{Kind::none, nullptr, nullptr};
  }
  if (c.in_memory && !c.list) {
    switch (c.kind) {
      case Kind::integer:
      case Kind::flag:
        return Run{c.kind, static_cast<const int *>(c.cells) + at, nullptr};
      case Kind::real:
        return Run{c.kind, static_cast<const double *>(c.cells) + at, nullptr};
      case Kind::complex:
        return Run{c.kind, static_cast<const Rcomplex *>(c.cells) + at,
                   nullptr};
      default:
        return Run{c.kind, static_cast<const SEXP *>(c.cells) + at, NA_STRING};
    }
  }
  void *buffer = scratch.cells.data();
  const SEXP x = c.vector;
  const Kind kind = c.kind;
  const bool list = c.list;
  // A class's region and element methods may run R code and fail; an
  // element of a list may itself be a vector of such a class.
  unwind_protect([x, kind, list, at, len, buffer] {
    if (list) {
      int *flags = static_cast<int *>(buffer);
      for (R_xlen_t i = 0; i < len; ++i) {
        SEXP s = VECTOR_ELT(x, at + i);
        int missing = 0;
        if (Rf_xlength(s) == 1) {
          switch (TYPEOF(s)) {
            case LGLSXP:
            case INTSXP:
              missing = INTEGER_ELT(s, 0) == NA_INTEGER;
              break;
            case REALSXP:
              missing = ISNAN(REAL_ELT(s, 0));
              break;
            case STRSXP:
              missing = STRING_ELT(s, 0) == NA_STRING;
              break;
            case CPLXSXP: {
              const Rcomplex v = COMPLEX_ELT(s, 0);
              missing = ISNAN(v.r) || ISNAN(v.i);
              break;
            }
            default:
              break;
          }
        }
        flags[i] = missing;
      }
      return R_NilValue;
    }
    switch (kind) {
      case Kind::integer:
      case Kind::flag:
        row_cells::row_cells_detail::get_region(x, at, len,
                                                static_cast<int *>(buffer));
        break;
      case Kind::real:
        row_cells::row_cells_detail::get_region(x, at, len,
                                                static_cast<double *>(buffer));
        break;
      case Kind::complex: {
        auto *cells = static_cast<Rcomplex *>(buffer);
        for (R_xlen_t i = 0; i < len; ++i) {
          cells[i] = COMPLEX_ELT(x, at + i);
        }
        break;
      }
      default: {
        auto *cells = static_cast<SEXP *>(buffer);
        for (R_xlen_t i = 0; i < len; ++i) {
          cells[i] = STRING_ELT(x, at + i);
        }
        break;
      }
    }
    return R_NilValue;
  });
  // A string that STRING_ELT made is held by its vector once asked for.
  return Run{kind, buffer, NA_STRING};
}

// Every row into a counter that counts directly, as its missing cells read
// as bits; no code is written.
void count_bits(const Table &t, pattern_counts::Counter &counter) {
  const R_xlen_t n = t.rows();
  const R_xlen_t p = t.cols();
  const R_xlen_t slice = pattern_table::slice_rows(n, 0);
  std::vector<uint32_t> bits = errors::allocated<std::vector<uint32_t>>(
      static_cast<std::size_t>(slice), "a slice of missing-data patterns");
  Scratch scratch;
  InterruptCheck interrupt;
  for (R_xlen_t first = 0; first < n; first += slice) {
    const R_xlen_t rows = std::min(slice, n - first);
    interrupt.before(rows * p);
    for (R_xlen_t b = 0; b < rows; b += row_codes::block_rows) {
      const R_xlen_t len = std::min<R_xlen_t>(row_codes::block_rows, rows - b);
      missing_values::missing_bits(
          [&t, first, b, len, &scratch](int64_t j) {
            return run_of(t.column(j), first + b, len, scratch);
          },
          p, len, bits.data() + b);
    }
    counter.add_indexes(bits.data(), rows);
  }
}

// Every row's code into the counter, a slice at a time, column-major; a
// zero byte is refused as it is found.
void count_codes(const Table &t, int k, R_xlen_t chunks, bool raw,
                 pattern_counts::Counter &counter) {
  const R_xlen_t n = t.rows();
  const R_xlen_t p = t.cols();
  const R_xlen_t slice = pattern_table::slice_rows(n, chunks);
  std::vector<unsigned char> buffer = pattern_table::code_buffer(slice, chunks);
  unsigned char *bytes = buffer.data();
  Scratch scratch;
  InterruptCheck interrupt;
  for (R_xlen_t first = 0; first < n; first += slice) {
    const R_xlen_t rows = std::min(slice, n - first);
    interrupt.before(rows * p);
    for (R_xlen_t b = 0; b < rows; b += row_codes::block_rows) {
      const R_xlen_t len = std::min<R_xlen_t>(row_codes::block_rows, rows - b);
      missing_values::missing_codes(
          [&t, first, b, len, &scratch](int64_t j) {
            return run_of(t.column(j), first + b, len, scratch);
          },
          p, k, len, b, bytes, row_codes::ColumnMajor{rows});
    }
    if (pattern_table::zero_byte_possible(k, raw)) {
      pattern_table::check_zero_bytes(bytes, rows, chunks, first);
    }
    counter.add(bytes, rows);
  }
}

Rcpp::List patterns_of(SEXP data, int k, bool raw) {
  // k's range before any column's is.na() is asked, which may take long.
  pattern_table::check_chunk_size(k);
  const Table t(data);
  const R_xlen_t p = t.cols();
  const R_xlen_t chunks = chunk_codes::count(p, k);
  pattern_counts::Counter counter =
      pattern_counts::Counter::for_codes(p, k, t.rows());
  if (counter.direct()) {
    count_bits(t, counter);
    if (pattern_table::zero_byte_possible(k, raw)) {
      pattern_table::check_zero_bytes(counter, chunks);
    }
  } else {
    count_codes(t, k, chunks, raw, counter);
  }
  const Rcpp::RObject names(t.names());
  return pattern_table::table(counter, k, p, raw, names);
}

} // namespace

Rcpp::List na_patterns(SEXP data, int k) {
  return pattern_table::reporting_failures(
      [data, k] { return patterns_of(data, k, false); });
}

Rcpp::List na_patterns_raw(SEXP data, int k) {
  return pattern_table::reporting_failures(
      [data, k] { return patterns_of(data, k, true); });
}
