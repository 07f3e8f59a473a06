# What only a fresh session shows: the values looked up once, on a routine's
# first call, and the random-number state that every call saves on its way
# out (a fresh session has no .Random.seed until then).

test_that("the quote() that guards data is base R's, whatever a session defines first", {
  out <- run_fresh_r(c(
    "suppressPackageStartupMessages(library(velotarpin))",
    "quote <- function(x) stop(\"user's quote() ran\")",
    "cat(tryCatch(check_active(list(as.name('x'))), error = conditionMessage), '\\n')"
  ))
  expect_identical(trimws(out[[1]]), invalid_for_as_environment)
})

test_that("the random-number state is saved however a call ends", {
  calls <- list(
    list(name = "an allocation that fails",
         call = "decompress_logical(as.raw(rep(0x41, 2097152)), .Machine$integer.max, NULL)"),
    list(name = "an error in a method",
         call = "check_active(list(list(isActive = function() stop('no'))))"),
    list(name = "an error of the routine's own",
         call = "compress_logical(TRUE, 0)")
  )
  for (case in calls) {
    out <- run_fresh_r(c(
      "suppressPackageStartupMessages(library(velotarpin))",
      "seeded <- function() exists('.Random.seed', envir = globalenv(), inherits = FALSE)",
      "before <- seeded()",
      sprintf("failed <- inherits(try(%s, silent = TRUE), 'try-error')", case$call),
      "cat(before, failed, seeded())"
    ))
    expect_identical(out, "FALSE TRUE TRUE", info = case$name)
  }
})

test_that("a fresh session loads the velotarpin under test, from the library this run gives it", {
  lib <- fresh_r_library()
  ns <- asNamespace("velotarpin")
  path <- getNamespaceInfo(ns, "path")
  if (file.exists(file.path(path, "Meta", "package.rds"))) {
    # Installed: the library this session loaded it from.
    expect_identical(lib, normalizePath(dirname(path)))
  } else {
    # Under load_all(): a library of this run's own, not one already there.
    expect_false(lib %in% normalizePath(.libPaths()))
    expect_true(startsWith(lib, normalizePath(tempdir())))
  }
  functions <- sort(getNamespaceExports(ns))
  fingerprint <- function(f) paste(c(deparse(args(f)), deparse(body(f))), collapse = "\n")
  mine <- vapply(mget(functions, ns), fingerprint, "")
  saved <- tempfile(fileext = ".rds")
  on.exit(unlink(saved))
  out <- run_fresh_r(c(
    "suppressPackageStartupMessages(library(velotarpin))",
    "ns <- asNamespace('velotarpin')",
    "fingerprint <- function(f) paste(c(deparse(args(f)), deparse(body(f))), collapse = '\\n')",
    "functions <- sort(getNamespaceExports(ns))",
    "routines <- names(getDLLRegisteredRoutines('velotarpin')$.Call)",
    sprintf("saveRDS(list(functions = vapply(mget(functions, ns), fingerprint, ''), routines = routines), %s)", deparse(saved)),
    "cat(normalizePath(find.package('velotarpin')), normalizePath(getLoadedDLLs()[['velotarpin']][['path']]), sep = '\\n')"
  ))
  expect_identical(out[[1]], file.path(lib, "velotarpin"))
  expect_true(startsWith(out[[2]], file.path(lib, "velotarpin", "libs", "")))
  # The same R code and the same native routines as this session's.
  child <- readRDS(saved)
  expect_identical(child$functions, mine)
  expect_identical(child$routines, names(getDLLRegisteredRoutines(loaded_library())$.Call))
})
