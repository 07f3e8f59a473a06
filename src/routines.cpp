// layer: entry
#include <Rcpp.h>

#include "arguments.h"
#include "operations.h"
#include "unwind.h"

// The entry routines that R's .Call reaches, one per operation.
//
// They have the shape of the ones Rcpp's compileAttributes() generates (an
// RNG scope, the arguments converted, the operation called, its result
// wrapped, failures turned into R conditions by BEGIN_RCPP / END_RCPP), but
// are written by hand: the arguments go through the package's own converters
// (arguments.h), in an order of its own, and results that need an R
// allocation are made under unwind protection (unwind.h). Generated code
// would use Rcpp's converters, which abort() in a build without NDEBUG and
// coerce outside unwind protection.

// compress_logical_cpp
RcppExport SEXP _velotarpin_compress_logical_cpp(SEXP xSEXP, SEXP kSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::RNGScope rcpp_rngScope_gen;
  // The chunk size is converted first, so its error wins over the vector's.
  const int k = chunk_size_argument(kSEXP);
  Rcpp::LogicalVector x(logical_argument(xSEXP));
  const std::string code = compress_logical_cpp(x, k);
  rcpp_result_gen = string_result(code.data(), static_cast<int>(code.size()));
  return rcpp_result_gen;
  END_RCPP
}

// check_active
RcppExport SEXP _velotarpin_check_active(SEXP objsSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::RNGScope rcpp_rngScope_gen;
  Rcpp::List objs(list_argument(objsSEXP));
  rcpp_result_gen = Rcpp::wrap(check_active(objs));
  return rcpp_result_gen;
  END_RCPP
}

// compress_logical_raw
RcppExport SEXP _velotarpin_compress_logical_raw(SEXP xSEXP, SEXP kSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::RNGScope rcpp_rngScope_gen;
  const int k = chunk_size_argument(kSEXP);
  Rcpp::LogicalVector x(logical_argument(xSEXP));
  rcpp_result_gen = Rcpp::wrap(compress_logical_raw(x, k));
  return rcpp_result_gen;
  END_RCPP
}

// decompress_logical
RcppExport SEXP _velotarpin_decompress_logical(SEXP codeSEXP, SEXP kSEXP,
                                               SEXP nSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::RNGScope rcpp_rngScope_gen;
  // The chunk size, then n, then the code; the operation checks k's range.
  const int k = chunk_size_argument(kSEXP);
  const long long n = length_argument(nSEXP);
  const Code code = code_argument(codeSEXP);
  rcpp_result_gen = Rcpp::wrap(decompress_logical(code, k, n));
  return rcpp_result_gen;
  END_RCPP
}

// compress_rows
RcppExport SEXP _velotarpin_compress_rows(SEXP xSEXP, SEXP kSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::RNGScope rcpp_rngScope_gen;
  // The chunk size first, then the matrix; the operation checks k's range.
  const int k = chunk_size_argument(kSEXP);
  const CellMatrix x = matrix_argument(xSEXP);
  rcpp_result_gen = Rcpp::wrap(compress_rows(x, k));
  return rcpp_result_gen;
  END_RCPP
}

// compress_rows_raw
RcppExport SEXP _velotarpin_compress_rows_raw(SEXP xSEXP, SEXP kSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::RNGScope rcpp_rngScope_gen;
  const int k = chunk_size_argument(kSEXP);
  const CellMatrix x = matrix_argument(xSEXP);
  rcpp_result_gen = Rcpp::wrap(compress_rows_raw(x, k));
  return rcpp_result_gen;
  END_RCPP
}

// decompress_rows
RcppExport SEXP _velotarpin_decompress_rows(SEXP codeSEXP, SEXP kSEXP,
                                            SEXP pSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::RNGScope rcpp_rngScope_gen;
  // The chunk size, then p, then the codes; the operation checks k's range
  // and then each code.
  const int k = chunk_size_argument(kSEXP);
  const int p = columns_argument(pSEXP);
  const RowCodes code = row_codes_argument(codeSEXP);
  rcpp_result_gen = Rcpp::wrap(decompress_rows(code, k, p));
  return rcpp_result_gen;
  END_RCPP
}

// row_patterns
RcppExport SEXP _velotarpin_row_patterns(SEXP xSEXP, SEXP kSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::RNGScope rcpp_rngScope_gen;
  // The chunk size first, then the matrix; the operation checks k's range.
  const int k = chunk_size_argument(kSEXP);
  const CellMatrix x = matrix_argument(xSEXP);
  rcpp_result_gen = Rcpp::wrap(row_patterns(x, k));
  return rcpp_result_gen;
  END_RCPP
}

// row_patterns_raw
RcppExport SEXP _velotarpin_row_patterns_raw(SEXP xSEXP, SEXP kSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::RNGScope rcpp_rngScope_gen;
  const int k = chunk_size_argument(kSEXP);
  const CellMatrix x = matrix_argument(xSEXP);
  rcpp_result_gen = Rcpp::wrap(row_patterns_raw(x, k));
  return rcpp_result_gen;
  END_RCPP
}
