#include <Rcpp.h>

#include <cstdint>

#include "arguments.h"
#include "chunk_codes.h"
#include "errors.h"
#include "operations.h"
#include "row_codes.h"
#include "unwind.h"

// Row codes back into the logical matrix they describe: codes as strings
// (one per element) or as the rows of a raw matrix. The checks run code by
// code, in row order, and the first failing code is reported; the cells
// come from row_codes.h.

namespace {

enum class Fault { none, na, length, byte };

// The first code that fails, and how.
struct Check {
  Fault fault;
  R_xlen_t code;  // 1-based
  R_xlen_t bytes; // its length, for Fault::length
  R_xlen_t byte;  // 1-based position, for Fault::byte
  unsigned int value;
  R_xlen_t chunk_length;
};

struct Strings {
  SEXP code;
  R_xlen_t rows;
  int p;
  int k;
  int32_t *cells; // the result, for decode_strings
  Check check;    // from check_strings
};

const unsigned char *bytes_of(SEXP s) {
  return reinterpret_cast<const unsigned char *>(CHAR(s));
}

// A character vector of codes is checked, and then decoded, in unwind-
// protected callbacks: reading an element of an ALTREP vector of strings may
// allocate, and so fail with an R error. Nothing here throws; the first
// failing code is recorded and the check stops there.
SEXP check_strings(void *data) {
  Strings &w = *static_cast<Strings *>(data);
  const R_xlen_t chunks = chunk_codes::count(w.p, w.k);
  for (R_xlen_t i = 0; i < w.rows; ++i) {
    SEXP s = STRING_ELT(w.code, i);
    if (s == NA_STRING) {
      w.check = Check{Fault::na, i + 1, 0, 0, 0, 0};
      return R_NilValue;
    }
    const R_xlen_t length = XLENGTH(s);
    if (length != chunks) {
      w.check = Check{Fault::length, i + 1, length, 0, 0, 0};
      return R_NilValue;
    }
    const unsigned char *bytes = bytes_of(s);
    const int64_t bad = chunk_codes::first_out_of_range(bytes, w.p, w.k);
    if (bad != 0) {
      w.check = Check{Fault::byte,
                      i + 1,
                      0,
                      bad,
                      bytes[bad - 1],
                      row_codes::chunk_length(w.p, w.k, bad - 1)};
      return R_NilValue;
    }
  }
  return R_NilValue;
}

SEXP decode_strings(void *data) {
  Strings &w = *static_cast<Strings *>(data);
  SEXP code = w.code;
  row_codes::decode(row_codes::row_pointers([code](int64_t i) {
                      return bytes_of(STRING_ELT(code, i));
                    }),
                    w.rows, w.p, w.k, w.cells);
  return R_NilValue;
}

[[noreturn]] void report(const Check &c, int p, int k) {
  switch (c.fault) {
    case Fault::na:
      errors::code_is_na(c.code);
    case Fault::length:
      errors::row_code_length(c.code, c.bytes, p, k, chunk_codes::count(p, k));
    default:
      errors::row_byte_out_of_range(c.byte, c.value, c.code, c.chunk_length);
  }
}

} // namespace

Rcpp::LogicalVector decompress_rows(const RowCodes &code, int k, int p) {
  check_chunk_size(k);
  const R_xlen_t n = code.rows;
  const R_xlen_t chunks = chunk_codes::count(p, k);
  // Every code is checked before the result is made.
  Strings strings{code.code, n,       p,
                  k,         nullptr, Check{Fault::none, 0, 0, 0, 0, 0}};
  const row_codes::ColumnMajorCodes matrix{code.raw ? RAW(code.code) : nullptr,
                                           n};
  if (code.raw) {
    // Every row of a raw matrix has its number of columns as its length.
    if (n > 0 && code.bytes != chunks) {
      errors::row_code_length(1, code.bytes, p, k, chunks);
    }
    const row_codes::Fault bad = row_codes::first_out_of_range(matrix, p, k);
    if (bad.row != 0) {
      errors::row_byte_out_of_range(
          bad.byte, matrix.code[bad.row - 1 + (bad.byte - 1) * n], bad.row,
          bad.chunk_length);
    }
  } else {
    Rcpp::unwindProtect(check_strings, &strings);
    if (strings.check.fault != Fault::none) {
      report(strings.check, p, k);
    }
  }

  Rcpp::LogicalVector out(allocate_result(LGLSXP, n * p));
  if (code.raw) {
    row_codes::decode(matrix, p, k, LOGICAL(out));
  } else {
    strings.cells = LOGICAL(out);
    Rcpp::unwindProtect(decode_strings, &strings);
  }
  set_dim(out, n, p);
  set_rownames(out, code.rownames, true);
  return out;
}
