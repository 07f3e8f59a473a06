# Writes the table of the package's native messages that the tests compare
# against, from src/errors.h: one row per function there that throws a
# message of its own, with the function's name, the R condition's first class
# (the exception's type) and the message's format as the C++ source spells it.
# tests/testthat/helper-conditions.R reads the table, so a message is written
# once, in the header; a change of its words fails the tests that expect the
# old ones until the table is written again (make document), which makes the
# change a deliberate one, and tools/document.sh --check fails while the
# table is not what the header gives.
#
# Usage: Rscript tools/messages.R [OUTPUT] (default: the table in the tree)

out <- commandArgs(TRUE)[1]
if (is.na(out)) out <- "tests/testthat/messages.tsv"
header <- paste(readLines("src/errors.h"), collapse = "\n")

# A thrower: `inline void NAME(...) {` whose body starts with a raise of a
# type, or with Rcpp's conversion failure, given adjacent string literals.
# The helpers that format for others (wrong_type calls wrong_kind) have no
# literal there and so no row.
thrower <- paste0(
  "inline void (\\w+)\\([^)]*\\)\\s*\\{\\s*",
  "(?:raise<([\\w:]+)>|(not_compatible))\\(\\s*",
  "((?:\"(?:[^\"\\\\]|\\\\.)*\"\\s*)+)"
)
found <- regmatches(header, gregexpr(thrower, header, perl = TRUE))[[1]]
if (!length(found)) stop("no message found in src/errors.h", call. = FALSE)
parts <- regmatches(found, regexec(thrower, found, perl = TRUE))
literal <- function(text) {
  pieces <- regmatches(text, gregexpr("\"(?:[^\"\\\\]|\\\\.)*\"", text, perl = TRUE))[[1]]
  joined <- paste(substring(pieces, 2L, nchar(pieces) - 1L), collapse = "")
  if (grepl("[\\\\\t]", joined)) stop("a message with an escape or a tab: ", joined, call. = FALSE)
  joined
}
table <- data.frame(
  name = vapply(parts, `[[`, "", 2L),
  class = vapply(parts, function(p) if (nzchar(p[[3L]])) p[[3L]] else "Rcpp::not_compatible", ""),
  format = vapply(parts, function(p) literal(p[[5L]]), "")
)
if (anyDuplicated(table$name)) stop("two messages of one name in src/errors.h", call. = FALSE)

con <- file(out, "w")
writeLines("# Written by tools/messages.R from src/errors.h (make document); edit the header, not this.", con)
utils::write.table(table, con, sep = "\t", quote = FALSE, row.names = FALSE)
close(con)
