#include <Rcpp.h>

#include <string>

#include "conversion_call.h"

// The operations, one per source file.
std::string compress_logical_cpp(Rcpp::LogicalVector x, int k);
Rcpp::RawVector compress_logical_raw(Rcpp::LogicalVector x, int k);
Rcpp::LogicalVector decompress_logical(SEXP code, int k, SEXP n);
Rcpp::LogicalVector check_active(Rcpp::List objs);

namespace {

SEXP coerce_to_integer(void *x) {
  return Rf_coerceVector(static_cast<SEXP>(x), INTSXP);
}

// An integer scalar argument, by the rules of Rcpp::as<int> and with its
// messages. Rcpp::as<int> coerces outside any unwind protection, so a coercion
// warning that options(warn = 2) turns into an error (a double beyond the
// integer range, a complex with an imaginary part) would jump straight over
// this frame and leave the RNG scope entered for the rest of the session.
// Here the coercion runs protected and such an error takes the normal exit.
int as_int_argument(SEXP x) {
  // Rf_xlength, not Rf_length: R refuses to give a long vector's length as an
  // int, with an error that would bypass this frame's exit.
  const R_xlen_t extent = Rf_xlength(x);
  if (extent != 1) {
    // NOLINTNEXTLINE(cert-err60-cpp): the R error's class is this type
    throw Rcpp::not_compatible("Expecting a single value: [extent=%i].",
                               static_cast<long long>(extent));
  }
  switch (TYPEOF(x)) {
    case INTSXP:
      return INTEGER_ELT(x, 0);
    case LGLSXP:
    case REALSXP:
    case CPLXSXP:
    case RAWSXP:
      return INTEGER_ELT(Rcpp::unwindProtect(coerce_to_integer, x), 0);
    default:
      // NOLINTNEXTLINE(cert-err60-cpp): the R error's class is this type
      throw Rcpp::not_compatible(
          "Not compatible with requested type: [type=%s; target=%s].",
          Rf_type2char(TYPEOF(x)), Rf_type2char(INTSXP));
  }
}

SEXP eval_as_list(void *x) {
  static SEXP const as_list_sym = Rf_install("as.list");
  SEXP call = PROTECT(conversion_call(as_list_sym, static_cast<SEXP>(x)));
  SEXP list = Rf_eval(call, R_GlobalEnv);
  UNPROTECT(1);
  return list;
}

// A list argument: a list as it is, anything else through as.list() in the
// global environment, like Rcpp::as<List>, except that a symbol or a call
// handed over as the argument is quoted first and so never evaluated, and
// that a value which is still no list after two conversions is refused.
SEXP as_list_argument(SEXP x) {
  if (TYPEOF(x) == VECSXP) {
    return x;
  }
  SEXP list = Rcpp::unwindProtect(eval_as_list, x);
  if (TYPEOF(list) != VECSXP) {
    // An as.list() method may return anything. Like Rcpp::as<List>, convert
    // such a value once more, then let only a list go on.
    Rcpp::Shield<SEXP> first(list);
    list = Rcpp::unwindProtect(eval_as_list, first);
  }
  if (TYPEOF(list) != VECSXP) {
    // NOLINTNEXTLINE(cert-err60-cpp): the R error's class is this type
    throw Rcpp::not_compatible(
        "Not compatible with requested type: [type=%s; target=%s].",
        Rf_type2char(TYPEOF(list)), Rf_type2char(VECSXP));
  }
  return list;
}

// The code as a character vector of length one, as Rcpp::wrap makes it, but
// without its Rf_mkChar, which measures the string once more with strlen: the
// operation never returns a zero byte (it refuses one), so the string's own
// size is already the length R would find.
SEXP wrap_code(const std::string &code) {
  Rcpp::Shield<SEXP> out(Rf_allocVector(STRSXP, 1));
  SET_STRING_ELT(
      out, 0,
      Rf_mkCharLenCE(code.data(), static_cast<int>(code.size()), CE_NATIVE));
  return out;
}

} // namespace

// compress_logical_cpp
RcppExport SEXP _velotarpin_compress_logical_cpp(SEXP xSEXP, SEXP kSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::RNGScope rcpp_rngScope_gen;
  // The chunk size is converted first, so its error wins over the vector's.
  const int k = as_int_argument(kSEXP);
  Rcpp::traits::input_parameter<Rcpp::LogicalVector>::type x(xSEXP);
  rcpp_result_gen = wrap_code(compress_logical_cpp(x, k));
  return rcpp_result_gen;
  END_RCPP
}

// compress_logical_raw
RcppExport SEXP _velotarpin_compress_logical_raw(SEXP xSEXP, SEXP kSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::RNGScope rcpp_rngScope_gen;
  // As in compression: the chunk size first, then the vector.
  const int k = as_int_argument(kSEXP);
  Rcpp::traits::input_parameter<Rcpp::LogicalVector>::type x(xSEXP);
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
  // The chunk size is converted first; the operation checks n, then the code.
  const int k = as_int_argument(kSEXP);
  rcpp_result_gen = Rcpp::wrap(decompress_logical(codeSEXP, k, nSEXP));
  return rcpp_result_gen;
  END_RCPP
}

// check_active
RcppExport SEXP _velotarpin_check_active(SEXP objsSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::RNGScope rcpp_rngScope_gen;
  Rcpp::List objs(as_list_argument(objsSEXP));
  rcpp_result_gen = Rcpp::wrap(check_active(objs));
  return rcpp_result_gen;
  END_RCPP
}

// clang-format off
static const R_CallMethodDef CallEntries[] = {
    {"_velotarpin_compress_logical_cpp", (DL_FUNC)&_velotarpin_compress_logical_cpp, 2},
    {"_velotarpin_check_active",         (DL_FUNC)&_velotarpin_check_active,         1},
    {"_velotarpin_compress_logical_raw", (DL_FUNC)&_velotarpin_compress_logical_raw, 2},
    {"_velotarpin_decompress_logical",   (DL_FUNC)&_velotarpin_decompress_logical,   3},
    {NULL,                               NULL,                                       0}};
// clang-format on

RcppExport void R_init_velotarpin(DllInfo *dll) {
  R_registerRoutines(dll, NULL, CallEntries, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
}
