// layer: entry
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

// What R's loader needs: the routine table and the initialisation entry that
// registers it. R reaches the routines only through this table.

extern "C" {
// The casts to DL_FUNC in the table below discard these signatures, so the compiler cannot notice
// when a parameter count here differs from the count in its row; change both together.
SEXP _velotarpin_compress_logical_cpp(SEXP xSEXP, SEXP kSEXP);
SEXP _velotarpin_check_active(SEXP objsSEXP);
// A chunk worth 191 encodes as 65 + 191 = 256, a zero byte, which a raw vector can hold but an R
// string cannot.
SEXP _velotarpin_compress_logical_raw(SEXP xSEXP, SEXP kSEXP);
// The element count cannot be recovered from the code: with k = 4, two bytes may stand for 5 to 8
// elements.
SEXP _velotarpin_decompress_logical(SEXP codeSEXP, SEXP kSEXP, SEXP nSEXP);
SEXP _velotarpin_compress_rows(SEXP xSEXP, SEXP kSEXP);
SEXP _velotarpin_compress_rows_raw(SEXP xSEXP, SEXP kSEXP);
SEXP _velotarpin_decompress_rows(SEXP codeSEXP, SEXP kSEXP, SEXP pSEXP);
SEXP _velotarpin_row_patterns(SEXP xSEXP, SEXP kSEXP);
SEXP _velotarpin_row_patterns_raw(SEXP xSEXP, SEXP kSEXP);
}

// clang-format off
static const R_CallMethodDef CallEntries[] = {
    {"_velotarpin_compress_logical_cpp", (DL_FUNC)&_velotarpin_compress_logical_cpp, 2},
    {"_velotarpin_check_active",         (DL_FUNC)&_velotarpin_check_active,         1},
    {"_velotarpin_compress_logical_raw", (DL_FUNC)&_velotarpin_compress_logical_raw, 2},
    {"_velotarpin_decompress_logical",   (DL_FUNC)&_velotarpin_decompress_logical,   3},
    {"_velotarpin_compress_rows",        (DL_FUNC)&_velotarpin_compress_rows,        2},
    {"_velotarpin_compress_rows_raw",    (DL_FUNC)&_velotarpin_compress_rows_raw,    2},
    {"_velotarpin_decompress_rows",      (DL_FUNC)&_velotarpin_decompress_rows,      3},
    {"_velotarpin_row_patterns",         (DL_FUNC)&_velotarpin_row_patterns,         2},
    {"_velotarpin_row_patterns_raw",     (DL_FUNC)&_velotarpin_row_patterns_raw,     2},
    {NULL,                               NULL,                                       0}};
// clang-format on

extern "C" void R_init_velotarpin(DllInfo *dll) {
  // The slots are .C, .Call, .Fortran and .External in that order; R reads the table up to its
  // NULL row.
  R_registerRoutines(dll, NULL, CallEntries, NULL, NULL);
  // With FALSE, a routine without a row is not found by name, even if the library exports it.
  R_useDynamicSymbols(dll, FALSE);
}
