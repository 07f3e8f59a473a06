\name{check_active}
\alias{check_active}
\title{Ask every object in a list whether it is active}
\description{
Calls the \code{isActive()} method of every element of \code{objs} and
returns the answers, in list order, as a logical vector.
}
\usage{
check_active(objs)
}
\arguments{
\item{objs}{A list. Any other value goes through \code{as.list()} first, so
  \code{NULL} is an empty list. Each element is an environment, or a value that
  \code{as.environment()} turns into one (a named list, for instance), whose own
  frame binds a function \code{isActive} that takes no arguments.}
}
\details{
Only the object's own frame is searched for \code{isActive}; a binding in an
enclosing environment does not count. The method is called with no arguments
from the global environment, and must return a single logical, integer,
double, complex or raw value: zero is \code{FALSE}, anything else (\code{NA}
and \code{NaN} included) is \code{TRUE}.

A symbol or a call among the elements (or given as \code{objs}) is treated as
data and never evaluated.

The first failure ends the call and no result is returned; the methods of the
elements before it have run, those after it have not. An R error, interrupt or
restart jump inside a method reaches the caller unchanged. A missing or
non-function \code{isActive}, or a value that is not a single number or
logical, is an error of class \code{"Rcpp::not_compatible"}.
}
\value{
A logical vector with one \code{TRUE} or \code{FALSE} per element, without
names.
}
\examples{
on <- new.env()
on$isActive <- function() TRUE
off <- list(isActive = function() 0)
check_active(list(on, off, on))
check_active(NULL)
try(check_active(list(new.env())))
}
