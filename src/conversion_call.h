// layer: conversions
#ifndef VELOTARPIN_CONVERSION_CALL_H
#define VELOTARPIN_CONVERSION_CALL_H

#include <Rcpp.h>
#include <Rversion.h>

// base::quote, the primitive itself. Primitives are kept alive by R for the
// whole session, so the value is looked up once.
inline SEXP base_quote() {
#if R_VERSION >= R_Version(4, 5, 0)
  // Rf_findVarInFrame has left the API; R_getVar is its replacement.
  static SEXP const quote_fun = R_getVar(Rf_install("quote"), R_BaseEnv, FALSE);
#else
  static SEXP const quote_fun =
      Rf_findVarInFrame(R_BaseEnv, Rf_install("quote"));
#endif
  return quote_fun;
}

// The call `fun(value)`, built to convert a value that the caller handed over
// as data. The value is spliced into the call, so a value that the evaluator
// would not return as it stands (a symbol, a call, a promise, byte code,
// `...`) is wrapped in quote() first: data must never run as code. The quote
// in function position is base R's own function value, so a quote() that the
// user defined cannot step in. The result is not protected.
inline SEXP conversion_call(SEXP fun, SEXP value) {
  switch (TYPEOF(value)) {
    case SYMSXP:
    case LANGSXP:
    case PROMSXP:
    case BCODESXP:
    case DOTSXP: {
      SEXP quoted = PROTECT(Rf_lang2(base_quote(), value));
      SEXP call = Rf_lang2(fun, quoted);
      UNPROTECT(1);
      return call;
    }
    default:
      return Rf_lang2(fun, value);
  }
}

#endif
