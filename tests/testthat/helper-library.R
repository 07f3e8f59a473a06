# The native library of the velotarpin under test, as getLoadedDLLs() lists
# it. By name alone that library is ambiguous under load_all(): pkgload
# loads a copy of src/velotarpin.so from a temporary directory each time,
# and a load_all() that replaces an earlier one (devtools::test() after a
# contributor's own load_all()) leaves the earlier copy loaded under the same
# name, its file deleted. The one under test is the one the namespace holds.
loaded_library <- function() {
  path <- getNamespaceInfo(asNamespace("velotarpin"), "DLLs")[["velotarpin"]][["path"]]
  loaded <- Filter(function(dll) identical(dll[["path"]], path), getLoadedDLLs())
  if (length(loaded) != 1L) {
    stop("the namespace's library ", path, " is loaded ", length(loaded), " times", call. = FALSE)
  }
  loaded[[1L]]
}
