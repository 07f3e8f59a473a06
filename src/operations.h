// layer: operations
#ifndef VELOTARPIN_OPERATIONS_H
#define VELOTARPIN_OPERATIONS_H

#include <Rcpp.h>

#include <string>

#include "types.h"

// The operations, one per source file, each called by its entry routine in
// routines.cpp with arguments already converted (arguments.h) into the
// values of types.h.

// compress_logical.cpp: the code of `x` in chunks of `k`, as a string's bytes
// or as a raw vector.
std::string compress_logical_cpp(Rcpp::LogicalVector x, int k);
Rcpp::RawVector compress_logical_raw(Rcpp::LogicalVector x, int k);

// decompress_logical.cpp: the logical vector of `length` elements (-1: every
// chunk full) that the code describes.
Rcpp::LogicalVector decompress_logical(const Code &code, int k,
                                       long long length);

// compress_rows.cpp: the code of every row of `x` in chunks of `k`, as a
// character vector or as the rows of a raw matrix.
Rcpp::CharacterVector compress_rows(const CellMatrix &x, int k);
Rcpp::RawVector compress_rows_raw(const CellMatrix &x, int k);

// decompress_rows.cpp: the logical matrix of `p` columns that the codes, one
// per row, describe.
Rcpp::LogicalVector decompress_rows(const RowCodes &code, int k, int p);

// row_patterns.cpp: the distinct rows of `x` in chunks of `k` (1 to 8) as a
// data frame of their counts, codes (strings, or raw vectors in a list) and
// cells, the most frequent first.
Rcpp::List row_patterns(const CellMatrix &x, int k);
Rcpp::List row_patterns_raw(const CellMatrix &x, int k);

// check_active.cpp: every object's isActive() answer.
Rcpp::LogicalVector check_active(Rcpp::List objs);

#endif
