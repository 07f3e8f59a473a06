# Runs R code (a character vector of lines) in a fresh R process and returns
# its output lines (with stderr = TRUE, its messages and warnings among them).
# The process must exit cleanly: a crash or an error at top level fails the
# calling test. For what a single session keeps (a lookup made once, the
# random-number state, memory): here each case starts from nothing.
#
# The child's `library(velotarpin)` loads the package under test, from
# fresh_r_library(), which comes first in its library path: an older copy
# installed anywhere else is never the one it sees. With `virtual_memory`
# (KiB), the child runs under `ulimit -v` of that size, so that even an
# allocation the system would promise fails.
run_fresh_r <- function(code, stderr = FALSE, virtual_memory = NULL) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(code, script)
  libs <- unique(c(fresh_r_library(), .libPaths()))
  command <- file.path(R.home("bin"), "Rscript")
  args <- c("--vanilla", shQuote(script))
  if (!is.null(virtual_memory)) {
    args <- c("-c", shQuote(sprintf('ulimit -v %d && exec "$0" "$@"', virtual_memory)), shQuote(command), args)
    command <- "sh"
  }
  out <- system2(
    command,
    args,
    stdout = TRUE,
    stderr = stderr,
    env = paste0("R_LIBS=", shQuote(paste(libs, collapse = .Platform$path.sep)))
  )
  testthat::expect_null(attr(out, "status"))
  out
}

# The library that holds the velotarpin under test. Installed (tools/test.sh's
# private library, R CMD check's), it is the library this session loaded it
# from. Under load_all() (devtools::test(), testthat::test_local()) the
# package is a source tree that no child can load, so the source is installed
# once per run into a temporary library: a copy of the tree's package parts
# (those tools/lib.sh's use_build copies), objects included with their times,
# so that R CMD INSTALL links what load_all() compiled instead of building
# it again. A failed install is an error, never a skip.
fresh_r_library <- function() {
  if (!is.null(fresh_r_state$library)) {
    return(fresh_r_state$library)
  }
  path <- getNamespaceInfo(asNamespace("velotarpin"), "path")
  if (file.exists(file.path(path, "Meta", "package.rds"))) {
    lib <- dirname(path)
  } else {
    lib <- install_source_for_children(path)
  }
  fresh_r_state$library <- normalizePath(lib)
}

fresh_r_state <- new.env(parent = emptyenv())

install_source_for_children <- function(path) {
  work <- tempfile("velotarpin-children-")
  src <- file.path(work, "velotarpin")
  lib <- file.path(work, "library")
  dir.create(src, recursive = TRUE)
  dir.create(lib)
  parts <- c("DESCRIPTION", "NAMESPACE", "LICENSE", "NEWS.md", "R", "src", "man", "inst")
  parts <- file.path(path, parts[file.exists(file.path(path, parts))])
  stopifnot(all(file.copy(parts, src, recursive = TRUE, copy.date = TRUE)))
  log <- file.path(work, "install.log")
  status <- system2(
    file.path(R.home("bin"), "R"),
    c("CMD", "INSTALL", "--no-test-load", paste0("--library=", shQuote(lib)), shQuote(src)),
    stdout = log,
    stderr = log,
    env = paste0("R_LIBS=", shQuote(paste(.libPaths(), collapse = .Platform$path.sep)))
  )
  if (!identical(status, 0L)) {
    stop("R CMD INSTALL of ", path, " for the child sessions failed:\n",
      paste(readLines(log), collapse = "\n"),
      call. = FALSE
    )
  }
  lib
}

# AddressSanitizer keeps freed memory in quarantine, so a child's resident
# size says nothing under it, and it reserves more address space than any
# `ulimit -v` a test would set; R's own count of its memory still holds.
under_asan <- grepl("asan", Sys.getenv("LD_PRELOAD"))

# Lines that define, in a child, its resident size (rss()) and R's memory in
# use after a full collection (in_use()), both in bytes: what a test compares
# before and after calls to see that they freed what they held.
memory_probe_lines <- c(
  "rss <- function() {",
  "  line <- grep('^VmRSS:', readLines('/proc/self/status'), value = TRUE)",
  "  as.numeric(gsub('[^0-9]', '', line)) * 1024",
  "}",
  "in_use <- function() sum(gc(full = TRUE)[, 2]) * 2^20"
)
