# The `type = c("character", "raw")` argument of compress_logical() and
# compress_rows(), which only R sees. A wrapper answers the common values
# itself: a missing `type` first, with no call of any function before its
# .Call, so that the default path costs no more than a closure around the
# .Call; then exactly "raw" or exactly "character" (identical() is itself a
# closure, so "raw", the value callers write, is tested first). match.arg()
# looks up the caller's formals and evaluates its default on every call,
# several times the cost of a small .Call.
#
# Every other value comes here and goes to match.arg() itself, evaluated in
# the wrapper's frame as if written there, so that partial matching, NULL,
# and every error (its message and its call) are match.arg()'s own on each
# version of R. Returns "character" or "raw".
matched_type <- function(type) {
  eval.parent(quote(match.arg(type)))
}
