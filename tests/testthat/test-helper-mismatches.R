# The expectation the case loops share must fail, and say where.

test_that("expect_no_mismatches() names every check that did not hold, and fails on none checked", {
  mismatches <- mismatch_list()
  for (k in 1:4) mismatches$check(k %% 2 == 1, sprintf("k = %d", k))
  expect_identical(mismatches$labels(), c("k = 2", "k = 4"))
  expect_failure(expect_no_mismatches(mismatches), "2 of 4 checks did not hold:\nk = 2\nk = 4")
  expect_failure(expect_no_mismatches(mismatch_list()), "nothing was checked")
  holding <- mismatch_list()
  holding$check(TRUE, "k = 1")
  expect_success(expect_no_mismatches(holding))
  expect_error(holding$check(NA, "k = 2"))
})
