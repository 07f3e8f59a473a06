// Floors for the row codes, compiled by bench/rows.R with Rcpp::sourceCpp at
// the same flags as the package. They do the least work any implementation
// must do; they are not correct implementations.

#include <Rcpp.h>

#include <cstdint>
#include <cstring>
#include <string>

// Row compression floor: one read pass over the matrix (every element OR-ed
// into an accumulator, column by column as R stores it), then the n R
// strings made from bytes already computed. `bytes` is a raw matrix of the
// codes, one row per code (the package's own raw result): copying a row's
// bytes out of it and making the string is what any implementation pays for
// the strings, and a live string of the same bytes would let R find each in
// its string cache instead. The accumulator decides the first byte of the
// first code, so the read cannot be dropped; for 0/1/NA data it never does.
// [[Rcpp::export]]
SEXP compress_rows_floor(SEXP x, Rcpp::RawMatrix bytes) {
  const R_xlen_t cells = Rf_xlength(x);
  const int *p = LOGICAL(x);
  std::uint32_t acc = 0;
  constexpr R_xlen_t block = 16;
  const R_xlen_t blocked = cells - cells % block;
  for (R_xlen_t i = 0; i < blocked; i += block) {
    for (R_xlen_t j = i; j < i + block; ++j) {
      acc |= static_cast<std::uint32_t>(p[j]);
    }
  }
  for (R_xlen_t i = blocked; i < cells; ++i) {
    acc |= static_cast<std::uint32_t>(p[i]);
  }
  const int n = bytes.nrow();
  const int width = bytes.ncol();
  const Rbyte *b = RAW(bytes);
  SEXP out = PROTECT(Rf_allocVector(STRSXP, n));
  std::string row(static_cast<std::size_t>(width), 'A');
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < width; ++c) {
      row[c] = static_cast<char>(b[i + static_cast<R_xlen_t>(c) * n]);
    }
    if (i == 0 && width > 0 && acc == 0xFFFFFFFFu) {
      row[0] = 'A';
    }
    SET_STRING_ELT(out, i, Rf_mkCharLenCE(row.data(), width, CE_NATIVE));
  }
  UNPROTECT(1);
  return out;
}
