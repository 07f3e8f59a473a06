// A vector whose cells are not in memory, for the tests (helper-matrices.R
// compiles it with Rcpp::sourceCpp()): an ALTREP class of each type the
// matrix routines read (logical, integer, double) that gives no data
// pointer (asking for one is an error, as for a file that is not mapped)
// and serves its cells only one at a time (Elt) or a region at a time
// (Get_region), at most `most` cells a region call, so that a caller that
// reads regions must go on asking, or, with `most` 0, read every cell alone.
//
// The cells are kept in a plain vector (data1) that is never handed out;
// data2 holds `most`.

#include <Rcpp.h>
#include <R_ext/Altrep.h>

#include <algorithm>
#include <cstring>

namespace {

R_altrep_class_t logical_class, integer_class, double_class;
bool classes_made = false;

R_xlen_t cells_length(SEXP x) { return XLENGTH(R_altrep_data1(x)); }

void *no_dataptr(SEXP, Rboolean) {
  Rf_error("the cells of this vector are not in memory");
  return nullptr;
}

const void *no_dataptr_or_null(SEXP) { return nullptr; }

SEXP duplicate_cells(SEXP x, Rboolean) {
  SEXP cells = R_altrep_data1(x);
  const R_altrep_class_t cls = TYPEOF(cells) == LGLSXP   ? logical_class
                               : TYPEOF(cells) == INTSXP ? integer_class
                                                         : double_class;
  return R_new_altrep(cls, cells, R_altrep_data2(x));
}

Rboolean inspect_cells(SEXP x, int, int, int, void (*)(SEXP, int, int, int)) {
  Rprintf(" not in memory (test class), at most %g cells a region\n",
          REAL(R_altrep_data2(x))[0]);
  return TRUE;
}

template <typename T>
R_xlen_t region(SEXP x, R_xlen_t i, R_xlen_t n, T *buf) {
  SEXP cells = R_altrep_data1(x);
  const double most = REAL(R_altrep_data2(x))[0];
  R_xlen_t count = std::min<R_xlen_t>(n, XLENGTH(cells) - i);
  if (most < static_cast<double>(count)) {
    count = static_cast<R_xlen_t>(most);
  }
  if (count <= 0) {
    return 0;
  }
  std::memcpy(buf, static_cast<const T *>(DATAPTR_RO(cells)) + i,
              static_cast<std::size_t>(count) * sizeof(T));
  return count;
}

int logical_elt(SEXP x, R_xlen_t i) { return LOGICAL_RO(R_altrep_data1(x))[i]; }
int integer_elt(SEXP x, R_xlen_t i) { return INTEGER_RO(R_altrep_data1(x))[i]; }
double double_elt(SEXP x, R_xlen_t i) { return REAL_RO(R_altrep_data1(x))[i]; }

void common_methods(R_altrep_class_t cls) {
  R_set_altrep_Length_method(cls, cells_length);
  R_set_altrep_Duplicate_method(cls, duplicate_cells);
  R_set_altrep_Inspect_method(cls, inspect_cells);
  R_set_altvec_Dataptr_method(cls, no_dataptr);
  R_set_altvec_Dataptr_or_null_method(cls, no_dataptr_or_null);
}

void make_classes() {
  logical_class = R_make_altlogical_class("not_in_memory_logical", "testthat", nullptr);
  common_methods(logical_class);
  R_set_altlogical_Elt_method(logical_class, logical_elt);
  R_set_altlogical_Get_region_method(logical_class, region<int>);
  integer_class = R_make_altinteger_class("not_in_memory_integer", "testthat", nullptr);
  common_methods(integer_class);
  R_set_altinteger_Elt_method(integer_class, integer_elt);
  R_set_altinteger_Get_region_method(integer_class, region<int>);
  double_class = R_make_altreal_class("not_in_memory_double", "testthat", nullptr);
  common_methods(double_class);
  R_set_altreal_Elt_method(double_class, double_elt);
  R_set_altreal_Get_region_method(double_class, region<double>);
  classes_made = true;
}

} // namespace

// [[Rcpp::export]]
SEXP not_in_memory(SEXP cells, double most) {
  if (!classes_made) {
    make_classes();
  }
  R_altrep_class_t cls;
  switch (TYPEOF(cells)) {
    case LGLSXP:
      cls = logical_class;
      break;
    case INTSXP:
      cls = integer_class;
      break;
    case REALSXP:
      cls = double_class;
      break;
    default:
      Rcpp::stop("cells must be logical, integer or double");
  }
  SEXP kept = PROTECT(Rf_duplicate(cells));
  SEXP limit = PROTECT(Rf_ScalarReal(most));
  SEXP x = R_new_altrep(cls, kept, limit);
  UNPROTECT(2);
  return x;
}
