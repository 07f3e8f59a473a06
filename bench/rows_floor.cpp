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

// Row decompression floor: an n x p logical matrix written once. The value
// depends on the first code's first byte, so the fill cannot be dropped; in
// fixed blocks, so that R's -O2 stores it in vector registers.
// [[Rcpp::export]]
SEXP decompress_rows_floor(Rcpp::RawMatrix code, int p) {
  const int n = code.nrow();
  SEXP out = PROTECT(Rf_allocMatrix(LGLSXP, n, p));
  const int value = (n > 0 && code.ncol() > 0) ? RAW(code)[0] & 1 : 0;
  int *q = LOGICAL(out);
  const R_xlen_t len = static_cast<R_xlen_t>(n) * p;
  constexpr R_xlen_t block = 16;
  const R_xlen_t blocked = len - len % block;
  for (R_xlen_t i = 0; i < blocked; i += block) {
    for (R_xlen_t j = i; j < i + block; ++j) {
      q[j] = value;
    }
  }
  for (R_xlen_t i = blocked; i < len; ++i) {
    q[i] = value;
  }
  UNPROTECT(1);
  return out;
}
