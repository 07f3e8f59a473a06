#ifndef VELOTARPIN_ROW_CELLS_H
#define VELOTARPIN_ROW_CELLS_H

#include <Rcpp.h>

#include "row_codes.h"
#include "types.h"

// The cells of a matrix's rows handed to the row kernels, by the type of the
// cells: every operation that codes rows reads them through here.

namespace row_cells {

// The codes of rows [first, first + rows) of x, by the type of its cells.
template <typename Byte, typename Layout>
inline void encode_rows(const CellMatrix &x, int k, R_xlen_t first,
                        R_xlen_t rows, Byte *out, Layout layout) {
  if (x.type == REALSXP) {
    row_codes::encode(REAL_RO(x.cells), x.rows, x.cols, k, first, rows, out,
                      layout);
  } else {
    // A logical matrix's cells and an integer one's are both 32-bit, with
    // the same NA.
    const int *cells =
        x.type == LGLSXP ? LOGICAL_RO(x.cells) : INTEGER_RO(x.cells);
    row_codes::encode(cells, x.rows, x.cols, k, first, rows, out, layout);
  }
}

} // namespace row_cells

#endif
