// layer: conversions
#ifndef VELOTARPIN_TYPES_H
#define VELOTARPIN_TYPES_H

#include <Rcpp.h>

// The values the operations take, once their arguments are converted
// (arguments.h makes them). Plain records: they hold R objects but call
// nothing of R, so the operations' declarations need only this header.

// A code's bytes: a single string's or a raw vector's, read where they lie.
struct Code {
  const unsigned char *bytes;
  long long length;
};

// A logical, integer or double matrix, as its cells are read: column-major,
// n rows by p columns. `cells` holds x itself; `in_memory` is false for an
// ALTREP matrix whose cells are not in memory (a compact sequence with a
// dim, say), which is read through R's region API a block at a time rather
// than through a data pointer (row_cells.h).
struct CellMatrix {
  Rcpp::RObject cells;
  SEXPTYPE type;
  R_xlen_t rows;
  R_xlen_t cols;
  bool in_memory;
  SEXP rownames; // held by x's dimnames, or R_NilValue
  SEXP colnames; // held by x's dimnames, or R_NilValue
};

// Codes, one per row: a character vector (one code per element), a raw
// matrix (one code per row) or a list of raw vectors (one code per element,
// as a database hands back a column of BLOBs).
enum class RowCodesForm { strings, matrix, list };

struct RowCodes {
  SEXP code;
  RowCodesForm form;
  R_xlen_t rows;
  R_xlen_t bytes; // per row, for a raw matrix
  SEXP rownames;  // held by code's attributes, or R_NilValue
};

#endif
