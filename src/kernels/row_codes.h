#ifndef VELOTARPIN_ROW_CODES_H
#define VELOTARPIN_ROW_CODES_H

// Row codes of a matrix, as plain C++ on pointers and counts (no R types),
// beside the vector kernels in chunk_codes.h and driven alone by the fuzzers
// in the same way.
//
// The matrix x is n rows by p columns in column-major order (cell (i, j) at
// x[i + j * n]); counts are 64-bit, so n * p may exceed 2^31. Row i's code is
// exactly the vector code of x[i, ] in chunks of k >= 1 (chunk_codes.h):
// count(p, k) bytes, a chunk's first element its most significant bit, only
// its last eight elements reaching its byte. A cell is TRUE when it is
// neither 0 nor NA: for int32 cells (a logical or integer matrix) NA is
// INT32_MIN, for double cells any NaN; NA codes as FALSE.
//
// Rows are strided in column-major order, so both directions work on blocks
// of rows that stay in the cache: for each column a chunk reads, the block's
// cells are one contiguous run, folded into per-row accumulators (encoding)
// or written from the block's bytes (decoding). The matrix is read, or
// written, once; nothing is allocated but fixed-size buffers on the stack.
//
// Codes are addressed through a layout: RowMajor (row i's codes contiguous,
// code[i * chunks + c], as the bytes of one string per row) or ColumnMajor
// (code[i + c * rows], as an R raw matrix with one row per matrix row).
// Decoding also reads codes through RowPointers (one byte pointer per row,
// from a function of the row number), so strings need no copy.
//
// encode() writes the codes of rows [first, first + rows) of x, so a caller
// can work through the matrix a slice of rows at a time; encode_bits() writes
// the same rows of at most 31 cells as one number each, their cells' bits,
// which for chunks of at most eight cells is the code read as a number and
// what a count of the rows needs (pattern_counts.h); first_zero() finds
// the first zero byte of row-major or column-major codes in row order. decode()
// requires that first_out_of_range() found no byte a chunk cannot have (chunks
// of fewer than eight elements take only values below 2^length); cells that no
// code holds (all but the last eight of a chunk of more than eight) come out
// as NA_LOGICAL. No function reads or writes outside the ranges given.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "chunk_codes.h"

