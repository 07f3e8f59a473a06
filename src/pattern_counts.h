#ifndef VELOTARPIN_PATTERN_COUNTS_H
#define VELOTARPIN_PATTERN_COUNTS_H

// The distinct rows of a matrix, counted on their codes, as plain C++ on
// pointers and counts (no R types), beside the code kernels and driven alone
// by the fuzzers in the same way.
//
// A Counter takes keys of one fixed width (a row's code: count(p, k) bytes,
// any byte value, the zero byte included), row-major and a slice of rows at
// a time, in row order; rows are numbered from 0 across the slices, at most
// 2^32 - 1 of them in all. It keeps one entry per distinct key: its bytes,
// how many rows have it and the first row that has it. Entries are numbered
// in the order in which their keys first appear, so an entry's number is
// also the order of its first row. counts() gives every entry's count and
// order() the entries most frequent first, ties by first appearance.
//
// The keys live in an open-addressing table (linear probing, a power of two
// slots, at most half of them in use, doubled when that would be exceeded),
// so memory is a few dozen bytes per distinct key and a matrix of few
// patterns stays in the cache however many rows it has. A slot holds the
// key's count, so a row whose key is already known touches one slot and
// nothing else. Keys of up to eight bytes are held packed in a 64-bit word
// (zero-padded: keys of one width pad alike, so distinct keys stay
// distinct) and compared as one; longer keys are kept as bytes, the slot
// holding their hash, and compared byte by byte only when the hashes agree.
// A key that is too long for memory, or a table that cannot grow, throws
// std::bad_alloc from the standard containers.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pattern_counts {

using std::int64_t;
using std::uint32_t;
using std::uint64_t;

class Counter {
public:
  // Keys of `width` >= 0 bytes each (0: every row has the one empty key).
  explicit Counter(int64_t width) : width_(width) { grow(min_bits); }

  // Adds `rows` keys, key i at codes[i * width, (i + 1) * width).
  void add(const unsigned char *codes, int64_t rows) {
    switch (width_) {
      case 0:
        add_packed<0>(codes, rows);
        break;
      case 1:
        add_packed<1>(codes, rows);
        break;
      case 2:
        add_packed<2>(codes, rows);
        break;
      case 3:
        add_packed<3>(codes, rows);
        break;
      case 4:
        add_packed<4>(codes, rows);
        break;
      case 5:
        add_packed<5>(codes, rows);
        break;
      case 6:
        add_packed<6>(codes, rows);
        break;
      case 7:
        add_packed<7>(codes, rows);
        break;
      case 8:
        add_packed<8>(codes, rows);
        break;
      default:
        add_wide(codes, rows);
        break;
    }
  }

  // The number of distinct keys so far, and of rows.
  int64_t size() const { return static_cast<int64_t>(first_.size()); }
  int64_t rows() const { return static_cast<int64_t>(rows_); }

  // Entry e's key (width bytes) and its first row.
  const unsigned char *key(int64_t e) const {
    return packed()
               ? reinterpret_cast<const unsigned char *>(&packed_[static_cast<std::size_t>(e)])
               : wide_.data() + e * width_;
  }
  int64_t first(int64_t e) const {
    return static_cast<int64_t>(first_[static_cast<std::size_t>(e)]);
  }

  // Every entry's number of rows, gathered from its slot (one pass over the
  // table: ask once).
  std::vector<uint32_t> counts() const {
    std::vector<uint32_t> n(first_.size());
    for (const Slot &s : table_) {
      if (s.entry != 0) {
        n[s.entry - 1] = s.count;
      }
    }
    return n;
  }

  // The entries, most frequent first, ties in the order of their first rows,
  // from their counts().
  static std::vector<uint32_t> order(const std::vector<uint32_t> &n) {
    const std::size_t m = n.size();
    std::vector<uint32_t> out(m);
    uint32_t most = 0;
    for (uint32_t c : n) {
      most = std::max(most, c);
    }
    if (most <= 4 * m + 1024) {
      // Counts no larger than the entries are many: one counting pass by
      // count, each count's entries in their own (first-row) order.
      std::vector<std::size_t> start(static_cast<std::size_t>(most) + 2, 0);
      for (uint32_t c : n) {
        ++start[most - c + 1];
      }
      for (std::size_t c = 1; c < start.size(); ++c) {
        start[c] += start[c - 1];
      }
      for (std::size_t e = 0; e < m; ++e) {
        out[start[most - n[e]]++] = static_cast<uint32_t>(e);
      }
      return out;
    }
    // Few entries with large counts: a sort on (count descending, entry).
    std::vector<uint64_t> keyed(m);
    for (std::size_t e = 0; e < m; ++e) {
      keyed[e] = (static_cast<uint64_t>(most - n[e]) << 32) | e;
    }
    std::sort(keyed.begin(), keyed.end());
    for (std::size_t e = 0; e < m; ++e) {
      out[e] = static_cast<uint32_t>(keyed[e]);
    }
    return out;
  }

private:
  // A table slot: the packed key or the hash of a wide one, the entry's
  // number plus one (0: empty) and its count.
  struct Slot {
    uint64_t key;
    uint32_t entry;
    uint32_t count;
  };

