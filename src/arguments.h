// layer: conversions
#ifndef VELOTARPIN_ARGUMENTS_H
#define VELOTARPIN_ARGUMENTS_H

#include <Rcpp.h>

#include <cmath>
#include <cstring>
#include <string>

#include "conversion_call.h"
#include "errors.h"
#include "types.h"
#include "unwind.h"

// Every argument's conversion and checks, each in one place. The entry
// routines convert; the operations check what depends on the other
// arguments (a chunk size's range only matters once there are elements).
//
// The conversions follow Rcpp's (Rcpp::as<int>, Rcpp::LogicalVector,
// Rcpp::as<List>) in what they accept and in their messages, but are the
// package's own for two reasons: Rcpp coerces outside unwind protection, so
// an R error in a coercion (a warning that options(warn = 2) turns into one,
// exhausted memory) would jump over the entry routine's exit; and compiled
// without NDEBUG, as devtools and pkgload compile a package, Rcpp's vector
// conversion calls abort() on a value of the wrong type instead of throwing.

// ---- classed vectors --------------------------------------------------------

namespace arguments_detail {

inline bool names_class(SEXP classes, const char *name) {
  if (TYPEOF(classes) != STRSXP) {
    return false;
  }
  for (R_xlen_t i = 0; i < XLENGTH(classes); ++i) {
    if (std::strcmp(CHAR(STRING_ELT(classes, i)), name) == 0) {
      return true;
    }
  }
  return false;
}

// Whether x inherits from the S3 class `name`, as R's inherits() answers,
// without evaluating anything: an S4 class that contains an S3 class (a
// factor, say) keeps the S3 class's name in its .S3Class attribute.
inline bool inherits_from(SEXP x, const char *name) {
  static SEXP const s3_class = Rf_install(".S3Class");
  return Rf_inherits(x, name) ||
         (Rf_isS4(x) && names_class(Rf_getAttrib(x, s3_class), name));
}

// The class of a vector whose storage is not its value, or nullptr: a
// factor's integers are level numbers, a bit64 "integer64"'s doubles are the
// bits of 64-bit integers. Read as numbers, either would be coded as
// something the caller never had, so both are refused rather than coerced.
inline const char *stored_class(SEXP x) {
  if (!Rf_isObject(x)) {
    return nullptr;
  }
  if (inherits_from(x, "factor")) {
    return "factor";
  }
  if (inherits_from(x, "integer64")) {
    return "integer64";
  }
  return nullptr;
}

} // namespace arguments_detail

// ---- the chunk size k ------------------------------------------------------

namespace arguments_detail {

// A double as the user typed it: "Inf", "-Inf", or the value to 15
// significant digits (2^31 is "2147483648").
inline std::string given_double(double value) {
  if (std::isinf(value)) {
    return value > 0 ? "Inf" : "-Inf";
  }
  return tinyformat::format("%.15g", value);
}

} // namespace arguments_detail

// An integer scalar, by the rules of Rcpp::as<int> and with its messages,
// except that a double outside the integer range is refused here, naming the
// value given, rather than coerced to NA with a warning, and that a factor or
// an integer64 is refused naming its class. Every routine that takes a chunk
// size converts it first, so its error wins over the others'.
inline int chunk_size_argument(SEXP k) {
  // Rf_xlength, not Rf_length: R refuses to give a long vector's length as an
  // int, with an error that would bypass the entry routine's exit.
  const R_xlen_t extent = Rf_xlength(k);
  if (extent != 1) {
    errors::not_single(static_cast<long long>(extent));
  }
  if (const char *cls = arguments_detail::stored_class(k)) {
    errors::wrong_kind(cls, INTSXP);
  }
  switch (TYPEOF(k)) {
    case INTSXP:
      return INTEGER_ELT(k, 0);
    case REALSXP: {
      const double value = REAL_ELT(k, 0);
      // NaN fails both comparisons and is coerced to NA below.
      if (value >= 2147483648.0) {
        errors::chunk_size_above_int(arguments_detail::given_double(value));
      }
      if (value <= -2147483648.0) {
        errors::chunk_size_below_one(arguments_detail::given_double(value));
      }
      return INTEGER_ELT(coerce_vector(k, INTSXP), 0);
    }
    case LGLSXP:
    case CPLXSXP:
    case RAWSXP:
      return INTEGER_ELT(coerce_vector(k, INTSXP), 0);
    default:
      errors::wrong_type(TYPEOF(k), INTSXP);
  }
}

