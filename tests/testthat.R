library(testthat)
library(velotarpin)

test_check("velotarpin")
