# compress_logical(): chunk codes, argument conversion, the errors it raises
# and what crosses the boundary.

# "TFN" strings as logical vectors: T is TRUE, F is FALSE, N is NA. Spaces
# are for the reader only.
lgl <- function(s) {
  unname(c(T = TRUE, F = FALSE, N = NA)[strsplit(gsub(" ", "", s), "")[[1]]])
}

compress_call <- function(x, k) {
  .Call(velotarpin:::`_velotarpin_compress_logical_cpp`, x, k)
}

zero_byte <- function(chunk) cpp_error("std::range_error", zero_byte_message(chunk))
bad_k <- function(what) cpp_error("std::invalid_argument", bad_k_message(what))

# The outcome of a call together with the warnings it raised, so that a table
# can say "no warning" as well as which one.
outcome_and_warnings <- function(expr) {
  warnings <- character()
  value <- withCallingHandlers(
    outcome(expr),
    warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    }
  )
  list(value = value, warnings = warnings)
}

x7 <- lgl("TFTTTFT")

test_that("worked examples give their codes byte for byte", {
  # Each row: vector, chunk size, and the exact bytes of the code (or the
  # error that replaces a code holding a zero byte).
  cases <- list(
    "TFTTTFT, k = 1" = list(x = x7, k = 1, want = charToRaw("BABBBAB")),
    "TFTTTFT, k = 2" = list(x = x7, k = 2, want = charToRaw("CDCB")),
    "TFTTTFT, k = 3" = list(x = x7, k = 3, want = charToRaw("FGB")),
    "TFTTTFT, k = 4" = list(x = x7, k = 4, want = charToRaw("LF")),
    "TFTTTFT, k = 5" = list(x = x7, k = 5, want = charToRaw("XB")),
    "TFTTTFT, k = 6" = list(x = x7, k = 6, want = charToRaw("oB")),
    "TFTTTFT, k = 7" = list(x = x7, k = 7, want = as.raw(0x9E)),
    "TFTTTFT, k = 8" = list(x = x7, k = 8, want = as.raw(0x9E)),
    "TFTTTFT, k = 9" = list(x = x7, k = 9, want = as.raw(0x9E)),
    "TFTT, largest k" = list(x = lgl("TFTT"), k = .Machine$integer.max, want = charToRaw("L")),
    "NA then TRUE" = list(x = lgl("NT"), k = 2, want = charToRaw("B")),
    "TRUE then NA" = list(x = lgl("TN"), k = 2, want = charToRaw("C")),
    "NA in a chunk of four" = list(x = lgl("TNTT"), k = 4, want = charToRaw("L")),
    "short chunk only" = list(x = lgl("TT"), k = 5, want = charToRaw("D")),
    "k = 5, value 26" = list(x = lgl("TTFTF"), k = 5, want = as.raw(0x5B)),
    "k = 5, all TRUE" = list(x = lgl("TTTTT"), k = 5, want = as.raw(0x60)),
    "k = 6, value 58" = list(x = lgl("TTTFTF"), k = 6, want = as.raw(0x7B)),
    "k = 6, value 62" = list(x = lgl("TTTTTF"), k = 6, want = as.raw(0x7F)),
    "six TRUE, k = 6" = list(x = rep(TRUE, 6), k = 6, want = as.raw(0x80)),
    "seven TRUE, k = 7" = list(x = rep(TRUE, 7), k = 7, want = as.raw(0xC0)),
    "eight TRUE, k = 8" = list(x = rep(TRUE, 8), k = 8, want = as.raw(0x40)),
    "k = 8, value 190" = list(x = lgl("TFTTTTTF"), k = 8, want = as.raw(0xFF)),
    "k = 8, value 192" = list(x = lgl("TTFFFFFF"), k = 8, want = as.raw(0x01)),
    "TRUE then eight FALSE, k = 9" = list(x = lgl("T FFFFFFFF"), k = 9, want = charToRaw("A")),
    "FALSE then eight TRUE, k = 9" = list(x = lgl("F TTTTTTTT"), k = 9, want = as.raw(0x40)),
    "forty TRUE, k = 33" = list(x = rep(TRUE, 40), k = 33, want = as.raw(c(0x40, 0xC0))),
    "FALSE and NA only" = list(x = lgl("FNNF NFFN N"), k = 4, want = charToRaw("AAA")),
    "value 191 is a zero byte" = list(x = lgl("TFTTTTTTT"), k = 8, want = zero_byte(1))
  )
  for (label in names(cases)) {
    case <- cases[[label]]
    got <- outcome_and_warnings(compress_logical(case$x, case$k))
    expected <- case$want
    if (is.raw(expected)) {
      expect_type(got$value, "character")
      expect_length(got$value, 1)
      expect_identical(charToRaw(got$value), expected, info = label)
    } else {
      expect_identical(got$value, expected, info = label)
    }
    expect_identical(got$warnings, character(), info = label)
  }
})

