# A short tour of velotarpin, run by tools/demo.sh.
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