// The chunk size's range, checked alike by every routine that cuts elements
// into chunks, once it has elements to cut.
inline void check_chunk_size(int k) {
  if (k == NA_INTEGER) {
    errors::chunk_size_below_one("NA");
  }
  if (k < 1) {
    errors::chunk_size_below_one(std::to_string(k));
  }
}

// ---- a logical vector x ----------------------------------------------------

// A logical vector as it is; an integer, double, complex or raw vector
// coerced to logical; a factor, an integer64 and anything else refused in
// Rcpp's words. The result is not protected: a coerced vector is new, so
// hold it in a handle at once.
inline SEXP logical_argument(SEXP x) {
  if (const char *cls = arguments_detail::stored_class(x)) {
    errors::wrong_kind(cls, LGLSXP);
  }
  switch (TYPEOF(x)) {
    case LGLSXP:
      return x;
    case INTSXP:
    case REALSXP:
    case CPLXSXP:
    case RAWSXP:
      return coerce_vector(x, LGLSXP);
    default:
      errors::wrong_type(TYPEOF(x), LGLSXP);
  }
}

// ---- a list of objects -----------------------------------------------------

namespace arguments_detail {

inline SEXP as_list(SEXP x) {
  static SEXP const as_list_sym = Rf_install("as.list");
  return unwind_protect([x] {
    SEXP call = PROTECT(conversion_call(as_list_sym, x));
    SEXP list = Rf_eval(call, R_GlobalEnv);
    UNPROTECT(1);
    return list;
  });
}

} // namespace arguments_detail

// A list as it is, anything else through as.list() in the global
// environment, like Rcpp::as<List>, except that a symbol or a call handed
// over as the argument is quoted first and so never evaluated, and that a
// value which is still no list after two conversions is refused. The result
// is not protected.
inline SEXP list_argument(SEXP x) {
  if (TYPEOF(x) == VECSXP) {
    return x;
  }
  SEXP list = arguments_detail::as_list(x);
  if (TYPEOF(list) != VECSXP) {
    // An as.list() method may return anything. Like Rcpp::as<List>, convert
    // such a value once more, then let only a list go on.
    Rcpp::Shield<SEXP> first(list);
    list = arguments_detail::as_list(first);
  }
  if (TYPEOF(list) != VECSXP) {
    errors::wrong_type(TYPEOF(list), VECSXP);
  }
  return list;
}

// ---- a length n ------------------------------------------------------------

// The largest length of an R vector, 2^52; a double holds it exactly.
constexpr long long max_length = 4503599627370496LL;

namespace arguments_detail {

// An unclassed integer or double scalar holding a whole number from 0 to
// `max`, stored in `value`; false for anything else. A logical, a factor or
// a date is refused rather than read as a number.
inline bool whole_number(SEXP x, double max, long long &value) {
  if ((TYPEOF(x) != INTSXP && TYPEOF(x) != REALSXP) || Rf_xlength(x) != 1 ||
      Rf_getAttrib(x, R_ClassSymbol) != R_NilValue) {
    return false;
  }
  if (TYPEOF(x) == INTSXP) {
    const int v = INTEGER_ELT(x, 0);
    value = v;
    return v != NA_INTEGER && v >= 0 && v <= max;
  }
  const double v = REAL_ELT(x, 0);
  value = static_cast<long long>(v >= 0 && v <= max ? v : 0);
  // NaN fails every comparison, so NA and NaN are refused here too.
  return v >= 0 && v <= max && std::floor(v) == v;
}

} // namespace arguments_detail

// n as a count, or -1 for NULL (every chunk full).
inline long long length_argument(SEXP n) {
  if (Rf_isNull(n)) {
    return -1;
  }
  long long value = 0;
  if (!arguments_detail::whole_number(n, static_cast<double>(max_length),
                                      value)) {
    errors::bad_length();
  }
  return value;
}

// ---- a code ----------------------------------------------------------------

