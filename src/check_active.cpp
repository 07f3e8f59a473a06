#include <Rcpp.h>
#include <Rversion.h>

#include <cmath>

#include "conversion_call.h"

// Active flags
//
// Every element of the list is turned into an environment, its own frame is
// asked for a function `isActive`, that function is called with no arguments
// in the global environment, and its value is read as TRUE or FALSE.
//
// The whole walk runs inside one unwind-protected callback: any R-level exit
// (an error in as.environment() or in a method, an interrupt, a restart jump,
// a failing active binding) leaves it as Rcpp::LongjumpException, so the
// result handle is released on the way out and the entry routine resumes R's
// unwind unchanged. No C++ exception may cross R's C frames, so the callback
// throws nothing: it stops at the first element that fails a check and
// records why, and the matching exception is thrown once it has returned.

namespace {

enum class Failure {
  none,
  not_environment,
  not_function,
  not_single,
  not_logical
};

struct Walk {
  SEXP objs;
  R_xlen_t n;
  int *answers;
  SEXP as_environment_sym;
  SEXP is_active_sym;
  Failure failure;
  int type;   // SEXPTYPE of the value that failed a check
  int extent; // its length, for not_single
};

// The binding of `sym` in the frame of `env` only, NULL when there is none.
// A delayed binding is forced and an active binding is called, so R code may
// run here.
SEXP own_binding(SEXP env, SEXP sym) {
#if R_VERSION >= R_Version(4, 5, 0)
  return R_getVarEx(sym, env, FALSE, R_NilValue);
#else
  SEXP value = Rf_findVarInFrame3(env, sym, TRUE);
  if (value == R_UnboundValue) {
    return R_NilValue;
  }
  // R_getVarEx refuses a binding to the missing-argument marker (a missing
  // argument without a default, say) with R's own error. R's evaluator
  // raises it here, reading the marker from a frame of its own, so that an
  // active binding is not called a second time.
  if (value == R_MissingArg) {
    SEXP frame = PROTECT(R_NewEnv(R_EmptyEnv, FALSE, 0));
    Rf_defineVar(sym, R_MissingArg, frame);
    Rf_eval(sym, frame);
    UNPROTECT(1);
  }
  if (TYPEOF(value) == PROMSXP) {
    PROTECT(value);
    value = Rf_eval(value, env);
    UNPROTECT(1);
  }
  return value;
#endif
}

bool is_function(int type) {
  return type == CLOSXP || type == SPECIALSXP || type == BUILTINSXP;
}

// The truth value of a length-one value of type `type`, as coercion to
// logical reads it: 1 for anything but zero (a missing value or NaN is not
// zero), 0 for zero, and -1 for a type that has no truth value.
int truth_value(SEXP v, int type) {
  switch (type) {
    case LGLSXP:
      return LOGICAL_ELT(v, 0) != 0;
    case INTSXP:
      return INTEGER_ELT(v, 0) != 0;
    case REALSXP: {
      const double d = REAL_ELT(v, 0);
      return std::isnan(d) || d != 0;
    }
    case CPLXSXP: {
      const Rcomplex z = COMPLEX_ELT(v, 0);
      return std::isnan(z.r) || std::isnan(z.i) || z.r != 0 || z.i != 0;
    }
    case RAWSXP:
      return RAW_ELT(v, 0) != 0;
    default:
      return -1;
  }
}

// A hint that `x` is about to be read; it changes nothing else.
inline void prefetch(SEXP x) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(x);
#else
  (void)x;
#endif
}

