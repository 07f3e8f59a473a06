# Every routine the library registers and every function the package
# exports, one row each, with what each tool that walks them needs:
#
#   routine   the .Call routine, without its "_velotarpin_" prefix, in the
#             order of the library's routine table ("-": an export written
#             in R alone, over the other routines)
#   args      its arguments, comma-separated (their number is what R checks)
#   export    the exported function that reaches it
#   fuzz      the function tools/fuzz/r_driver.R calls it through
#   soak      the group of tools/soak.R that cycles through its cases
#   valgrind  the test files that take it down its native paths under
#             tools/valgrind.sh, comma-separated, besides the files every
#             routine goes through there
#
# test-registration.R compares the routines with the library's table, and
# the torture table (helper-torture-cases.R), the R-level fuzz driver, the
# soak and valgrind's choice of files each fail on a routine or export
# without a row here, or on a row they have nothing for; the failure says
# what to add. Base R only: tools/ load this file too.
routine_table <- utils::read.table(header = TRUE, colClasses = "character", text = "
routine               args      export              fuzz               soak      valgrind
compress_logical_cpp  x,k       compress_logical    compress           compress  compress-odd-true
check_active          objs      check_active        query              query     check-active-lookup,check-active-answers
compress_logical_raw  x,k       compress_logical    compress_raw       codes     compress-odd-true
decompress_logical    code,k,n  decompress_logical  decompress         codes     decompress-logical
compress_rows         x,k       compress_rows       compress_rows      codes     compress-rows
compress_rows_raw     x,k       compress_rows       compress_rows_raw  codes     compress-rows
decompress_rows       code,k,p  decompress_rows     decompress_rows    codes     decompress-rows
row_patterns          x,k       row_patterns        row_patterns       codes     gctorture
row_patterns_raw      x,k       row_patterns        row_patterns_raw   codes     gctorture
-                     -         combine_patterns    -                  -         -
-                     -         plot_patterns       -                  -         -
")

# The rows of the routines, without the exports written in R alone.
native_routines <- function() routine_table[routine_table$routine != "-", ]

# A routine's arguments, as names.
routine_args <- function(routine) {
  strsplit(native_routines()$args[native_routines()$routine == routine], ",", fixed = TRUE)[[1L]]
}

# A function that calls the routine by .Call, with its arguments' names.
routine_caller <- function(routine) {
  args <- routine_args(routine)
  body <- as.call(c(
    list(as.name(".Call"), call(":::", as.name("velotarpin"), as.name(paste0("_velotarpin_", routine)))),
    lapply(args, as.name)
  ))
  formals <- stats::setNames(rep(list(quote(expr = )), length(args)), args)
  eval(call("function", as.pairlist(formals), body), globalenv())
}

# What a routine or an export without a row needs here.
routine_row_hint <- function(routine) {
  sprintf(
    "add the row `%s  <args>  <export>  <fuzz>  <soak>  <valgrind>` to routine_table in tests/testthat/helper-routines.R",
    routine
  )
}
export_row_hint <- function(export) {
  sprintf(
    paste(
      "name it in the column export of its routine's row in routine_table (tests/testthat/helper-routines.R)",
      "or, written in R alone, add the row `-  -  %s  -  -  -`"
    ),
    export
  )
}

# What the library registers and the package exports that has no row here,
# and the rows that name what is not there, as messages (none: all agree).
# By default both come from the loaded package; tools that run before it is
# built give them from the sources.
routine_table_gaps <- function(registered = NULL, exported = NULL) {
  if (is.null(registered) || is.null(exported)) loadNamespace("velotarpin")
  if (is.null(registered)) {
    registered <- sub("^_velotarpin_", "", names(getDLLRegisteredRoutines("velotarpin")$.Call))
  }
  if (is.null(exported)) exported <- getNamespaceExports("velotarpin")
  rows <- native_routines()$routine
  c(
    sprintf("routine %s is registered but has no row: %s", setdiff(registered, rows), vapply(
      setdiff(registered, rows), routine_row_hint, ""
    )),
    sprintf("routine %s has a row but is not registered: remove the row or register it", setdiff(rows, registered)),
    sprintf("export %s has no row: %s", setdiff(exported, routine_table$export), vapply(
      setdiff(exported, routine_table$export), export_row_hint, ""
    )),
    sprintf("export %s has a row but is not exported", setdiff(routine_table$export, exported))
  )
}

# What the sources register (src/init.cpp's routine table) and export
# (NAMESPACE), for a tool that runs before the package is built.
routines_in_sources <- function() {
  init <- grep('^ *[{]"_velotarpin_', readLines("src/init.cpp"), value = TRUE)
  namespace <- grep("^export[(]", readLines("NAMESPACE"), value = TRUE)
  list(
    registered = sub('^ *[{]"_velotarpin_([^"]+)".*', "\\1", init),
    exported = sub("^export[(](.*)[)]$", "\\1", namespace)
  )
}

# Stops, naming every gap, for a tool (`who`) that walks the routines;
# `missing` are the table's rows that `who` has nothing for, and `fix` says
# what that takes.
stop_on_routine_gaps <- function(who, missing = character(), fix = "", ...) {
  gaps <- c(
    routine_table_gaps(...),
    if (length(missing)) sprintf("nothing here for %s: %s", missing, fix)
  )
  if (length(gaps)) stop(paste0(who, ":\n  ", paste(gaps, collapse = "\n  ")), call. = FALSE)
  invisible(TRUE)
}