test_that("arguments are converted by fixed rules, the chunk size first", {
  cases <- list(
    # the chunk size: exactly one element, then a coercible type
    "k NULL" = list(x = x7, k = NULL, want = not_compatible(extent_message(0))),
    "k integer(0)" = list(x = x7, k = integer(0), want = not_compatible(extent_message(0))),
    "k 1:2" = list(x = x7, k = 1:2, want = not_compatible(extent_message(2))),
    "k c(TRUE, FALSE)" = list(x = x7, k = c(TRUE, FALSE), want = not_compatible(extent_message(2))),
    "k \"2\"" = list(x = x7, k = "2", want = not_compatible(type_message("character", "integer"))),
    "k list(2L)" = list(x = x7, k = list(2L), want = not_compatible(type_message("list", "integer"))),
    "k a function" = list(x = x7, k = function() 2L, want = not_compatible(type_message("closure", "integer"))),
    "k a symbol" = list(x = x7, k = quote(k), want = not_compatible(type_message("symbol", "integer"))),
    "k 2L" = list(x = x7, k = 2L, want = "CDCB"),
    "k 2.9 truncates" = list(x = x7, k = 2.9, want = "CDCB"),
    "k TRUE is 1" = list(x = x7, k = TRUE, want = "BABBBAB"),
    "k raw" = list(x = x7, k = as.raw(2), want = "CDCB"),
    "k complex" = list(x = x7, k = 2 + 0i, want = "CDCB"),
    "k complex with an imaginary part" = list(x = x7, k = 2 + 1i, want = "CDCB", warnings = "imaginary parts discarded in coercion"),
    "k with names" = list(x = x7, k = c(size = 3L), want = "FGB"),
    # the vector: logical as it is, four other types coerced, the rest refused
    "x NULL" = list(x = NULL, k = 1, want = not_compatible(type_message("NULL", "logical"))),
    "x list(TRUE)" = list(x = list(TRUE), k = 1, want = not_compatible(type_message("list", "logical"))),
    "x list()" = list(x = list(), k = 1, want = not_compatible(type_message("list", "logical"))),
    "x \"TRUE\" is not parsed" = list(x = "TRUE", k = 1, want = not_compatible(type_message("character", "logical"))),
    "x a function" = list(x = function() TRUE, k = 1, want = not_compatible(type_message("closure", "logical"))),
    "x an environment" = list(x = new.env(), k = 1, want = not_compatible(type_message("environment", "logical"))),
    "x a symbol" = list(x = quote(x), k = 1, want = not_compatible(type_message("symbol", "logical"))),
    "x double" = list(x = c(0, 2.5, NA), k = 1, want = "ABA"),
    "x double NaN, Inf, -0" = list(x = c(NaN, Inf, -0), k = 1, want = "ABA"),
    "x integer" = list(x = c(0L, 1L, NA, -3L), k = 1, want = "ABAB"),
    "x raw" = list(x = as.raw(c(0, 1, 255)), k = 1, want = "ABB"),
    "x complex" = list(x = c(0 + 0i, 1i, NA), k = 1, want = "ABA"),
    "x a logical matrix" = list(x = matrix(lgl("TFTT"), 2), k = 2, want = "CD"),
    # the chunk size is converted before the vector, and its error wins
    "x \"a\", k 1:2" = list(x = "a", k = 1:2, want = not_compatible(extent_message(2))),
    "x NULL, k \"2\"" = list(x = NULL, k = "2", want = not_compatible(type_message("character", "integer"))),
    "x list(TRUE), k NULL" = list(x = list(TRUE), k = NULL, want = not_compatible(extent_message(0))),
    "x logical(0), k NULL" = list(x = logical(0), k = NULL, want = not_compatible(extent_message(0))),
    # the range of k is checked only after both conversions
    "x \"a\", k 0" = list(x = "a", k = 0, want = not_compatible(type_message("character", "logical"))),
    "x NULL, k NA" = list(x = NULL, k = NA, want = not_compatible(type_message("NULL", "logical"))),
    "x list(), k -1" = list(x = list(), k = -1, want = not_compatible(type_message("list", "logical")))
  )
  for (label in names(cases)) {
    case <- cases[[label]]
    warnings <- if (is.null(case$warnings)) character() else case$warnings
    # The wrapper adds nothing: the routine's own outcome reaches the user.
    wrapped <- outcome_and_warnings(compress_logical(case$x, case$k))
    direct <- outcome_and_warnings(compress_call(case$x, case$k))
    expect_identical(wrapped$value, case$want, info = label)
    expect_identical(wrapped$warnings, warnings, info = label)
    expect_identical(direct, wrapped, info = label)
  }
})

