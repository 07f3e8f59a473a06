# The native library's boundary: what it registers, how R reaches it, and
# what its errors look like.

# The routine table of the tests' helpers (helper-routines.R) names them.
routines <- paste0("_velotarpin_", native_routines()$routine)

test_that("the library registers the routines of the tests' table, in its order, and nothing else", {
  expect_identical(routine_table_gaps(), character())
  registered <- getDLLRegisteredRoutines("velotarpin")
  expect_identical(names(registered$.Call), routines)
  expect_identical(
    unname(vapply(registered$.Call, `[[`, integer(1), "numParameters")),
    vapply(native_routines()$routine, function(r) length(routine_args(r)), integer(1), USE.NAMES = FALSE)
  )
  expect_length(registered$.C, 0)
  expect_length(registered$.Fortran, 0)
  expect_length(registered$.External, 0)
  # Reached by name through the table as well.
  info <- getNativeSymbolInfo(routines[[1]], "velotarpin")
  expect_s3_class(info, "CallRoutine")
  expect_identical(info$numParameters, 2L)
  expect_identical(
    .Call(routines[[1]], c(TRUE, FALSE, TRUE), 1L, PACKAGE = "velotarpin"),
    "BAB"
  )
})

test_that("a routine or an export that the routine table lacks or names wrongly is named, with what to add", {
  registered <- native_routines()$routine
  exported <- unique(routine_table$export)
  expect_identical(routine_table_gaps(registered, exported), character())
  gaps <- routine_table_gaps(
    c(registered[-1], "new_routine"),
    c(setdiff(exported, "row_patterns"), "new_export")
  )
  expect_identical(gaps, c(
    paste("routine new_routine is registered but has no row:", routine_row_hint("new_routine")),
    "routine compress_logical_cpp has a row but is not registered: remove the row or register it",
    paste("export new_export has no row:", export_row_hint("new_export")),
    "export row_patterns has a row but is not exported"
  ))
  expect_match(gaps[[1]], "add the row `new_routine  <args>", fixed = TRUE)
  expect_match(gaps[[3]], "add the row `-  -  new_export  -  -  -`", fixed = TRUE)
  expect_error(
    stop_on_routine_gaps("a tool", missing = "check_active", fix = "add it", registered, exported),
    "a tool:\n  nothing here for check_active: add it"
  )
})

test_that("R finds the routines only through the table", {
  dll <- getLoadedDLLs()[["velotarpin"]]
  expect_false(unclass(dll)$dynamicLookup)
  for (name in routines) {
    expect_true(is.loaded(name, PACKAGE = "velotarpin"), info = name)
  }
  # Exported from the library, but not registered, so not found.
  for (name in c("R_init_velotarpin", "compress_logical_cpp")) {
    expect_false(is.loaded(name, PACKAGE = "velotarpin"), info = name)
    expect_error(
      getNativeSymbolInfo(name, "velotarpin"),
      sprintf("no such symbol %s in package velotarpin", name),
      fixed = TRUE
    )
  }
})

test_that("the library exports its init and entry routines under plain names", {
  # A copy under another name gets no R_init_<name> call, so R falls back to
  # searching its exported symbols.
  copy <- file.path(tempfile("vtcopy"), paste0("vtcopy", .Platform$dynlib.ext))
  dir.create(dirname(copy))
  expect_true(file.copy(getLoadedDLLs()[["velotarpin"]][["path"]], copy))
  dll <- dyn.load(copy)
  on.exit({
    dyn.unload(copy)
    unlink(dirname(copy), recursive = TRUE)
  })
  expect_true(unclass(dll)$dynamicLookup)
  for (name in c("R_init_velotarpin", routines)) {
    expect_true(is.loaded(name, PACKAGE = "vtcopy"), info = name)
  }
  # No unload hook.
  expect_false(is.loaded("R_unload_velotarpin", PACKAGE = "vtcopy"))
  entry <- getNativeSymbolInfo(routines[[1]], "vtcopy")
  expect_identical(.Call(entry, c(TRUE, TRUE), 1L), "BB")
})

test_that("a .Call with the wrong number of arguments is refused by R", {
  compress <- velotarpin:::`_velotarpin_compress_logical_cpp`
  active <- velotarpin:::`_velotarpin_check_active`
  cases <- list(
    "compress, 1 argument" = list(call = quote(.Call(compress, TRUE)), given = 1, expected = 2, routine = routines[[1]]),
    "compress, 3 arguments" = list(call = quote(.Call(compress, TRUE, 1L, 2L)), given = 3, expected = 2, routine = routines[[1]]),
    "check_active, none" = list(call = quote(.Call(active)), given = 0, expected = 1, routine = routines[[2]]),
    "check_active, 2 arguments" = list(call = quote(.Call(active, list(), list())), given = 2, expected = 1, routine = routines[[2]])
  )
  for (label in names(cases)) {
    case <- cases[[label]]
    err <- tryCatch(eval(case$call), error = identity)
    expect_identical(class(err), c("simpleError", "error", "condition"), info = label)
    expect_identical(
      conditionMessage(err),
      sprintf(
        "Incorrect number of arguments (%d), expecting %d for '%s'",
        case$given, case$expected, case$routine
      ),
      info = label
    )
  }
})