  static constexpr int min_bits = 6;

  bool packed() const { return width_ <= 8; }

  // The slot a hash starts probing at: its top bits after a multiplication
  // that spreads every bit of the key into them.
  std::size_t home(uint64_t h) const {
    return static_cast<std::size_t>((h * 0x9E3779B97F4A7C15ull) >> shift_);
  }

  template <int W> static uint64_t pack(const unsigned char *bytes) {
    uint64_t v = 0;
    if (W > 0) {
      std::memcpy(&v, bytes, W);
    }
    return v;
  }

  // A wide key's hash: its 64-bit words folded in turn, the last one
  // zero-padded, then mixed.
  uint64_t hash(const unsigned char *bytes) const {
    uint64_t h = 0x243F6A8885A308D3ull ^ static_cast<uint64_t>(width_);
    int64_t at = 0;
    for (; at + 8 <= width_; at += 8) {
      uint64_t w;
      std::memcpy(&w, bytes + at, 8);
      h = (h ^ w) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 32;
    }
    if (at < width_) {
      uint64_t w = 0;
      std::memcpy(&w, bytes + at, static_cast<std::size_t>(width_ - at));
      h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    }
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
  }

  // Makes a table of 2^bits slots and puts the entries' slots back in it.
  void grow(int bits) {
    std::vector<Slot> old;
    old.swap(table_);
    table_.assign(std::size_t{1} << bits, Slot{0, 0, 0});
    mask_ = table_.size() - 1;
    shift_ = 64 - bits;
    bits_ = bits;
    for (const Slot &s : old) {
      if (s.entry != 0) {
        std::size_t at = home(s.key);
        while (table_[at].entry != 0) {
          at = (at + 1) & mask_;
        }
        table_[at] = s;
      }
    }
  }

  // A new entry for the key whose slot would be `at`, first seen at `row`.
  // Returns false when the table had to grow first (the caller probes
  // again).
  bool insert(std::size_t at, uint64_t key, uint64_t row) {
    if (2 * (first_.size() + 1) > table_.size()) {
      grow(bits_ + 1);
      return false;
    }
    first_.push_back(static_cast<uint32_t>(row));
    table_[at] = Slot{key, static_cast<uint32_t>(first_.size()), 1};
    return true;
  }

  template <int W> void add_packed(const unsigned char *codes, int64_t rows) {
    for (int64_t i = 0; i < rows; ++i, ++rows_) {
      const uint64_t key = pack<W>(codes + i * W);
      for (;;) {
        std::size_t at = home(key);
        while (table_[at].entry != 0 && table_[at].key != key) {
          at = (at + 1) & mask_;
        }
        if (table_[at].entry != 0) {
          ++table_[at].count;
          break;
        }
        if (insert(at, key, rows_)) {
          packed_.push_back(key);
          break;
        }
      }
    }
  }

  void add_wide(const unsigned char *codes, int64_t rows) {
    const auto width = static_cast<std::size_t>(width_);
    for (int64_t i = 0; i < rows; ++i, ++rows_) {
      const unsigned char *row = codes + i * width_;
      const uint64_t h = hash(row);
      for (;;) {
        std::size_t at = home(h);
        while (table_[at].entry != 0 &&
               (table_[at].key != h ||
                std::memcmp(wide_.data() + (table_[at].entry - 1) * width, row,
                            width) != 0)) {
          at = (at + 1) & mask_;
        }
        if (table_[at].entry != 0) {
          ++table_[at].count;
          break;
        }
        if (insert(at, h, rows_)) {
          wide_.insert(wide_.end(), row, row + width);
          break;
        }
      }
    }
  }

  int64_t width_;
  uint64_t rows_ = 0;
  std::vector<Slot> table_;
  std::size_t mask_ = 0;
  int shift_ = 64;
  int bits_ = 0;
  std::vector<uint32_t> first_;   // each entry's first row
  std::vector<uint64_t> packed_;  // keys of up to eight bytes
  std::vector<unsigned char> wide_; // longer keys, width bytes each
};

} // namespace pattern_counts

#endif
