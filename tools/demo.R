# A short tour of velotarpin's exported functions, run by tools/demo.sh:
# compress_logical() as a string and as raw bytes, decompress_logical(),
# check_active(), the row codes compress_rows() and decompress_rows(), and
# row_patterns().
library(velotarpin)

show <- function(label, value) {
  cat(sprintf("%-44s ", label))
  print(value)
}

x <- c(TRUE, FALSE, TRUE, TRUE, TRUE, FALSE, TRUE)
cat("Packing", deparse(x), "\n\n")
for (k in 1:5) {
  show(sprintf("compress_logical(x, %d)", k), compress_logical(x, k))
}
show("charToRaw(compress_logical(x, 7))", charToRaw(compress_logical(x, 7L)))
show("NA counts as FALSE: c(NA, TRUE), k = 2", compress_logical(c(NA, TRUE), 2L))
set.seed(1)
big <- sample(c(TRUE, FALSE), 1e6, replace = TRUE)
code <- compress_logical(big, 5L)
show("one million elements, k = 5: nchar", nchar(code))
show("  first 40 bytes", substr(code, 1, 40))
show("zero byte refused", tryCatch(
  compress_logical(c(TRUE, FALSE, rep(TRUE, 6)), 8L),
  error = conditionMessage
))

cat("\nRaw codes: the same bytes, every byte kept (the form to store)\n\n")
raw_code <- compress_logical(x, 3L, type = "raw")
show("compress_logical(x, 3, type = \"raw\")", raw_code)
show("zero byte kept: k = 8, type = \"raw\"",
     compress_logical(c(TRUE, FALSE, rep(TRUE, 6)), 8L, type = "raw"))
show("big, k = 5, raw: the string's bytes", identical(
  compress_logical(big, 5L, type = "raw"), charToRaw(code)
))

cat("\nReading codes back (give the length n)\n\n")
show("decompress_logical(raw_code, 3, 7)", decompress_logical(raw_code, 3L, 7L))
show("decompress_logical(\"CDCB\", 2, 7)", decompress_logical("CDCB", 2L, 7L))
show("big back from its code", identical(decompress_logical(code, 5L, length(big)), big))
show("k = 10: a chunk keeps its last eight", decompress_logical(
  compress_logical(rep(TRUE, 10), 10L, type = "raw"), 10L, 10L
))
show("a code too short for n refused", tryCatch(
  decompress_logical(raw_code, 3L, 10L),
  error = conditionMessage
))

cat("\nAsking objects whether they are active\n\n")
counter <- function(limit) {
  self <- new.env()
  self$calls <- 0L
  self$isActive <- function() {
    self$calls <- self$calls + 1L
    self$calls <= limit
  }
  self
}
objs <- list(a = counter(0), b = counter(5), c = list(isActive = function() NA))
show("check_active(objs)", check_active(objs))
show("check_active(NULL)", check_active(NULL))
broken <- new.env()
broken$isActive <- function() stop("the sensor is offline")
show("an R error passes through", tryCatch(
  check_active(list(objs$b, broken)),
  error = function(e) conditionMessage(e)
))
show("calls counted on b", objs$b$calls)

# ---------------------------------------------------------------------------
cat("\nRow codes: one code per row of a logical matrix, and the matrix back\n\n")
m <- rbind(
  first = c(TRUE, FALSE, TRUE, TRUE, TRUE, FALSE, TRUE),
  second = c(FALSE, FALSE, FALSE, TRUE, TRUE, FALSE, FALSE),
  third = c(TRUE, FALSE, TRUE, TRUE, TRUE, FALSE, TRUE)
)
row_codes <- compress_rows(m, 3L)
cat("compress_rows(m, 3)\n")
print(row_codes)
show("row 1's code is compress_logical(m[1, ], 3)",
     identical(unname(row_codes[1]), compress_logical(m[1, ], 3L)))
cat("compress_rows(m, 3, type = \"raw\")\n")
print(compress_rows(m, 3L, type = "raw"))
show("decompress_rows(row_codes, 3, 7) is m",
     identical(decompress_rows(row_codes, 3L, ncol(m)), m))

df <- data.frame(
  a = c(1, NA, 3, NA, 5, 6),
  b = c("x", NA, "y", "z", "w", NA),
  c = c(NA, NA, 1, 2, 3, NA)
)
patterns <- na_patterns(df)
cat("\nmissing-data patterns of a data frame, most frequent first: na_patterns(df)\n")
print(patterns)
show("the same as row_patterns(is.na(df))", identical(patterns, row_patterns(is.na(df))))
show("which pattern each row has",
     match(compress_rows(is.na(df), 5L), patterns$code))
stored <- na_patterns(df, type = "raw")
show("raw codes, as a BLOB column holds them, back",
     identical(decompress_rows(stored$code, 5L, ncol(df)), unname(as.matrix(patterns[-(1:2)]))))
show("halves counted apart, combined, are the whole",
     identical(combine_patterns(na_patterns(df[1:3, ]), na_patterns(df[4:6, ]))$count, patterns$count))
# Drawn into a file of its own, so that nothing is left where the demo ran.
picture <- tempfile(fileext = ".pdf")
grDevices::pdf(picture)
drawn <- plot_patterns(patterns)
invisible(grDevices::dev.off())
show("plot_patterns(): rows missing each column",
     paste(names(drawn$column_missing), drawn$column_missing, sep = ": ", collapse = ", "))
