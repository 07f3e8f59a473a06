// layer: operations
#include <Rcpp.h>
#include <Rversion.h>

#include <algorithm>
#include <cmath>

#include "conversion_call.h"
#include "errors.h"
#include "operations.h"
#include "unwind.h"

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

// The binding of `sym` in the frame of `env` only, NULL when there is none,
// with its type stored in `type` (read here once, as the walk needs it too).
// A delayed binding is forced and an active binding is called, so R code may
// run here.
SEXP own_binding(SEXP env, SEXP sym, int &type) {
#if R_VERSION >= R_Version(4, 5, 0)
  SEXP value = R_getVarEx(sym, env, FALSE, R_NilValue);
  type = TYPEOF(value);
#else
  SEXP value = Rf_findVarInFrame3(env, sym, TRUE);
  if (value == R_UnboundValue) {
    type = NILSXP;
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
  type = TYPEOF(value);
  if (type == PROMSXP) {
    PROTECT(value);
    value = Rf_eval(value, env);
    UNPROTECT(1);
    type = TYPEOF(value);
  }
#endif
  return value;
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
  // Copied out once: as far as the compiler knows, every R call below could
  // change the walk's fields, which would then be read again per element.
  SEXP const objs = w.objs;
  const R_xlen_t n = w.n;
  int *const answers = w.answers;
  SEXP const as_environment_sym = w.as_environment_sym;
  SEXP const is_active_sym = w.is_active_sym;

  SEXP const global_env = R_GlobalEnv;

  // One method call serves element after element, its function position set
  // to each method in turn: allocating a call per element was most of a
  // step's cost. It is held by the protect stack alone, which counts no
  // reference, so R's reference count tells whether anything kept the call
  // while its method ran: a warning's condition, the list of pending
  // warnings, an error caught inside the method, any value that stored it.
  // Such a call is left as it is, and the next element gets a fresh one.
  // Counts never drop, so the test errs toward a fresh call.
  SEXP call = R_NilValue;
  SEXP last_fun = R_NilValue; // what the call's function position holds
  bool fresh_call_needed = true;
  PROTECT_INDEX call_slot;
  R_ProtectWithIndex(call, &call_slot);
  // The method's value, kept while it is read: an ALTREP value's own methods
  // run then and may allocate. A slot of its own is one store per element
  // where a protect and an unprotect were two calls.
  PROTECT_INDEX value_slot;
  R_ProtectWithIndex(R_NilValue, &value_slot);

  // A failing element ends the loop with the failure recorded.
  SEXP next = VECTOR_ELT(objs, 0);
  for (R_xlen_t i = 0; i < n; ++i) {
    SEXP env = next;
    // Most of a step's time is memory latency: each object is a different
    // environment. Asking for the next one's header while this one's method
    // runs takes the first of those misses off the critical path. The list
    // is read once per element, ahead of that method: R code cannot change
    // in place a list that the caller's argument holds, nor reach one that
    // as.list() made for this call.
    if (i + 1 < n) {
      next = VECTOR_ELT(objs, i + 1);
      prefetch(next);
    }
    bool protected_env = false;
    if (TYPEOF(env) != ENVSXP) {
      SEXP conversion = PROTECT(conversion_call(as_environment_sym, env));
      SEXP converted = Rf_eval(conversion, global_env);
      UNPROTECT(1);
      // as.environment() is whichever one the global environment sees, and
      // a user's own may return anything; R's frame lookup must only ever be
      // handed an environment.
      if (TYPEOF(converted) != ENVSXP) {
        w.failure = Failure::not_environment;
        w.type = TYPEOF(env);
        break;
      }
      // Only a converted environment needs protecting: an element is held
      // by the list.
      env = PROTECT(converted);
      protected_env = true;
    }
    int fun_type = NILSXP;
    SEXP fun = own_binding(env, is_active_sym, fun_type);
    if (protected_env) {
      UNPROTECT(1);
    }
    if (!is_function(fun_type)) {
      w.failure = Failure::not_function;
      w.type = fun_type;
      break;
    }

    // The function position holds the function value itself. Nothing
    // allocates between the lookup and the store, so a function that an
    // active binding made afresh is held by the call before any collection;
    // for a fresh call, R's cons keeps it alive while it allocates. A call
    // that nothing references holds the function it was last given, so
    // objects that share one method store nothing.
    if (fresh_call_needed) {
      call = Rf_lang1(fun);
      R_Reprotect(call, call_slot);
    } else if (fun != last_fun) {
      SETCAR(call, fun);
    }
    last_fun = fun;
    SEXP value = Rf_eval(call, global_env);
    R_Reprotect(value, value_slot);
    // Kept by something: it must never change again. It stays in its slot
    // until the next fresh call takes its place, which is harmless.
    fresh_call_needed = MAYBE_REFERENCED(call);
    const int value_type = TYPEOF(value);
    // Nearly every method answers with one logical, read here with a single
    // length call. Everything else takes the general way, where a long
    // vector's length fails as R reports it.
    if (value_type == LGLSXP && XLENGTH(value) == 1) {
      answers[i] = LOGICAL_ELT(value, 0) != 0;
      continue;
    }
    const int extent = Rf_length(value);
    const int answer = extent == 1 ? truth_value(value, value_type) : -1;
    if (extent != 1) {
      w.failure = Failure::not_single;
      w.extent = extent;
      break;
    }
    if (answer < 0) {
      w.failure = Failure::not_logical;
      w.type = value_type;
      break;
    }
    answers[i] = answer;
  }
  UNPROTECT(2);
  return R_NilValue;
}

} // namespace

// NOLINTNEXTLINE(performance-unnecessary-value-param): the entry interface
Rcpp::LogicalVector check_active(Rcpp::List objs) {
  // Counts are 64-bit: a list longer than 2^31 - 1 elements must not wrap.
  const R_xlen_t n = objs.size();
  // Allocated under unwind protection, so that exhausted memory releases the
  // list's handle on the way out; every answer starts as FALSE.
  Rcpp::LogicalVector result(allocate_result(LGLSXP, n));
  std::fill_n(LOGICAL(result), n, 0);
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

  const auto type = static_cast<SEXPTYPE>(walk.type);
  switch (walk.failure) {
    case Failure::none:
      break;
    case Failure::not_environment:
      errors::not_environment(type);
    case Failure::not_function:
      errors::not_function(type);
    case Failure::not_single:
      errors::not_single(walk.extent);
    case Failure::not_logical:
      errors::wrong_type(type, LGLSXP);
  }
  return result;
}