// A single string's bytes as they are, whatever its encoding mark, or a raw
// vector's.
inline Code code_argument(SEXP code) {
  if (TYPEOF(code) == RAWSXP) {
    return Code{RAW(code), static_cast<long long>(Rf_xlength(code))};
  }
  if (TYPEOF(code) == STRSXP && Rf_xlength(code) == 1 &&
      STRING_ELT(code, 0) != NA_STRING) {
    SEXP s = STRING_ELT(code, 0);
    return Code{reinterpret_cast<const unsigned char *>(CHAR(s)),
                static_cast<long long>(Rf_xlength(s))};
  }
  errors::bad_code();
}

// ---- a matrix x of cells ---------------------------------------------------

namespace arguments_detail {

inline SEXP rownames_of(SEXP dimnames) {
  return Rf_isNull(dimnames) ? R_NilValue : VECTOR_ELT(dimnames, 0);
}

inline SEXP colnames_of(SEXP dimnames) {
  return Rf_isNull(dimnames) ? R_NilValue : VECTOR_ELT(dimnames, 1);
}

} // namespace arguments_detail

inline CellMatrix matrix_argument(SEXP x) {
  const SEXPTYPE type = TYPEOF(x);
  if ((type != LGLSXP && type != INTSXP && type != REALSXP) ||
      !Rf_isMatrix(x) || arguments_detail::stored_class(x) != nullptr) {
    errors::not_a_matrix();
  }
  SEXP dim = Rf_getAttrib(x, R_DimSymbol);
  SEXP dimnames = Rf_getAttrib(x, R_DimNamesSymbol);
  // An ALTREP matrix without a data pointer is read by blocks (row_cells.h):
  // asking for its pointer would make the whole matrix in memory.
  return CellMatrix{Rcpp::RObject(x),
                    type,
                    INTEGER_ELT(dim, 0),
                    INTEGER_ELT(dim, 1),
                    DATAPTR_OR_NULL(x) != nullptr,
                    arguments_detail::rownames_of(dimnames),
                    arguments_detail::colnames_of(dimnames)};
}

// ---- a number of columns p -------------------------------------------------

// A number of columns: a whole number from 0 to 2^31 - 1, as n is one.
inline int columns_argument(SEXP p) {
  long long value = 0;
  if (!arguments_detail::whole_number(p, 2147483647.0, value)) {
    errors::bad_columns();
  }
  return static_cast<int>(value);
}

// ---- codes, one per row ----------------------------------------------------

namespace arguments_detail {

// Rf_inherits() of an S4 object asks the methods package, R code that may
// fail; the answer comes back as x itself for yes, R_NilValue for no.
inline bool inherits(SEXP x, const char *what) {
  return unwind_protect([x, what] {
           return Rf_inherits(x, what) ? x : R_NilValue;
         }) != R_NilValue;
}

// The names of a vector of codes as the result's row names: none when
// there are none to give (no codes, but names of length zero), for R would
// keep them as dimnames of two NULLs.
inline SEXP rownames_from_names(SEXP code) {
  SEXP names = Rf_getAttrib(code, R_NamesSymbol);
  return Rf_xlength(names) == 0 ? R_NilValue : names;
}

} // namespace arguments_detail

// A character vector or a list (one code per element, named by its names) or
// a raw matrix (one code per row, named by its row names), as RowCodes holds
// it. A data frame is a list too, but of columns, not codes: it is refused.
// A list's elements are checked by the operation, code by code.
inline RowCodes row_codes_argument(SEXP code) {
  if (TYPEOF(code) == STRSXP) {
    return RowCodes{code, RowCodesForm::strings, XLENGTH(code), 0,
                    arguments_detail::rownames_from_names(code)};
  }
  if (TYPEOF(code) == RAWSXP && Rf_isMatrix(code)) {
    SEXP dim = Rf_getAttrib(code, R_DimSymbol);
    return RowCodes{
        code, RowCodesForm::matrix, INTEGER_ELT(dim, 0), INTEGER_ELT(dim, 1),
        arguments_detail::rownames_of(Rf_getAttrib(code, R_DimNamesSymbol))};
  }
  if (TYPEOF(code) == VECSXP &&
      !arguments_detail::inherits(code, "data.frame")) {
    return RowCodes{code, RowCodesForm::list, XLENGTH(code), 0,
                    arguments_detail::rownames_from_names(code)};
  }
  errors::bad_row_codes();
}

#endif
