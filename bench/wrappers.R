# Times every exported function against its bare .Call on 12 elements, where
# a wrapper's own work (matching `type`, checking a missing argument) would
# show most: in a loop over rows it is the whole cost. A wrapper that takes a
# `type` is timed with it left out, given as "raw" and given as "character". Run from the
# repository root by bench/run.sh, or alone (with the package installed):
#
#   Rscript bench/wrappers.R            41 rounds of 5,000 calls of each;
#                                       adds its section to bench/RESULTS.md
#                                       (replacing an earlier one)
#   Rscript bench/wrappers.R --quick    11 rounds of 2,000, prints the table only
#
# Beside the two, a closure with the wrapper's formals whose body is only
# the bare .Call: what R's own call of a function (matching the arguments,
# making their promises and its frame) costs, which no wrapper can undercut.
# In every round the three run back to back, in an order that turns from
# round to round, so drift in the machine's speed hits them alike; a ratio is
# the median of the rounds' ratios. Each timing loop has the call itself as
# its body, so no extra closure call is counted on any side. A routine the
# installed build does not register is left out and named.

suppressPackageStartupMessages(library(velotarpin))

quick <- "--quick" %in% commandArgs(trailingOnly = TRUE)
rounds <- if (quick) 11L else 41L
inner <- if (quick) 2000L else 5000L

Rcpp::sourceCpp("bench/reference.cpp")
source("bench/common.R")

registered <- names(getDLLRegisteredRoutines("velotarpin")$.Call)

# Twelve elements of every kind of input.
x <- rep(c(TRUE, FALSE, NA), 4L)
k <- 3L
n <- length(x)
code <- compress_logical(x, k, type = "raw")
objs <- lapply(seq_len(12L), function(i) {
  e <- new.env()
  e$isActive <- base::interactive
  e
})
m <- matrix(x, 4L, 3L)
d <- as.data.frame(m)
p <- ncol(m)
row_k <- 2L

# Each pair: the wrapper's call, and the bare .Call it makes on the same
# arguments, with the routine's object itself in the call (the wrapper looks
# it up in its namespace, which is part of what it costs). A pair needs the
# routine to be registered; it is NULL otherwise.
pair <- function(routine, wrapped, ...) {
  if (!routine %in% registered) {
    return(NULL)
  }
  bare <- as.call(c(list(quote(.Call), get(routine, envir = asNamespace("velotarpin"))), list(...)))
  # The least any R wrapper costs: a closure with the wrapper's own formals
  # whose body is the bare .Call, called as the wrapper is (found by name).
  least <- function() NULL
  formals(least) <- formals(get(as.character(wrapped[[1]]), envir = asNamespace("velotarpin")))
  body(least) <- bare
  least <- compiler::cmpfun(least)
  name <- paste0("least_", as.character(wrapped[[1]]), "_", sub("^_velotarpin_", "", routine))
  assign(name, least, envir = globalenv())
  closure <- wrapped
  closure[[1]] <- as.name(name)
  list(wrapped = wrapped, bare = bare, closure = closure)
}
# The three calls of a wrapper that takes a `type`, labelled: with it left
# out, given as "raw" and given as "character".
typed_pairs <- function(label, wrapped, character_routine, raw_routine, ...) {
  given <- function(type) {
    call <- wrapped
    call$type <- type
    call
  }
  pairs <- list(
    pair(character_routine, wrapped, ...),
    pair(raw_routine, given("raw"), ...),
    pair(character_routine, given("character"), ...)
  )
  names(pairs) <- c(label, sub(")$", ', type = "raw")', label), sub(")$", ', type = "character")', label))
  pairs
}
pairs <- c(
  typed_pairs(
    "compress_logical(x, k)", quote(compress_logical(x, k)),
    "_velotarpin_compress_logical_cpp", "_velotarpin_compress_logical_raw", quote(x), quote(k)
  ),
  list(
    "decompress_logical(code, k, n)" = pair(
      "_velotarpin_decompress_logical", quote(decompress_logical(code, k, n)), quote(code), quote(k), quote(n)
    ),
    "check_active(objs)" = pair("_velotarpin_check_active", quote(check_active(objs)), quote(objs))
  ),
  typed_pairs(
    "compress_rows(m, k)", quote(compress_rows(m, row_k)),
    "_velotarpin_compress_rows", "_velotarpin_compress_rows_raw", quote(m), quote(row_k)
  ),
  typed_pairs(
    "row_patterns(m, k)", quote(row_patterns(m, row_k)),
    "_velotarpin_row_patterns", "_velotarpin_row_patterns_raw", quote(m), quote(row_k)
  ),
  typed_pairs(
    "na_patterns(d, k)", quote(na_patterns(d, row_k)),
    "_velotarpin_na_patterns", "_velotarpin_na_patterns_raw", quote(d), quote(row_k)
  ),
  list(
    "decompress_rows(codes, k, p)" = pair(
      "_velotarpin_decompress_rows", quote(decompress_rows(row_codes, row_k, p)),
      quote(row_codes), quote(row_k), quote(p)
    )
  )
)
missing_routines <- vapply(pairs, is.null, NA)
if (any(missing_routines)) {
  message("not registered by this build, left out: ", paste(names(pairs)[missing_routines], collapse = "; "))
}
pairs <- pairs[!missing_routines]
if (!is.null(pairs[["decompress_rows(codes, k, p)"]])) row_codes <- compress_rows(m, row_k)