test_that("errors are raised with base R's stop, whatever the global one is", {
  hijacked <- FALSE
  assign(
    "stop",
    function(...) {
      hijacked <<- TRUE
      "not an error"
    },
    envir = globalenv()
  )
  on.exit(rm("stop", envir = globalenv()))
  cases <- list(
    "conversion" = list(x = NULL, k = 1, class = "Rcpp::not_compatible"),
    "chunk size" = list(x = TRUE, k = 0, class = "std::invalid_argument"),
    "zero byte" = list(x = c(TRUE, FALSE, rep(TRUE, 6)), k = 8, class = "std::range_error")
  )
  for (label in names(cases)) {
    case <- cases[[label]]
    expect_error(compress_logical(case$x, case$k), class = case$class, info = label)
  }
  expect_false(hijacked)
})

test_that("errors are conditions with message, call and cppstack and four classes", {
  cases <- list(
    "conversion of k" = list(x = TRUE, k = "1", class = "Rcpp::not_compatible"),
    "conversion of x" = list(x = list(), k = 1, class = "Rcpp::not_compatible"),
    "chunk size" = list(x = TRUE, k = NA, class = "std::invalid_argument"),
    "zero byte" = list(x = c(TRUE, FALSE, rep(TRUE, 6)), k = 8, class = "std::range_error")
  )
  for (label in names(cases)) {
    case <- cases[[label]]
    err <- tryCatch(compress_logical(case$x, case$k), error = identity)
    expect_identical(names(unclass(err)), c("message", "call", "cppstack"), info = label)
    expect_null(err$cppstack)
    expect_identical(
      class(err),
      cpp_classes(case$class),
      info = label
    )
  }
})

test_that("an R error while the chunk size is coerced reaches the caller unchanged", {
  old <- options(warn = 2)
  on.exit(options(old))
  cases <- list(
    "complex 1+1i, its imaginary part discarded" = list(k = 1 + 1i, warning = "imaginary parts discarded in coercion"),
    "complex with an imaginary part" = list(k = 2 + 1i, warning = "imaginary parts discarded in coercion")
  )
  for (label in names(cases)) {
    case <- cases[[label]]
    err <- tryCatch(compress_logical(TRUE, case$k), error = identity)
    expect_identical(class(err), c("simpleError", "error", "condition"), info = label)
    expect_identical(
      conditionMessage(err),
      paste("(converted from warning)", case$warning),
      info = label
    )
  }
  options(old)
  # Nothing is left behind: the next calls work as usual.
  expect_identical(compress_logical(c(TRUE, FALSE, TRUE), 2L), "CB")
  expect_error(compress_logical(TRUE, 0L), class = "std::invalid_argument")
})

test_that("calls run inside the random-number scope without drawing from it", {
  # A fresh session has no .Random.seed; entering and leaving the scope
  # (GetRNGstate / PutRNGstate) leaves one behind. A refused .Call never
  # reaches the routine, so it leaves none. `seeded`: whether a seed is
  # there before the call and after it.
  calls <- list(
    "compress" = list(call = "compress_logical(c(TRUE, FALSE), 1L)", seeded = "FALSE TRUE"),
    "compress, failing" = list(call = "try(compress_logical(TRUE, 0L), silent = TRUE)", seeded = "FALSE TRUE"),
    "check_active" = list(
      call = "e <- new.env(); e$isActive <- function() TRUE; check_active(list(e))",
      seeded = "FALSE TRUE"
    ),
    "refused .Call" = list(
      call = "try(.Call(velotarpin:::`_velotarpin_compress_logical_cpp`, TRUE), silent = TRUE)",
      seeded = "FALSE FALSE"
    ),
    # An R error while k is coerced still leaves by the routine's own exit.
    "coercion warning as error" = list(
      call = "options(warn = 2); try(compress_logical(TRUE, 1 + 1i), silent = TRUE)",
      seeded = "FALSE TRUE"
    )
  )
  for (label in names(calls)) {
    out <- run_fresh_r(c(
      "suppressPackageStartupMessages(library(velotarpin))",
      "seeded <- function() exists('.Random.seed', envir = globalenv(), inherits = FALSE)",
      "before <- seeded()",
      paste0("invisible({", calls[[label]]$call, "})"),
      "cat(before, seeded(), '\\n')"
    ))
    expect_identical(trimws(out), calls[[label]]$seeded, info = label)
  }

  # In this session: the stream goes on as if no call had been made.
  local_saved_seed()
  set.seed(42)
  plain <- runif(2)
  set.seed(42)
  first <- runif(1)
  compress_logical(c(TRUE, FALSE, TRUE), 2L)
  try(compress_logical(TRUE, 0L), silent = TRUE)
  expect_identical(c(first, runif(1)), plain)
})
