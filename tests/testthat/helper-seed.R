# Lets a test seed the random-number generator and puts the caller's stream
# (or its absence) back when the calling frame exits.
local_saved_seed <- function(envir = parent.frame()) {
  if (exists(".Random.seed", envir = globalenv(), inherits = FALSE)) {
    saved <- get(".Random.seed", envir = globalenv())
    restore <- function() assign(".Random.seed", saved, envir = globalenv())
  } else {
    restore <- function() {
      if (exists(".Random.seed", envir = globalenv(), inherits = FALSE)) {
        rm(".Random.seed", envir = globalenv())
      }
    }
  }
  do.call(on.exit, list(as.call(list(restore)), add = TRUE), envir = envir)
}