test_that("codes match a plain-R model on seeded random vectors", {
  local_saved_seed()
  set.seed(20240601)

  lengths <- c(0:9, 15:17, 31:33, 63:65, sort(sample(66:3000, 25)))
  # Mixes from balanced to nearly all TRUE (where the zero byte, one FALSE or
  # NA among seven TRUE, turns up often) and nearly all FALSE.
  mixes <- list(c(1, 1, 0), c(1, 1, 1), c(20, 1, 1), c(50, 1, 0), c(1, 20, 5), c(0, 1, 1))
  mismatches <- mismatch_list()
  errors <- 0
  codes <- 0
  for (n in lengths) {
    mix <- mixes[[sample(length(mixes), 1)]]
    x <- sample(c(TRUE, FALSE, NA), n, replace = TRUE, prob = mix)
    ks <- c(1:40, 63, 64, 65, 1000, n - 1, n, n + 1, .Machine$integer.max)
    for (k in unique(ks[ks >= 1])) {
      got <- outcome(compress_logical(x, k))
      want <- outcome(compress_reference(x, k))
      mismatches$compare(got, want, sprintf("n = %d, k = %.0f", n, k),
        input = list(n = n, k = k), cells = chunk_cells(x, k)
      )
      if (is.list(want)) errors <- errors + 1 else codes <- codes + 1
    }
  }
  expect_no_mismatches(mismatches)
  # Both kinds of outcome were compared, not only one of them.
  expect_gt(errors, 0)
  expect_gt(codes, 0)
})

test_that("a chunk that encodes as a zero byte is an error naming the first one", {
  f8 <- "FFFFFFFF"
  zero <- "TFTTTTTT"
  cases <- list(
    "first chunk" = list(x = lgl(paste(zero, "T")), k = 8, chunk = 1),
    "NA in place of FALSE, third chunk" = list(x = lgl(paste("TTTTTTTT", f8, "TNTTTTTT")), k = 8, chunk = 3),
    "two such chunks, the first named" = list(x = lgl(paste(f8, zero, zero)), k = 8, chunk = 2),
    "k = 9, the leading element shifted out" = list(x = lgl(paste("T", zero, "FFFFFFFFF")), k = 9, chunk = 1),
    "short last chunk" = list(x = lgl(paste("FFFFFFFFFF", zero)), k = 10, chunk = 2),
    "k = 40, accumulator wrapped" = list(x = lgl(paste(strrep("T", 32), zero)), k = 40, chunk = 1),
    "largest k, one chunk" = list(x = lgl(zero), k = .Machine$integer.max, chunk = 1),
    "late chunk, number written out in full" = list(x = c(rep(FALSE, 8e5), lgl(zero)), k = 8, chunk = "100001")
  )
  for (label in names(cases)) {
    case <- cases[[label]]
    expect_identical(
      outcome(compress_logical(case$x, case$k)),
      zero_byte(case$chunk),
      info = label
    )
  }
  expect_error(compress_logical(lgl(zero), 8), class = "std::range_error")
})

test_that("a chunk size below 1 or NA is an error, except for an empty vector", {
  cases <- list(
    "0" = list(k = 0, shown = "0"),
    "FALSE" = list(k = FALSE, shown = "0"),
    "raw 0" = list(k = as.raw(0), shown = "0"),
    "-1L" = list(k = -1L, shown = "-1"),
    "-2.5 truncates to -2" = list(k = -2.5, shown = "-2"),
    "most negative integer" = list(k = -.Machine$integer.max, shown = "-2147483647"),
    "NA" = list(k = NA, shown = "NA"),
    "NA_integer_" = list(k = NA_integer_, shown = "NA"),
    "NA_real_" = list(k = NA_real_, shown = "NA"),
    "NaN" = list(k = NaN, shown = "NA"),
    "an imaginary part, discarded" = list(k = 0 + 1i, shown = "0", warnings = "imaginary parts discarded in coercion")
  )
  empties <- list(logical(0), integer(0), numeric(0), raw(0))
  for (label in names(cases)) {
    case <- cases[[label]]
    warnings <- if (is.null(case$warnings)) character() else case$warnings
    got <- outcome_and_warnings(compress_logical(x7, case$k))
    expect_identical(got$value, bad_k(case$shown), info = label)
    expect_identical(got$warnings, warnings, info = label)
    for (empty in empties) {
      got <- outcome_and_warnings(compress_logical(empty, case$k))
      expect_identical(got$value, "", info = paste(label, typeof(empty)))
      expect_identical(got$warnings, warnings, info = paste(label, typeof(empty)))
    }
  }
  expect_error(compress_logical(TRUE, 0L), class = "std::invalid_argument")
  # The smallest valid size is just inside.
  expect_identical(compress_logical(x7, 1L), "BABBBAB")
})

