# Reads every page of a built site and checks what it points at: each local
# link, image, script and stylesheet must be a file of the site (and a link's
# #anchor an id on its page), and every page must take Bootstrap's stylesheet
# from the site itself, so that it is styled with no network. What the pages
# load from elsewhere is listed, not failed: pkgdown's template fetches some
# scripts and icon fonts from the web, and the pages work without them.
# Usage: Rscript tools/site-links.R SITE_DIR TOOL
# Prints one line per finding and a summary; exits with the number of
# findings (at most 100).

args <- commandArgs(TRUE)
site <- normalizePath(args[[1]], mustWork = TRUE)
tool <- args[[2]]
pages <- sort(list.files(site, pattern = "\\.html$", recursive = TRUE))

# A relative path resolved by hand: normalizePath() leaves a path to a file
# that does not exist as it is, "..", and so a way out of the site, included.
resolve <- function(from_dir, path) {
  parts <- strsplit(file.path(from_dir, path), "/", fixed = TRUE)[[1]]
  out <- character()
  for (p in parts) {
    if (p == "" || p == ".") next
    if (p == "..") {
      if (!length(out)) return(NA_character_)
      out <- out[-length(out)]
    } else {
      out <- c(out, p)
    }
  }
  paste(out, collapse = "/")
}

docs <- list()
read_page <- function(page) {
  if (is.null(docs[[page]])) docs[[page]] <<- xml2::read_html(file.path(site, page))
  docs[[page]]
}
ids <- list()
ids_of <- function(page) {
  if (is.null(ids[[page]])) {
    doc <- read_page(page)
    ids[[page]] <<- c(
      xml2::xml_attr(xml2::xml_find_all(doc, "//*[@id]"), "id"),
      xml2::xml_attr(xml2::xml_find_all(doc, "//a[@name]"), "name")
    )
  }
  ids[[page]]
}

findings <- character()
outside <- character()
links_out <- character()
local_refs <- 0L

for (page in pages) {
  doc <- read_page(page)
  nodes <- xml2::xml_find_all(doc, "//a[@href] | //link[@href] | //img[@src] | //script[@src] | //source[@src] | //iframe[@src]")
  tags <- xml2::xml_name(nodes)
  urls <- ifelse(tags %in% c("a", "link"), xml2::xml_attr(nodes, "href"), xml2::xml_attr(nodes, "src"))
  rels <- xml2::xml_attr(nodes, "rel")
  here <- dirname(page)
  if (here == ".") here <- ""
  styled <- FALSE
  for (i in seq_along(nodes)) {
    url <- trimws(urls[[i]])
    what <- sprintf("%s: <%s> %s", page, tags[[i]], url)
    if (!nzchar(url) || grepl("^(mailto|javascript|data|tel):", url)) next
    if (grepl("^([A-Za-z][A-Za-z0-9+.-]*:|//)", url)) {
      if (tags[[i]] == "a") links_out <- c(links_out, url) else outside <- c(outside, url)
      next
    }
    local_refs <- local_refs + 1L
    frag <- if (grepl("#", url, fixed = TRUE)) sub("^[^#]*#", "", url) else ""
    path <- utils::URLdecode(sub("[?#].*$", "", url))
    target <- if (nzchar(path)) resolve(here, path) else page
    if (is.na(target)) {
      findings <- c(findings, paste(what, "(leaves the site)"))
      next
    }
    file <- file.path(site, target)
    if (dir.exists(file)) {
      target <- sub("^/", "", file.path(target, "index.html"))
      file <- file.path(site, target)
    }
    if (!file.exists(file)) {
      findings <- c(findings, paste(what, "(no such file in the site)"))
      next
    }
    if (nzchar(frag) && grepl("\\.html$", target) && !(utils::URLdecode(frag) %in% ids_of(target))) {
      findings <- c(findings, sprintf("%s (no id '%s' in %s)", what, frag, target))
    }
    if (tags[[i]] == "link" && identical(rels[[i]], "stylesheet") && grepl("bootstrap[^/]*\\.css$", path)) {
      styled <- TRUE
    }
  }
  if (!styled) findings <- c(findings, paste0(page, ": no Bootstrap stylesheet from the site itself"))
}

findings <- unique(findings)
for (f in findings) cat(tool, ": broken: ", f, "\n", sep = "")
counts <- table(outside)
for (u in names(counts)) cat(tool, ": loaded from outside the site (", counts[[u]], " pages): ", u, "\n", sep = "")
hosts <- unique(sub("^[A-Za-z][A-Za-z0-9+.-]*://([^/]*).*$", "\\1", links_out))
cat(sprintf(
  "%s: %d pages, %d local links and images, %d assets loaded from outside the site, %d links out to %d hosts (%s)\n",
  tool, length(pages), local_refs, length(counts), length(links_out), length(hosts), paste(sort(hosts), collapse = ", ")
))
quit(status = min(length(findings), 100L))