SEXP walk_elements(void *data) {
  Walk &w = *static_cast<Walk *>(data);

  for (R_xlen_t i = 0; i < w.n; ++i) {
    SEXP env = VECTOR_ELT(w.objs, i);
    // Most of a step's time is memory latency: each object is a different
    // environment. Asking for the next one's header while this one's method
    // runs takes the first of those misses off the critical path.
    if (i + 1 < w.n) {
      prefetch(VECTOR_ELT(w.objs, i + 1));
    }
    int protected_env = 0;
    if (!Rf_isEnvironment(env)) {
      SEXP call = PROTECT(conversion_call(w.as_environment_sym, env));
      SEXP converted = Rf_eval(call, R_GlobalEnv);
      UNPROTECT(1);
      // as.environment() is whichever one the global environment sees, and
      // a user's own may return anything; R's frame lookup must only ever be
      // handed an environment.
      if (TYPEOF(converted) != ENVSXP) {
        w.failure = Failure::not_environment;
        w.type = TYPEOF(env);
        return R_NilValue;
      }
      // Only a converted environment needs protecting: an element is held
      // by the list.
      env = PROTECT(converted);
      protected_env = 1;
    }
    SEXP fun = own_binding(env, w.is_active_sym);
    UNPROTECT(protected_env);
    const int fun_type = TYPEOF(fun);
    if (!is_function(fun_type)) {
      w.failure = Failure::not_function;
      w.type = fun_type;
      return R_NilValue;
    }

    // A fresh call per method, holding the function value itself: a method
    // may keep its sys.call(), so the call object is never reused. R's cons
    // keeps the function alive while it allocates, and the call holds it
    // from then on.
    SEXP call = PROTECT(Rf_lang1(fun));
    // Kept protected while it is read: an ALTREP value's own methods run
    // then and may allocate.
    SEXP value = PROTECT(Rf_eval(call, R_GlobalEnv));
    const int extent = Rf_length(value);
    const int value_type = TYPEOF(value);
    const int answer = extent == 1 ? truth_value(value, value_type) : -1;
    UNPROTECT(2);
    if (extent != 1) {
      w.failure = Failure::not_single;
      w.extent = extent;
      return R_NilValue;
    }
    if (answer < 0) {
      w.failure = Failure::not_logical;
      w.type = value_type;
      return R_NilValue;
    }
    w.answers[i] = answer;
  }
  return R_NilValue;
}

} // namespace

// NOLINTNEXTLINE(performance-unnecessary-value-param): the entry interface
Rcpp::LogicalVector check_active(Rcpp::List objs) {
  // Counts are 64-bit: a list longer than 2^31 - 1 elements must not wrap.
  const R_xlen_t n = objs.size();
  Rcpp::LogicalVector result(n); // all FALSE
  if (n <= 0) {
    return result;
  }

  static SEXP const as_environment_sym = Rf_install("as.environment");
  static SEXP const is_active_sym = Rf_install("isActive");
  Walk walk{objs,
            n,
            LOGICAL(result),
            as_environment_sym,
            is_active_sym,
            Failure::none,
            NILSXP,
            0};
  Rcpp::unwindProtect(walk_elements, &walk);

  switch (walk.failure) {
    case Failure::none:
      break;
    case Failure::not_environment:
      // NOLINTNEXTLINE(cert-err60-cpp): the R error's class is this type
      throw Rcpp::not_compatible(
          "Cannot convert object to an environment: [type=%s; target=ENVSXP].",
          Rf_type2char(static_cast<SEXPTYPE>(walk.type)));
    case Failure::not_function:
      // NOLINTNEXTLINE(cert-err60-cpp): the R error's class is this type
      throw Rcpp::not_compatible(
          "Cannot convert object to a function: "
          "[type=%s; target=CLOSXP, SPECIALSXP, or "
          "BUILTINSXP].",
          Rf_type2char(static_cast<SEXPTYPE>(walk.type)));
    case Failure::not_single:
      // NOLINTNEXTLINE(cert-err60-cpp): the R error's class is this type
      throw Rcpp::not_compatible("Expecting a single value: [extent=%i].",
                                 walk.extent);
    case Failure::not_logical:
      // NOLINTNEXTLINE(cert-err60-cpp): the R error's class is this type
      throw Rcpp::not_compatible(
          "Not compatible with requested type: [type=%s; target=%s].",
          Rf_type2char(static_cast<SEXPTYPE>(walk.type)), Rf_type2char(LGLSXP));
  }
  return result;
}