namespace row_codes {

using std::int32_t;
using std::int64_t;
using std::uint32_t;

// Rows per block: the block's accumulators (16 KB, 32 KB for double cells)
// and one column's run of cells stay in the cache, and a run (16 KB of
// int32) is long enough that the many column streams of a block read and
// write near the speed of one. A fixed length lets R's -O2 vectorise the
// loops over a block's rows. The buffers on the stack come to at most
// 48 KB (decoding from row pointers).
constexpr int64_t block_rows = 4096;

// The memory beside its result that an operation over a matrix's rows works
// in, a slice of rows (or of codes, or of cells) at a time: about a
// megabyte, so that a call needs little more than its result however large
// the matrix.
constexpr int64_t slice_bytes = int64_t{1} << 20;

// A cell's bit: TRUE unless 0 or NA.
inline uint32_t bit_of(int32_t v) {
  return static_cast<uint32_t>((static_cast<uint32_t>(v) & 0x7FFFFFFFu) != 0);
}
inline std::uint64_t bit_of(double v) {
  // NaN compares unequal to itself, so `v == v` is false for every NA.
  return static_cast<std::uint64_t>(v == v && v != 0.0);
}

// A row's accumulator: as wide as its cells, so that the loop over a
// block's cells needs no narrowing and vectorises for double cells too.
template <typename Cell> struct Accumulator { using type = uint32_t; };
template <> struct Accumulator<double> { using type = std::uint64_t; };

// Where row i's code for chunk c lives, i counted from the first row given.
struct RowMajor {
  int64_t chunks; // codes per row
  int64_t at(int64_t i, int64_t c) const { return i * chunks + c; }
};
struct ColumnMajor {
  int64_t rows; // the code matrix's number of rows (its leading dimension)
  int64_t at(int64_t i, int64_t c) const { return i + c * rows; }
};

// ---- encoding ---------------------------------------------------------------

// Folds cells[0, len) into acc[0, len): one column's run of a block.
template <typename Cell, typename Acc>
inline void fold(const Cell *__restrict cells, int64_t len,
                 Acc *__restrict acc) {
  if (len == block_rows) {
    for (int64_t i = 0; i < block_rows; ++i) {
      acc[i] = (acc[i] << 1) | bit_of(cells[i]);
    }
  } else {
    for (int64_t i = 0; i < len; ++i) {
      acc[i] = (acc[i] << 1) | bit_of(cells[i]);
    }
  }
}

// Writes the codes of chunk c of the rows [b, b + len) (layout rows) from
// their accumulators.
template <typename Acc, typename Byte, typename Layout>
inline void store(const Acc *__restrict acc, int64_t b, int64_t len, int64_t c,
                  Layout layout, Byte *__restrict out) {
  for (int64_t i = 0; i < len; ++i) {
    out[layout.at(b + i, c)] = static_cast<Byte>(chunk_codes::offset + acc[i]);
  }
}
// Column-major: one contiguous run per chunk.
template <typename Acc, typename Byte>
inline void store(const Acc *__restrict acc, int64_t b, int64_t len, int64_t c,
                  ColumnMajor layout, Byte *__restrict out) {
  Byte *__restrict run = out + layout.at(b, c);
  if (len == block_rows) {
    for (int64_t i = 0; i < block_rows; ++i) {
      run[i] = static_cast<Byte>(chunk_codes::offset + acc[i]);
    }
  } else {
    for (int64_t i = 0; i < len; ++i) {
      run[i] = static_cast<Byte>(chunk_codes::offset + acc[i]);
    }
  }
}

// Writes the codes of rows [first, first + rows) of the n x p matrix x, in
// chunks of k >= 1, to out through `layout` (row first + i at layout row i).
// Requires first + rows <= n.
template <typename Cell, typename Byte, typename Layout>
inline void encode(const Cell *x, int64_t n, int64_t p, int64_t k,
                   int64_t first, int64_t rows, Byte *out, Layout layout) {
  const int64_t chunks = chunk_codes::count(p, k);
  // No columns, no codes: x may then hold no cells at all (a null pointer),
  // which no offset may be added to.
  if (chunks == 0) {
    return;
  }
  typename Accumulator<Cell>::type acc[block_rows];
  for (int64_t b = 0; b < rows; b += block_rows) {
    const int64_t len = std::min(block_rows, rows - b);
    const Cell *block = x + first + b;
    for (int64_t c = 0; c < chunks; ++c) {
      const int64_t start = c * k;
      const int64_t end = std::min(start + k, p);
      std::fill(acc, acc + len, 0);
      for (int64_t j = std::max(start, end - 8); j < end; ++j) {
        fold(block + j * n, len, acc);
      }
      store(acc, b, len, c, layout, out);
    }
  }
}

// ---- a row's cells as one number --------------------------------------------

// A cell's complement of bit_of(): 1 when it is 0 or NA.
inline uint32_t false_of(int32_t v) {
  return static_cast<uint32_t>((static_cast<uint32_t>(v) & 0x7FFFFFFFu) == 0);
}
inline uint32_t false_of(double v) {
  return static_cast<uint32_t>(!(v == v && v != 0.0));
}

// Row i's false_of() bits of the G (1 to 4) columns' runs c0 to c3, the
// first column's the most significant, negated: 0 less their sum.
template <int G, typename Cell>
inline uint32_t false_bits(const Cell *c0, const Cell *c1, const Cell *c2,
                           const Cell *c3, int64_t i) {
  uint32_t t = 0u - false_of(c0[i]);
  if (G > 1) {
    t = t + t - false_of(c1[i]);
  }
  if (G > 2) {
    t = t + t - false_of(c2[i]);
  }
  if (G > 3) {
    t = t + t - false_of(c3[i]);
  }
  return t;
}

// Folds the G columns' runs of a block's len rows into acc: each row's
// number shifted by G, plus its false_bits(). Reading four columns in one
// pass keeps four streams of memory going and touches the numbers a quarter
// as often; counting the false cells, whose sum the caller takes from
// 2^p - 1 at the end, needs one operation fewer per cell than setting the
// true ones. A whole block is a loop of fixed length, which R's -O2
// vectorises.
// Kept out of line: inlined into its caller, GCC forgets that the runs and
// the numbers do not overlap, and at -O2 (R's flags) leaves the loop scalar,
// at twice the time.
#if defined(__GNUC__)
#define ROW_CODES_OUT_OF_LINE __attribute__((noinline))
#else
#define ROW_CODES_OUT_OF_LINE
#endif
template <int G, typename Cell>
ROW_CODES_OUT_OF_LINE void
fold_group(const Cell *__restrict c0, const Cell *__restrict c1,
           const Cell *__restrict c2, const Cell *__restrict c3, int64_t len,
           uint32_t *__restrict acc) {
  if (len == block_rows) {
    for (int64_t i = 0; i < block_rows; ++i) {
      acc[i] = (acc[i] << G) + false_bits<G>(c0, c1, c2, c3, i);
    }
  } else {
    for (int64_t i = 0; i < len; ++i) {
      acc[i] = (acc[i] << G) + false_bits<G>(c0, c1, c2, c3, i);
    }
  }
}

// Writes the cells of rows [first, first + rows) of the n x p matrix x, for
// p <= 31, as one number per row to out[0, rows): cell j's bit (its
// bit_of()) at place p - 1 - j, the first cell most significant. With chunks
// of at most eight cells every cell reaches its code, so chunk c's value is
// these bits from place p - min(p, (c + 1) * k) on: the row's code, read as
// a number, with no bytes written. Requires first + rows <= n.
template <typename Cell>
inline void encode_bits(const Cell *x, int64_t n, int64_t p, int64_t first,
                        int64_t rows, uint32_t *out) {
  std::fill(out, out + rows, 0u);
  // No columns: x may then hold no cells at all (a null pointer).
  if (p == 0) {
    return;
  }
  const uint32_t all = (uint32_t{1} << p) - 1;
  for (int64_t b = 0; b < rows; b += block_rows) {
    const int64_t len = std::min(block_rows, rows - b);
    const Cell *block = x + first + b;
    uint32_t *acc = out + b;
    int64_t j = 0;
    for (; j + 4 <= p; j += 4) {
      const Cell *c = block + j * n;
      fold_group<4>(c, c + n, c + 2 * n, c + 3 * n, len, acc);
    }
    const Cell *c = block + j * n;
    switch (p - j) {
      // The columns a group does not have are never read.
      case 3:
        fold_group<3, Cell>(c, c + n, c + 2 * n, nullptr, len, acc);
        break;
      case 2:
        fold_group<2, Cell>(c, c + n, nullptr, nullptr, len, acc);
        break;
      case 1:
        fold_group<1, Cell>(c, nullptr, nullptr, nullptr, len, acc);
        break;
      default:
        break;
    }
    for (int64_t i = 0; i < len; ++i) {
      acc[i] += all;
    }
  }
}

// ---- finding a zero byte ----------------------------------------------------

// A code's place: 1-based row and 1-based byte within the row; 0, 0 when
// there is none.
struct Place {
  int64_t row;
  int64_t byte;
};

// The first zero byte, in row order, of the row-major codes of `rows` rows of
// `chunks` bytes each (a chunk worth 191, possible from k = 8 on, encodes as
// 0x00, which an R string cannot hold).
inline Place first_zero(const char *codes, int64_t rows, int64_t chunks) {
  const int64_t at = chunk_codes::first_zero(codes, rows * chunks);
  if (at == 0) {
    return Place{0, 0};
  }
  return Place{(at - 1) / chunks + 1, (at - 1) % chunks + 1};
}

// ---- decoding ---------------------------------------------------------------

// Codes given as one pointer per row: bytes(i) is row i's code (0-based i),
// count(p, k) bytes.
template <typename Bytes> struct RowPointers { Bytes bytes; };
template <typename Bytes> RowPointers<Bytes> row_pointers(Bytes bytes) {
  return RowPointers<Bytes>{bytes};
}

// Codes given as a column-major n x count(p, k) matrix.
struct ColumnMajorCodes {
  const unsigned char *code; // code[i + c * n]
  int64_t n;
};

// The first zero byte, in row order, of a column-major code matrix: one scan
// for any zero byte, and a search in row order only when there is one.
inline Place first_zero(ColumnMajorCodes codes, int64_t chunks) {
  const int64_t n = codes.n;
  if (chunk_codes::first_zero(reinterpret_cast<const char *>(codes.code),
                              n * chunks) == 0) {
    return Place{0, 0};
  }
  for (int64_t i = 0; i < n; ++i) {
    for (int64_t c = 0; c < chunks; ++c) {
      if (codes.code[i + c * n] == 0) {
        return Place{i + 1, c + 1};
      }
    }
  }
  return Place{0, 0};
}

// The first byte, in row order, that its chunk cannot have: row and byte
// 1-based, and that chunk's length; row 0 when every byte is possible. For
// codes one per row (strings), chunk_codes::first_out_of_range(code, p, k)
// is that row's check and chunk_length() the length of the chunk it names.
struct OutOfRangeByte {
  int64_t row;
  int64_t byte;
  int64_t chunk_length;
};

// The length of chunk c (0-based) of a row of p cells in chunks of k.
inline int64_t chunk_length(int64_t p, int64_t k, int64_t c) {
  return std::min(k, p - c * k);
}

// The check of rows [first, first + rows) of a column-major code matrix, a
// block of rows at a time (the row it names is counted from the matrix's
// first), so that a caller can check a slice of rows at a time.
inline OutOfRangeByte first_out_of_range(ColumnMajorCodes codes, int64_t p,
                                         int64_t k, int64_t first,
                                         int64_t rows) {
  const int64_t n = codes.n;
  const int64_t chunks = chunk_codes::count(p, k);
  // Only chunks of fewer than eight elements refuse a byte: all of them when
  // k < 8, else at most a short last one.
  const int64_t first_checked = k < 8 ? 0 : chunks - 1;
  for (int64_t b = first; b < first + rows; b += block_rows) {
    const int64_t len = std::min(block_rows, first + rows - b);
    int64_t worst = len; // the first bad row of the block, len when none
    int64_t worst_chunk = 0;
    for (int64_t c = std::max<int64_t>(first_checked, 0); c < chunks; ++c) {
      const int64_t length = chunk_length(p, k, c);
      if (length >= 8) {
        continue;
      }
      const unsigned char *run = codes.code + b + c * n;
      // A branch-free OR over the run, and a search only where it is bad.
      uint32_t any = 0;
      for (int64_t i = 0; i < len; ++i) {
        any |= chunk_codes::value_of(run[i]);
      }
      if ((any >> length) == 0) {
        continue;
      }
      for (int64_t i = 0; i < worst; ++i) {
        if ((chunk_codes::value_of(run[i]) >> length) != 0) {
          worst = i;
          worst_chunk = c;
          break;
        }
      }
    }
    if (worst < len) {
      return OutOfRangeByte{b + worst + 1, worst_chunk + 1,
                            chunk_length(p, k, worst_chunk)};
    }
  }
  return OutOfRangeByte{0, 0, 0};
}

// The check of every row of a column-major code matrix.
inline OutOfRangeByte first_out_of_range(ColumnMajorCodes codes, int64_t p,
                                         int64_t k) {
  return first_out_of_range(codes, p, k, 0, codes.n);
}

// One column's run of len (at most block_rows) cells from values that hold
// each row's cells as bits: cells[i] is bit `shift` of values[i]. A whole
// block takes a loop of fixed length, which -O2 vectorises.
inline void bit_run(const uint32_t *__restrict values, int64_t len, int shift,
                    int32_t *__restrict cells) {
  if (len == block_rows) {
    for (int64_t i = 0; i < block_rows; ++i) {
      cells[i] = static_cast<int32_t>((values[i] >> shift) & 1u);
    }
  } else {
    for (int64_t i = 0; i < len; ++i) {
      cells[i] = static_cast<int32_t>((values[i] >> shift) & 1u);
    }
  }
}

// Writes one chunk of a block: the cells of columns [start, start + length)
// of rows [0, len) of the block at `block` (leading dimension n), from the
// block's bytes of that chunk. The values are widened once, so that each
// column's run is a shift and a mask per cell.
inline void decode_chunk(const unsigned char *__restrict bytes, int64_t len,
                         int64_t start, int64_t length, int64_t n,
                         int32_t *block) {
  const int64_t held = std::min<int64_t>(length, 8);
  for (int64_t j = start; j < start + length - held; ++j) {
    std::fill(block + j * n, block + j * n + len, chunk_codes::na_logical);
  }
  uint32_t values[block_rows];
  for (int64_t i = 0; i < len; ++i) {
    values[i] = chunk_codes::value_of(bytes[i]);
  }
  for (int64_t s = 0; s < held; ++s) {
    bit_run(values, len, static_cast<int>(s),
            block + (start + length - 1 - s) * n);
  }
}

// Writes rows [first, first + rows) of the n x p int32 logical matrix
// (column-major, x[i + j * n]) that the codes describe, in chunks of k >= 1.
// Requires first_out_of_range() to have found nothing.
inline void decode(ColumnMajorCodes codes, int64_t p, int64_t k, int32_t *x,
                   int64_t first, int64_t rows) {
  const int64_t n = codes.n;
  const int64_t chunks = chunk_codes::count(p, k);
  for (int64_t b = first; b < first + rows; b += block_rows) {
    const int64_t len = std::min(block_rows, first + rows - b);
    for (int64_t c = 0; c < chunks; ++c) {
      decode_chunk(codes.code + b + c * n, len, c * k, chunk_length(p, k, c), n,
                   x + b);
    }
  }
}

// The whole n x p matrix.
inline void decode(ColumnMajorCodes codes, int64_t p, int64_t k, int32_t *x) {
  decode(codes, p, k, x, 0, codes.n);
}

// Codes one per row, rows [first, first + rows) of n: the block's bytes are
// gathered row by row, up to eight chunks per visit of a row (so a row's
// pointer is usually fetched once), into runs like a column-major matrix's.
template <typename Bytes>
inline void decode(RowPointers<Bytes> codes, int64_t n, int64_t p, int64_t k,
                   int32_t *x, int64_t first, int64_t rows) {
  constexpr int64_t group = 8;
  const int64_t chunks = chunk_codes::count(p, k);
  unsigned char runs[group][block_rows];
  for (int64_t b = first; b < first + rows; b += block_rows) {
    const int64_t len = std::min(block_rows, first + rows - b);
    for (int64_t c0 = 0; c0 < chunks; c0 += group) {
      const int64_t g = std::min(group, chunks - c0);
      for (int64_t i = 0; i < len; ++i) {
        const unsigned char *r = codes.bytes(b + i) + c0;
        for (int64_t c = 0; c < g; ++c) {
          runs[c][i] = r[c];
        }
      }
      for (int64_t c = 0; c < g; ++c) {
        decode_chunk(runs[c], len, (c0 + c) * k, chunk_length(p, k, c0 + c), n,
                     x + b);
      }
    }
  }
}

// Every row of the n x p matrix.
template <typename Bytes>
inline void decode(RowPointers<Bytes> codes, int64_t n, int64_t p, int64_t k,
                   int32_t *x) {
  decode(codes, n, p, k, x, 0, n);
}

} // namespace row_codes

#endif
