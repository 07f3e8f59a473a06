// layer: operations
#include <Rcpp.h>

#include <algorithm>
#include <cstdint>

#include "arguments.h"
#include "errors.h"
#include "kernels/chunk_codes.h"
#include "kernels/row_codes.h"
#include "operations.h"
#include "unwind.h"

// Row codes back into the logical matrix they describe: codes as strings
// or raw vectors (one per element of a character vector or a list) or as the
// rows of a raw matrix. The checks run code by code, in row order, and the
// first failing code is reported; the cells come from row_codes.h.

namespace {

// What keeps a code from being read, if anything.
enum class CodeDefect { none, na, not_raw, length, byte };

// The first code that fails, and how.
struct Check {
  CodeDefect defect;
  R_xlen_t code;  // 1-based
  R_xlen_t bytes; // its length, for CodeDefect::length
  R_xlen_t byte;  // 1-based position, for CodeDefect::byte
  unsigned int value;
  R_xlen_t chunk_length;
};

// One code of a vector of codes: its bytes where they lie, or why it has
// none.
struct Element {
  CodeDefect defect; // CodeDefect::none, CodeDefect::na or CodeDefect::not_raw
  const unsigned char *bytes;
  R_xlen_t length;
};

Element string_element(SEXP code, R_xlen_t i) {
  SEXP s = STRING_ELT(code, i);
  if (s == NA_STRING) {
    return Element{CodeDefect::na, nullptr, 0};
  }
  return Element{CodeDefect::none,
                 reinterpret_cast<const unsigned char *>(CHAR(s)), XLENGTH(s)};
}

// A database's NULL comes back as a NULL element: a missing code, as NA is
// in a character vector.
Element list_element(SEXP code, R_xlen_t i) {
  SEXP e = VECTOR_ELT(code, i);
  if (Rf_isNull(e)) {
    return Element{CodeDefect::na, nullptr, 0};
  }
  if (TYPEOF(e) != RAWSXP) {
    return Element{CodeDefect::not_raw, nullptr, 0};
  }
  // Read only: a writable pointer into an ALTREP wrapper would copy its
  // data first.
  return Element{CodeDefect::none, RAW_RO(e), XLENGTH(e)};
}

using ElementOf = Element (*)(SEXP, R_xlen_t);

struct Elements {
  SEXP code;
  R_xlen_t rows;
  int p;
  int k;
  int32_t *cells; // the result, for decode_elements
  Check check;    // from find_defect
  // The slice of rows [first, first + count) that a callback works on.
  R_xlen_t first;
  R_xlen_t count;
};

// A character vector or a list of codes is checked, and then decoded, in
// unwind-protected callbacks: reading an element of an ALTREP vector (of
// strings, say) may allocate, and so fail with an R error. Nothing here
// throws; the first failing code is recorded and the check stops there.
template <ElementOf element_of> SEXP find_defect(void *data) {
  Elements &w = *static_cast<Elements *>(data);
  const R_xlen_t chunks = chunk_codes::count(w.p, w.k);
  for (R_xlen_t i = w.first; i < w.first + w.count; ++i) {
    const Element e = element_of(w.code, i);
    if (e.defect != CodeDefect::none) {
      w.check = Check{e.defect, i + 1, 0, 0, 0, 0};
      return R_NilValue;
    }
    if (e.length != chunks) {
      w.check = Check{CodeDefect::length, i + 1, e.length, 0, 0, 0};
      return R_NilValue;
    }
    const int64_t bad = chunk_codes::first_out_of_range(e.bytes, w.p, w.k);
    if (bad != 0) {
      w.check = Check{CodeDefect::byte,
                      i + 1,
                      0,
                      bad,
                      e.bytes[bad - 1],
                      row_codes::chunk_length(w.p, w.k, bad - 1)};
      return R_NilValue;
    }
  }
  return R_NilValue;
}

template <ElementOf element_of> SEXP decode_elements(void *data) {
  Elements &w = *static_cast<Elements *>(data);
  SEXP code = w.code;
  row_codes::decode(row_codes::row_pointers([code](int64_t i) {
                      return element_of(code, i).bytes;
                    }),
                    w.rows, w.p, w.k, w.cells, w.first, w.count);
  return R_NilValue;
}

[[noreturn]] void report(const Check &c, int p, int k) {
  switch (c.defect) {
    case CodeDefect::na:
      errors::code_is_na(c.code);
    case CodeDefect::not_raw:
      errors::code_not_raw(c.code);
    case CodeDefect::length:
      errors::row_code_length(c.code, c.bytes, p, k, chunk_codes::count(p, k));
    default:
      errors::row_byte_out_of_range(c.byte, c.value, c.code, c.chunk_length);
  }
}

// Calls f(first, count) for the slices of rows [first, first + count) of
// the n rows of p cells (or, for the checks, which read a byte per chunk, of
// p chunks), in row order, with a look for an interrupt between slices.
template <typename F> void by_slices(R_xlen_t n, R_xlen_t p, F f) {
  const R_xlen_t slice = interrupt_slice_rows(p, row_codes::block_rows);
  InterruptCheck interrupt;
  for (R_xlen_t first = 0; first < n; first += slice) {
    const R_xlen_t count = std::min(slice, n - first);
    interrupt.before(count * p);
    f(first, count);
  }
}

// Checks every code of a character vector or a list, in row order, and
// throws the first failing code's error.
template <ElementOf element_of>
void check_codes(Elements &elements, int p, int k) {
  by_slices(elements.rows, chunk_codes::count(p, k),
            [&elements, p, k](R_xlen_t first, R_xlen_t count) {
              elements.first = first;
              elements.count = count;
              Rcpp::unwindProtect(find_defect<element_of>, &elements);
              if (elements.check.defect != CodeDefect::none) {
                report(elements.check, p, k);
              }
            });
}

// Decodes every code of a character vector or a list into elements.cells.
template <ElementOf element_of> void decode_codes(Elements &elements, int p) {
  by_slices(elements.rows, p, [&elements](R_xlen_t first, R_xlen_t count) {
    elements.first = first;
    elements.count = count;
    Rcpp::unwindProtect(decode_elements<element_of>, &elements);
  });
}

} // namespace

