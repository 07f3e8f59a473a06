// layer: conversions
#ifndef VELOTARPIN_ERRORS_H
#define VELOTARPIN_ERRORS_H

#include <Rcpp.h>

#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>

// Every failure the package reports, each thrown by one named function, so
// that a message and its exception type are written once. The exception's
// type becomes the R condition's first class, so both are the interface;
// tools/messages.R writes them into the tests' table (make document).
//
// Only the entry routines turn these into R errors: nothing here may be
// called from inside R's frames (an unwind-protected callback), where a C++
// exception must not travel.

namespace velotarpin {

// A C++ allocation that failed: std::bad_alloc, as it is to C++, with a
// message that says what could not be allocated. Its name is the R
// condition's first class. The message is held by a std::runtime_error,
// whose copies cannot throw.
class bad_alloc : public std::bad_alloc {
public:
  // NOLINTNEXTLINE(bugprone-throw-keyword-missing): the message's holder
  explicit bad_alloc(const std::string &message) : message_(message) {}
  const char *what() const noexcept override { return message_.what(); }

private:
  std::runtime_error message_;
};

} // namespace velotarpin

namespace errors {

// Rcpp's conversion failures carry the class Rcpp::not_compatible, whose
// copy constructor is not declared noexcept; the R condition's class is that
// type, so it is thrown as it is, from here alone.
template <typename... Args>
[[noreturn]] inline void not_compatible(const char *fmt, Args &&...args) {
  // NOLINTNEXTLINE(cert-err60-cpp): the R error's class is this type
  throw Rcpp::not_compatible(fmt, std::forward<Args>(args)...);
}

template <typename Exception, typename... Args>
[[noreturn]] inline void raise(const char *fmt, Args &&...args) {
  throw Exception(tinyformat::format(fmt, std::forward<Args>(args)...));
}

// ---- conversions, in the words of Rcpp's own ------------------------------

// `what` is R's name for the value's type ("character") or, for a classed
// vector whose storage is not its value, its class ("factor").
[[noreturn]] inline void wrong_kind(const char *what, SEXPTYPE target) {
  not_compatible("Not compatible with requested type: [type=%s; target=%s].",
                 what, Rf_type2char(target));
}

[[noreturn]] inline void wrong_type(SEXPTYPE type, SEXPTYPE target) {
  wrong_kind(Rf_type2char(type), target);
}

[[noreturn]] inline void not_single(long long extent) {
  not_compatible("Expecting a single value: [extent=%i].", extent);
}

[[noreturn]] inline void not_function(SEXPTYPE type) {
  not_compatible("Cannot convert object to a function: [type=%s; "
                 "target=CLOSXP, SPECIALSXP, or BUILTINSXP].",
                 Rf_type2char(type));
}

[[noreturn]] inline void not_environment(SEXPTYPE type) {
  not_compatible(
      "Cannot convert object to an environment: [type=%s; target=ENVSXP].",
      Rf_type2char(type));
}

// ---- the chunk size --------------------------------------------------------

// `given` is the value as the user wrote it: "NA", "0", "-Inf", "-3e+12"...
[[noreturn]] inline void chunk_size_below_one(const std::string &given) {
  raise<std::invalid_argument>("Chunk size k must be at least 1, not %s.",
                               given);
}

[[noreturn]] inline void chunk_size_above_int(const std::string &given) {
  raise<std::invalid_argument>(
      "Chunk size k must be at most 2147483647, not %s.", given);
}

// ---- compression -----------------------------------------------------------

[[noreturn]] inline void string_too_long(long long bytes) {
  raise<std::length_error>(
      "Result of %lld bytes exceeds the R string limit of 2147483647 bytes.",
      bytes);
}

[[noreturn]] inline void zero_byte(long long chunk) {
  raise<std::range_error>("Chunk %lld encodes as a zero byte, which an R "
                          "string cannot hold (chunk sizes of 8 or more can "
                          "produce one).",
                          chunk);
}

// ---- decompression ---------------------------------------------------------

[[noreturn]] inline void bad_length() {
  raise<std::invalid_argument>("Length n must be NULL or a single whole "
                               "number from 0 to 4503599627370496.");
}

[[noreturn]] inline void bad_code() {
  raise<std::invalid_argument>("Code must be a single string or a raw vector.");
}

[[noreturn]] inline void too_many_elements(long long bytes, int k) {
  raise<std::invalid_argument>(
      "Code of %lld bytes in chunks of %d describes more than "
      "4503599627370496 elements.",
      bytes, k);
}

[[noreturn]] inline void code_length(long long bytes, long long n, int k,
                                     long long needed) {
  raise<std::invalid_argument>(
      "Code length %lld does not match n = %lld in chunks of %d, which needs "
      "a code length of %lld.",
      bytes, n, k, needed);
}

[[noreturn]] inline void byte_out_of_range(long long position,
                                           unsigned int byte, long long chunk) {
  raise<std::invalid_argument>("Byte %lld (0x%02X) of the code is out of "
                               "range for a chunk of length %lld.",
                               position, byte, chunk);
}

// ---- row codes -------------------------------------------------------------

[[noreturn]] inline void not_a_matrix() {
  raise<std::invalid_argument>("x must be a logical or numeric matrix.");
}

[[noreturn]] inline void row_zero_byte(long long chunk, long long row) {
  raise<std::range_error>("Chunk %lld of row %lld encodes as a zero byte, "
                          "which an R string cannot hold (chunk sizes of 8 "
                          "or more can produce one).",
                          chunk, row);
}

[[noreturn]] inline void bad_columns() {
  raise<std::invalid_argument>("Number of columns p must be a single whole "
                               "number from 0 to 2147483647.");
}

[[noreturn]] inline void bad_row_codes() {
  raise<std::invalid_argument>(
      "Code must be a character vector, a raw matrix or a list of raw "
      "vectors.");
}

[[noreturn]] inline void code_is_na(long long code) {
  raise<std::invalid_argument>("Code %lld is NA.", code);
}

[[noreturn]] inline void code_not_raw(long long code) {
  raise<std::invalid_argument>("Code %lld is not a raw vector.", code);
}

[[noreturn]] inline void row_code_length(long long code, long long bytes,
                                         long long p, int k, long long needed) {
  raise<std::invalid_argument>(
      "Code %lld has %lld bytes, but p = %lld in chunks of %d needs %lld.",
      code, bytes, p, k, needed);
}

[[noreturn]] inline void row_byte_out_of_range(long long position,
                                               unsigned int byte,
                                               long long code,
                                               long long chunk) {
  raise<std::invalid_argument>("Byte %lld (0x%02X) of code %lld is out of "
                               "range for a chunk of length %lld.",
                               position, byte, code, chunk);
}

// ---- row patterns ----------------------------------------------------------

[[noreturn]] inline void pattern_chunk_size_above_eight(int k) {
  raise<std::invalid_argument>(
      "Chunk size k must be at most 8 for row patterns, not %d: larger chunks "
      "keep only their last eight elements, so different rows would share a "
      "code.",
      k);
}

// ---- missing-data patterns -------------------------------------------------

[[noreturn]] inline void not_data_frame() {
  raise<std::invalid_argument>("data must be a data frame or a matrix.");
}

// `column` names the column as the message gives it: `column "age"`,
// `column 3` for a column without a name, or `data` for the data itself.
[[noreturn]] inline void column_missing_values(const std::string &column,
                                               long long rows) {
  raise<std::invalid_argument>(
      "is.na() of %s must give a logical vector of %lld elements or a "
      "logical matrix of %lld rows.",
      column, rows, rows);
}

// ---- memory ----------------------------------------------------------------

// R's own allocations fail with R's own error; these are the C++ heap's.
[[noreturn]] inline void cannot_allocate(const char *what, long long bytes) {
  raise<velotarpin::bad_alloc>("Cannot allocate %lld bytes for %s.", bytes,
                               what);
}

// A std::vector or std::string of `count` value-initialised elements, for
// `what`: a failure to allocate it is cannot_allocate()'s error.
template <typename Container>
Container allocated(std::size_t count, const char *what) {
  using Element = typename Container::value_type;
  try {
    return Container(count, Element());
  } catch (const std::bad_alloc &) {
  } catch (const std::length_error &) {
  }
  const std::size_t bytes = count * sizeof(Element);
  cannot_allocate(what, static_cast<long long>(bytes));
}

} // namespace errors

#endif
