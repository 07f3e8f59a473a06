# The torture table (helper-torture-cases.R): every case plainly against its
# outcome in every run of the suite, and with VELOTARPIN_TEST_GCTORTURE=true
# under gctorture() as well, tortured first. tools/gctorture.sh runs this file
# alone in that way, so that the very first call of each routine, which
# fills its function-local statics, is a tortured one.

gctorture_wanted <- function() identical(Sys.getenv("VELOTARPIN_TEST_GCTORTURE"), "true")

shown <- function(x) paste(deparse(x), collapse = " ")

test_that("every case of the torture table has its outcome, and the same one under gctorture", {
  torture <- gctorture_wanted()
  cases <- torture_cases()
  for (label in names(cases)) {
    case <- cases[[label]]
    if (torture) {
      # Every tortured run must give the wanted outcome; the last one must
      # equal the plain run's, the call an error carries included.
      for (i in seq_len(if (is.null(case$times)) 1L else case$times)) {
        tortured <- run_torture_case(case, torture = TRUE)
        if (!torture_outcome_matches(tortured, case$want)) break
      }
    }
    plain <- run_torture_case(case, torture = FALSE)
    expect(
      torture_outcome_matches(plain, case$want),
      sprintf("%s:\n  wanted: %s\n  got:    %s", label, shown(case$want), shown(plain))
    )
    if (torture) {
      expect(
        identical(tortured, plain),
        sprintf("%s, under gctorture:\n  wanted: %s\n  got:    %s", label, shown(plain), shown(tortured))
      )
    }
  }
})
