// What the package's routines are measured against, compiled by the benchmark
// with Rcpp::sourceCpp at the same flags as the package.
//
// The "plain" versions are what one would write first with Rcpp and are kept
// deliberately untuned. The "floor" versions do the least work any
// implementation must do; they are not correct implementations.

#include <Rcpp.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

// The chunk loop as written from its description: every element of every
// chunk is read and each code is appended to a growing string.
// [[Rcpp::export]]
std::string compress_plain(Rcpp::LogicalVector x, int k) {
  const R_xlen_t n = x.size();
  std::string out;
  for (R_xlen_t start = 0; start < n; start += k) {
    const R_xlen_t end = std::min<R_xlen_t>(start + k, n);
    std::uint32_t acc = 0;
    for (R_xlen_t j = start; j < end; ++j) {
      acc = (acc << 1) | static_cast<std::uint32_t>(x[j]);
    }
    out += static_cast<char>(65u + acc);
  }
  return out;
}

// The floors' one read of every element, in blocks of a fixed length. R's
// -O2 vectorises only a loop whose trip count it knows, so a plain loop over
// n reads one element at a time, while the encoder at k = 1 reads sixteen
// at a time in vector registers: a scalar read would then cost more than the
// whole encoder and be no floor. Every floor calls this one out-of-line copy:
// the same loop inlined in two places ran at different speeds depending only
// on where the compiler placed it, which would make one floor look slower
// than it is.
static __attribute__((noinline)) std::uint32_t or_all(const int *p,
                                                      R_xlen_t n) {
  constexpr R_xlen_t block = 16;
  const R_xlen_t blocked = n - n % block;
  std::uint32_t acc = 0;
  for (R_xlen_t i = 0; i < blocked; i += block) {
    for (R_xlen_t j = i; j < i + block; ++j) {
      acc |= static_cast<std::uint32_t>(p[j]);
    }
  }
  for (R_xlen_t i = blocked; i < n; ++i) {
    acc |= static_cast<std::uint32_t>(p[i]);
  }
  return acc;
}

// R's string of a floor's buffer, made as the package makes its result.
static SEXP string_of(const std::string &buffer) {
  SEXP out = PROTECT(Rf_allocVector(STRSXP, 1));
  SET_STRING_ELT(out, 0,
                 Rf_mkCharLenCE(buffer.data(), static_cast<int>(buffer.size()),
                                CE_NATIVE));
  UNPROTECT(1);
  return out;
}

// Compression floor: one read of every element, OR-ed into an accumulator,
// then R's string made from a buffer of the result's size. R's string
// creation branches on every byte's high bit, so its cost depends on the
// bytes (random bytes above 0x7F cost it about three times what ASCII does,
// and a repeated short pattern is learnt by the branch predictor): the buffer
// is a copy of the result's own bytes, so the floor pays for the string what
// any implementation must. The copy reads the result once more, which a fill
// would not; at k = 1 that is about 2% of the floor. `like` is a raw vector,
// not a string: a live string of the same bytes would let R find the result
// in its string cache instead of making it. The accumulator decides the
// first byte, so the loop cannot be dropped; for 0/1/NA data it is never all
// ones, and the byte stays as it is.
// [[Rcpp::export]]
SEXP compress_floor(SEXP x, int k, Rcpp::RawVector like) {
  const R_xlen_t n = Rf_xlength(x);
  const std::uint32_t acc = or_all(LOGICAL(x), n);
  const R_xlen_t bytes = n / k + (n % k != 0);
  if (like.size() != bytes) {
    Rcpp::stop("`like` must hold the result's bytes");
  }
  std::string buffer(reinterpret_cast<const char *>(RAW(like)),
                     static_cast<std::size_t>(bytes));
  if (bytes > 0 && acc == 0xFFFFFFFFu) {
    buffer[0] = 'A';
  }
  return string_of(buffer);
}

// The same floor with a buffer of plain 'A's, as if the result were ASCII:
// the difference to compress_floor is R's string creation alone.
// [[Rcpp::export]]
SEXP compress_floor_ascii(SEXP x, int k) {
  const R_xlen_t n = Rf_xlength(x);
  const std::uint32_t acc = or_all(LOGICAL(x), n);
  const R_xlen_t bytes = n / k + (n % k != 0);
  std::string buffer(static_cast<std::size_t>(bytes), 'A');
  if (bytes > 0) {
    buffer[0] = static_cast<char>('A' + (acc & 1u));
  }
  return string_of(buffer);
}

// The query as written from its description: per element an Environment, a
// Function taken from it, a call, and as<bool> of the value.
// [[Rcpp::export]]
Rcpp::LogicalVector check_active_plain(Rcpp::List objs) {
  const R_xlen_t n = objs.size();
  Rcpp::LogicalVector result(n);
  for (R_xlen_t i = 0; i < n; ++i) {
    Rcpp::Environment env(static_cast<SEXP>(objs[i]));
    Rcpp::Function is_active = env.get("isActive");
    result[i] = Rcpp::as<bool>(is_active());
  }
  return result;
}

// Query floor: the method calls alone. `calls` holds one prebuilt call per
// object, so nothing is converted, looked up or allocated in the loop.
// [[Rcpp::export]]
Rcpp::LogicalVector query_floor(Rcpp::List calls) {
  const R_xlen_t n = calls.size();
  Rcpp::LogicalVector result(n);
  int *out = LOGICAL(result);
  for (R_xlen_t i = 0; i < n; ++i) {
    SEXP value = Rf_eval(VECTOR_ELT(calls, i), R_GlobalEnv);
    out[i] = LOGICAL(value)[0] != 0;
  }
  return result;
}

// A monotonic clock for timing: Sys.time() follows the wall clock, which may
// be adjusted while the benchmark runs.
// [[Rcpp::export]]
double now_seconds() {
  return std::chrono::duration<double>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Raw compression floor: the one read of every element, then a raw result
// of the code's size written once (a fill, which no encoder can beat).
// [[Rcpp::export]]
SEXP compress_raw_floor(SEXP x, int k) {
  const R_xlen_t n = Rf_xlength(x);
  const std::uint32_t acc = or_all(LOGICAL(x), n);
  const R_xlen_t bytes = n / k + (n % k != 0);
  SEXP out = PROTECT(Rf_allocVector(RAWSXP, bytes));
  std::memset(RAW(out), static_cast<int>('A' + (acc & 1u)),
              static_cast<std::size_t>(bytes));
  UNPROTECT(1);
  return out;
}

// Decompression floor: a logical result of length n written once. The value
// depends on the code's first byte, so the fill cannot be dropped.
// [[Rcpp::export]]
SEXP decompress_floor(Rcpp::RawVector code, double n) {
  const auto len = static_cast<R_xlen_t>(n);
  SEXP out = PROTECT(Rf_allocVector(LGLSXP, len));
  const int value = code.size() > 0 ? RAW(code)[0] & 1 : 0;
  // In fixed blocks, for the reason given at or_all(): a plain fill of n
  // elements is stored one element at a time at R's -O2, slower than the
  // decoder's own vector stores, and would be no floor.
  int *p = LOGICAL(out);
  constexpr R_xlen_t block = 16;
  const R_xlen_t blocked = len - len % block;
  for (R_xlen_t i = 0; i < blocked; i += block) {
    for (R_xlen_t j = i; j < i + block; ++j) {
      p[j] = value;
    }
  }
  for (R_xlen_t i = blocked; i < len; ++i) {
    p[i] = value;
  }
  UNPROTECT(1);
  return out;
}