# A function timing `inner` evaluations of `call` in a loop of its own.
timer <- function(call) {
  eval(bquote(function() {
    t0 <- now_seconds()
    for (i in seq_len(.(inner))) .(call)
    (now_seconds() - t0) / .(inner)
  }), globalenv())
}

contenders <- c("wrapped", "closure", "bare")
results <- lapply(names(pairs), function(label) {
  pair <- pairs[[label]]
  want <- eval(pair$bare)
  stopifnot(identical(eval(pair$wrapped), want), identical(eval(pair$closure), want))
  timers <- lapply(pair[contenders], timer)
  for (f in timers) f()
  times <- matrix(NA_real_, rounds, length(contenders), dimnames = list(NULL, contenders))
  for (r in seq_len(rounds)) {
    # the order turns every round
    for (j in (seq_along(contenders) + r - 2L) %% length(contenders) + 1L) {
      times[r, j] <- timers[[j]]()
    }
  }
  data.frame(
    call = label,
    wrapped = stats::median(times[, "wrapped"]),
    closure = stats::median(times[, "closure"]),
    bare = stats::median(times[, "bare"]),
    ratio = stats::median(times[, "wrapped"] / times[, "bare"]),
    closure_ratio = stats::median(times[, "closure"] / times[, "bare"])
  )
})
results <- do.call(rbind, results)

table_md <- md_table(data.frame(
  call = paste0("`", results$call, "`"),
  wrapper = fmt_time(results$wrapped),
  `bare .Call` = fmt_time(results$bare),
  `closure, .Call only` = fmt_time(results$closure),
  `wrapper / bare` = fmt_ratio(results$ratio),
  `closure / bare` = fmt_ratio(results$closure_ratio),
  check.names = FALSE
))
worst <- results[which.max(results$ratio), ]
defaults <- results[!grepl("type =", results$call, fixed = TRUE), ]
worst_default <- defaults[which.max(defaults$ratio), ]
verdict <- function(ok) if (isTRUE(ok)) "holds" else "does NOT hold"
targets <- c(
  sprintf(
    "- Every exported function, default arguments, 12 elements, at most 1.5x its bare `.Call`: worst %.2fx (`%s`); %s.",
    worst_default$ratio, worst_default$call, verdict(worst_default$ratio <= 1.5)
  ),
  sprintf(
    "- With `type` given as well: worst %.2fx (`%s`); %s.",
    worst$ratio, worst$call, verdict(worst$ratio <= 1.5)
  ),
  if (any(missing_routines)) {
    sprintf("- Not measured (routine not in this build): %s.", paste0("`", names(missing_routines)[missing_routines], "`", collapse = ", "))
  }
)

cat("\n## Wrapper overhead\n\n", paste(table_md, collapse = "\n"), "\n\n", paste(targets, collapse = "\n"), "\n", sep = "")

if (!quick) {
  write_section(c(
    "## Wrapper overhead",
    "",
    "Written by `bench/wrappers.R` (run by `make bench`). Time per call on 12",
    "elements (12 objects, a 4 x 3 matrix, that matrix as a data frame), medians of the rounds, each round",
    sprintf("%s calls of the wrapper and of the bare `.Call` it makes, back to back", format(inner, big.mark = ",")),
    sprintf("(%d rounds, %s calls of each in all); `wrapper / bare` is the median", rounds, format(rounds * inner, big.mark = ",")),
    "of the rounds' ratios. *closure, .Call only* has the wrapper's formals and",
    "only the bare `.Call` as its body: R's own cost of calling a function with",
    "those arguments (matching them, making their promises and its frame), which",
    "no wrapper can undercut.",
    "",
    "### Targets",
    "",
    targets,
    "",
    table_md,
    ""
  ))
  message("added its section to bench/RESULTS.md")
}