Rcpp::LogicalVector decompress_rows(const RowCodes &code, int k, int p) {
  check_chunk_size(k);
  const R_xlen_t n = code.rows;
  const R_xlen_t chunks = chunk_codes::count(p, k);
  // Every code is checked before the result is made.
  Elements elements{code.code, n,       p,
                    k,         nullptr, Check{CodeDefect::none, 0, 0, 0, 0, 0},
                    0,         0};
  const row_codes::ColumnMajorCodes matrix{
      code.form == RowCodesForm::matrix ? RAW(code.code) : nullptr, n};
  switch (code.form) {
    case RowCodesForm::matrix: {
      // Every row of a raw matrix has its number of columns as its length.
      if (n > 0 && code.bytes != chunks) {
        errors::row_code_length(1, code.bytes, p, k, chunks);
      }
      by_slices(n, chunks, [&matrix, n, p, k](R_xlen_t first, R_xlen_t count) {
        const row_codes::OutOfRangeByte bad =
            row_codes::first_out_of_range(matrix, p, k, first, count);
        if (bad.row != 0) {
          errors::row_byte_out_of_range(
              bad.byte, matrix.code[bad.row - 1 + (bad.byte - 1) * n], bad.row,
              bad.chunk_length);
        }
      });
      break;
    }
    case RowCodesForm::strings:
      check_codes<string_element>(elements, p, k);
      break;
    case RowCodesForm::list:
      check_codes<list_element>(elements, p, k);
      break;
  }

  Rcpp::LogicalVector out(allocate_result(LGLSXP, n * p));
  elements.cells = LOGICAL(out);
  switch (code.form) {
    case RowCodesForm::matrix: {
      int *cells = LOGICAL(out);
      by_slices(n, p, [&matrix, p, k, cells](R_xlen_t first, R_xlen_t count) {
        row_codes::decode(matrix, p, k, cells, first, count);
      });
      break;
    }
    case RowCodesForm::strings:
      decode_codes<string_element>(elements, p);
      break;
    case RowCodesForm::list:
      decode_codes<list_element>(elements, p);
      break;
  }
  set_dim(out, n, p);
  set_rownames(out, code.rownames, true);
  return out;
}
