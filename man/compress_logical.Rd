\name{compress_logical}
\alias{compress_logical}
\title{Pack a logical vector into a short character code}
\description{
Cuts \code{x} into consecutive chunks of \code{k} elements and emits one byte
per chunk: the letter \code{"A"} plus the chunk read as a binary number, its
first element the most significant bit and \code{TRUE} a 1 bit.
}
\usage{
compress_logical(x, k)
}
\arguments{
\item{x}{A logical vector. An integer, double, complex or raw vector is first
  coerced to logical; any other type is an error.}
\item{k}{The chunk size: an integer scalar of at least 1. A double is
  truncated, \code{TRUE} is 1.}
}
\details{
The last chunk may be shorter than \code{k}; it is not padded, so its own last
element is bit 0. \code{NA} counts as \code{FALSE}. Only the last eight
elements of a chunk reach its byte: earlier ones are shifted out of it. An
empty vector gives \code{""} whatever \code{k} is.

Chunk sizes 1 to 5 give printable ASCII codes only (\code{"A"} to \code{"`"}).
Sizes 6 and 7 can give bytes of \code{0x80} and above, returned as they are in
the native encoding. Sizes of 8 or more can give any byte value, the zero byte
included; an R string cannot hold a zero byte, so such a vector is an error
naming the first chunk that would encode as one, rather than a code that is
silently cut short.

The arguments reach the native routine unchanged, so its messages and
condition classes (\code{"Rcpp::not_compatible"}, \code{"std::range_error"},
\code{"std::invalid_argument"}, each followed by \code{"C++Error"},
\code{"error"}, \code{"condition"}) are what you see.
}
\value{
A character vector of length 1 holding one byte per chunk, without
attributes.
}
\examples{
x <- c(TRUE, FALSE, TRUE, TRUE, TRUE, FALSE, TRUE)
compress_logical(x, 1)
compress_logical(x, 2)
compress_logical(x, 4)
compress_logical(c(NA, TRUE), 2)
charToRaw(compress_logical(x, 7))
try(compress_logical(x, 0))
}
