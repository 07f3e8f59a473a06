// layer: conversions
#ifndef VELOTARPIN_UNWIND_H
#define VELOTARPIN_UNWIND_H

#include <Rcpp.h>

#include <algorithm>

// R allocations made while the call holds C++ objects (handles, strings,
// buffers). R reports a failed allocation ("vector memory exhausted", a
// length larger than the machine) by a long jump, which would skip those
// objects' destructors: a buffer would never be freed and a handle would keep
// its R object on Rcpp's precious list for the rest of the session. Run under
// unwind protection, the jump becomes a C++ exception instead, every
// destructor runs, and the entry routine resumes R's error unchanged.

namespace unwind_detail {

// Calls the function object behind `data`, which must not throw.
template <typename F> SEXP call(void *data) {
  return (*static_cast<F *>(data))();
}

} // namespace unwind_detail

// Runs `f` (R API calls only, no C++ exception) under unwind protection and
// returns its value, which is not protected.
template <typename F> inline SEXP unwind_protect(F f) {
  return Rcpp::unwindProtect(unwind_detail::call<F>, &f);
}

// The most elements (or rows) a call hands a kernel between two looks for a
// user interrupt: a slice takes a few milliseconds at most, so Ctrl-C and
// setTimeLimit() take effect promptly, and a look per slice costs nothing
// next to the slice's work.
constexpr R_xlen_t interrupt_slice = R_xlen_t{1} << 20;

// Looks for a user interrupt (Ctrl-C, or a time limit that has passed). R
// answers one by a long jump; under unwind protection it unwinds the C++
// frames as an exception, so everything the call holds is freed and the
// entry routine resumes R's interrupt or error unchanged.
inline void check_interrupt() {
  unwind_protect([] {
    R_CheckUserInterrupt();
    return R_NilValue;
  });
}

// Looks for an interrupt between the slices a call hands its kernels: before
// a slice, once more than interrupt_slice elements (or rows) would have been
// handed over since the last look. A call of a single slice never looks, so
// small calls cost nothing more.
class InterruptCheck {
public:
  void before(R_xlen_t elements) {
    if (since_ > 0 && since_ + elements > interrupt_slice) {
      check_interrupt();
      since_ = 0;
    }
    since_ += elements;
  }

private:
  R_xlen_t since_ = 0;
};

// Rows of `cols` cells per slice: about interrupt_slice cells, a whole
// number of `blocks` (a kernel's block of rows, which it takes fastest)
// when more rows than a block fit.
inline R_xlen_t interrupt_slice_rows(R_xlen_t cols, R_xlen_t blocks) {
  const R_xlen_t rows =
      std::max<R_xlen_t>(1, interrupt_slice / std::max<R_xlen_t>(cols, 1));
  return rows > blocks ? rows - rows % blocks : rows;
}

// Chunks of k elements per slice: interrupt_slice elements' worth, or one
// chunk when a chunk is longer (it reaches its code through only its last
// eight elements).
inline R_xlen_t interrupt_slice_chunks(int k) {
  return std::max<R_xlen_t>(1, interrupt_slice / k);
}

// An uninitialised vector of `type` and `length`.
inline SEXP allocate_result(SEXPTYPE type, R_xlen_t length) {
  return unwind_protect(
      [type, length] { return Rf_allocVector(type, length); });
}

// `x` coerced to `type`, as Rcpp's conversions coerce: with R's coercion
// warnings, which options(warn = 2) turns into errors that unwind as well.
inline SEXP coerce_vector(SEXP x, SEXPTYPE type) {
  return unwind_protect([x, type] { return Rf_coerceVector(x, type); });
}

// A character vector of length one holding the `size` bytes at `bytes`,
// which hold no zero byte, marked as native. Rf_mkCharLenCE takes the length
// given rather than measuring the bytes again with strlen.
inline SEXP string_result(const char *bytes, int size) {
  return unwind_protect([bytes, size] {
    SEXP out = PROTECT(Rf_allocVector(STRSXP, 1));
    SET_STRING_ELT(out, 0, Rf_mkCharLenCE(bytes, size, CE_NATIVE));
    UNPROTECT(1);
    return out;
  });
}

// Sets out's dim attribute to rows x cols (each below 2^31) and returns out.
inline SEXP set_dim(SEXP out, R_xlen_t rows, R_xlen_t cols) {
  return unwind_protect([out, rows, cols] {
    SEXP dim = PROTECT(Rf_allocVector(INTSXP, 2));
    INTEGER(dim)[0] = static_cast<int>(rows);
    INTEGER(dim)[1] = static_cast<int>(cols);
    Rf_setAttrib(out, R_DimSymbol, dim);
    UNPROTECT(1);
    return out;
  });
}

// Gives out the row names `rownames` (none when it is NULL): as its names,
// or as a matrix's row names, with no column names. Returns out.
inline SEXP set_rownames(SEXP out, SEXP rownames, bool matrix) {
  if (Rf_isNull(rownames)) {
    return out;
  }
  return unwind_protect([out, rownames, matrix] {
    if (matrix) {
      SEXP dimnames = PROTECT(Rf_allocVector(VECSXP, 2));
      SET_VECTOR_ELT(dimnames, 0, rownames);
      Rf_setAttrib(out, R_DimNamesSymbol, dimnames);
      UNPROTECT(1);
    } else {
      Rf_setAttrib(out, R_NamesSymbol, rownames);
    }
    return out;
  });
}

#endif