test_that("the code is a bare string of raw bytes in the native encoding", {
  # Includes an input carrying attributes, none of which may reach the code.
  tagged <- structure(x7, names = letters[1:7], class = "flags", note = "kept")
  cases <- list(
    "ASCII" = list(x = x7, k = 3, bytes = charToRaw("FGB")),
    "attributes on x" = list(x = tagged, k = 2, bytes = charToRaw("CDCB")),
    "0x80, k = 6" = list(x = rep(TRUE, 6), k = 6, bytes = as.raw(0x80)),
    "0xC0, k = 7" = list(x = rep(TRUE, 7), k = 7, bytes = as.raw(0xC0)),
    "high bytes, k = 7" = list(x = lgl("TFTTTFT TTFFTTF"), k = 7, bytes = as.raw(c(0x9E, 0xA7))),
    "0xFF, k = 8" = list(x = lgl("TFTTTTTF"), k = 8, bytes = as.raw(0xFF))
  )
  for (label in names(cases)) {
    case <- cases[[label]]
    got <- compress_logical(case$x, case$k)
    expect_null(attributes(got), info = label)
    expect_identical(Encoding(got), "unknown", info = label)
    expect_identical(charToRaw(got), case$bytes, info = label)
    # The same bytes as an unmarked native string made in R.
    expect_identical(got, rawToChar(case$bytes), info = label)
  }
})

test_that("the caller's vector is only read", {
  deep_copy <- function(x) unserialize(serialize(x, NULL))
  inputs <- list(
    logical = structure(lgl("TFTTTTTTT NTNNFT"), names = letters[1:15], note = "kept"),
    double = c(0, 2.5, NA, NaN, -1),
    integer = c(NA, 1L, 0L, 7L)
  )
  for (label in names(inputs)) {
    x <- inputs[[label]]
    before <- deep_copy(x)
    alias <- x
    # Successful calls and failing ones (a zero byte, a bad k).
    for (k in list(1L, 3, 8L, 0L, .Machine$integer.max)) {
      try(compress_logical(x, k), silent = TRUE)
    }
    expect_identical(x, before, info = label)
    expect_identical(alias, before, info = label)
  }
})

test_that("a logical vector is read where it lies, without a copy", {
  skip_if_not(capabilities("profmem"), "R built without memory profiling")
  x <- lgl("TFTTTFT TTFF")
  tracemem(x)
  on.exit(untracemem(x))
  expect_silent(compress_logical(x, 3L))
  # The probe does report a copy when one is made.
  alias <- x
  expect_output(alias[[1]] <- FALSE, "tracemem\\[")
})

test_that("codes of parts split at multiples of k concatenate to the code of the whole", {
  # What lets data read in pieces be compressed block by block: every part
  # but the last holds whole chunks, so no chunk straddles a cut.
  local_saved_seed()
  set.seed(20240719)
  mismatches <- mismatch_list()
  compared <- 0
  for (k in c(1:9, 16, 33, 64)) {
    for (round in 1:4) {
      chunks <- sample(1:40, 1)
      n <- chunks * k - sample(0:(k - 1), 1) # the last chunk may be short
      # Mostly FALSE and NA, so that chunks of 8 or more rarely hold the
      # zero byte and most rounds compare codes, not errors.
      x <- sample(c(TRUE, FALSE, NA), n, replace = TRUE, prob = c(1, 3, 1))
      cuts <- sort(sample(seq_len(chunks - 1), min(chunks - 1, sample(0:4, 1)))) * k
      bounds <- c(0, cuts, n)
      parts <- lapply(seq_len(length(bounds) - 1), function(i) {
        x[seq_len(bounds[[i + 1]] - bounds[[i]]) + bounds[[i]]]
      })
      label <- sprintf("k = %d, n = %d, cuts at %s", k, n, paste(cuts, collapse = " "))
      whole <- outcome(compress_logical(x, k))
      pieces <- lapply(parts, function(p) outcome(compress_logical(p, k)))
      if (is.character(whole)) {
        compared <- compared + 1
        mismatches$check(identical(paste(unlist(pieces), collapse = ""), whole), label)
      } else {
        # A zero byte in the whole is a zero byte in the part that holds it.
        zero <- cpp_classes("std::range_error")
        in_a_part <- vapply(pieces, function(p) is.list(p) && identical(p$class, zero), NA)
        mismatches$check(
          identical(whole$class, zero) && any(in_a_part),
          paste(label, "(the whole failed, but not so a part)")
        )
      }
    }
  }
  expect_no_mismatches(mismatches)
  expect_gt(compared, 40)
  # A cut off a multiple of k moves every later chunk boundary.
  expect_identical(compress_logical(lgl("TFT"), 2L), "CB")
  expect_false(identical(paste0(compress_logical(lgl("T"), 2L), compress_logical(lgl("FT"), 2L)), "CB"))
})
