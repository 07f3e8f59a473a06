#ifndef VELOTARPIN_CONVERSION_CALL_H
#define VELOTARPIN_CONVERSION_CALL_H

#include <Rcpp.h>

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
      SEXP quote_fun = Rf_findVarInFrame(R_BaseEnv, Rf_install("quote"));
      SEXP quoted = PROTECT(Rf_lang2(quote_fun, value));
      SEXP call = Rf_lang2(fun, quoted);
      UNPROTECT(1);
      return call;
    }
    default:
      return Rf_lang2(fun, value);
  }
}

#endif
