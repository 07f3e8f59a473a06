#ifndef VELOTARPIN_PATTERN_COUNTS_H
#define VELOTARPIN_PATTERN_COUNTS_H

// The distinct rows of a matrix, counted on their codes, as plain C++ on
// pointers and counts (no R types), beside the code kernels and driven alone
// by the fuzzers in the same way.
//
// A Counter takes keys of one fixed width (a row's code: count(p, k) bytes,
// any byte value, the zero byte included) a slice of rows at a time, in row
// order, laid out as the row encoder writes them fastest: column-major, byte
// c of key i at codes[i + c * rows] (row_codes::ColumnMajor). Rows are
// numbered from 0 across the slices, at most 2^32 - 1 of them in all. It
// keeps one entry per distinct key: its bytes, how many rows have it and the
// first row that has it. Entries are numbered in the order in which their
// keys first appear, so an entry's number is also the order of its first
// row. counts() gives every entry's count and order() the entries most
// frequent first, ties by first appearance.
//
// Keys in general live in an open-addressing table (linear probing, a power
// of two slots, at most a quarter of them in use up to 2^16 slots and half
// beyond, doubled when that would be exceeded), so memory is a few dozen
// bytes per distinct key and a matrix of few patterns stays in the cache
// however many rows it has. A slot holds the key's count, so a row whose key
// is already known touches one slot and nothing else. Keys of up to eight
// bytes are packed into a 64-bit word (byte c at bits 8c, zero-padded: keys
// of one width pad alike, so distinct keys stay distinct), one load from
// each byte's run, and compared as one; longer keys are gathered into rows a
// block at a time, the slot holding their hash, and compared byte by byte
// only when the hashes agree.
//
// Row codes of a few cells in chunks of at most eight (for_codes()) are
// counted directly instead: each chunk's value holds as many bits as the
// chunk has cells, so the values side by side (the first chunk's most
// significant) are a number below 2^p that indexes an array of counts, with
// no hashing and no probing. That is done when the array is small (2^16
// counts) or no larger than twice the rows to be counted, so that its memory
// stays within what the table would take; it is allocated zeroed by the
// system, so only the pages that counts land on are ever touched. That
// number is also the row's cells read as bits (row_codes::encode_bits()), so
// a caller that has the cells may hand over the numbers (add_indexes())
// and write no codes at all. Row codes of more cells in at most eight bytes
// are counted in the table, and their entries' cells are then read as such
// a number of up to 64 bits from their packed words (cells()).
//
// Each entry's bytes are kept once, when it is made: a packed key as its
// word, a wide one as its bytes; the bytes of direct and packed keys are
// spelled out only when key() is first asked for. An allocation that
// fails (a key too long for memory, a table that cannot grow) throws an
// AllocationFailure, a std::bad_alloc that says what it was for and how many
// bytes it asked for.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "chunk_codes.h"

namespace pattern_counts {

using std::int64_t;
using std::uint32_t;
using std::uint64_t;

// A failed allocation of `bytes` for `what_for`, for the caller to report.
struct AllocationFailure : std::bad_alloc {
  AllocationFailure(const char *what, uint64_t size) noexcept
      : what_for(what), bytes(size) {}
  const char *what_for;
  uint64_t bytes;
};

// Runs f, which allocates `bytes` for `what`, its failure an
// AllocationFailure.
template <typename F> void allocating(const char *what, uint64_t bytes, F f) {
  try {
    f();
  } catch (const std::bad_alloc &) {
    throw AllocationFailure(what, bytes);
  } catch (const std::length_error &) {
    throw AllocationFailure(what, bytes);
  }
}

// A vector of `count` value-initialised elements, for `what`.
template <typename T>
std::vector<T> sized(std::size_t count, const char *what) {
  std::vector<T> v;
  allocating(what, uint64_t{count} * sizeof(T), [&] { v.resize(count); });
  return v;
}

// Grows v's capacity as its own growth would (to twice its capacity, or
// more when that is not enough) to hold `more` elements beyond its size, so
// that a failure says how much was asked for. Out of line: the loops that
// count rows call room_for() for every new key, and grow only rarely.
template <typename T>
[[gnu::noinline]] void grow_for(std::vector<T> &v, std::size_t more,
                                const char *what) {
  const std::size_t want = std::max(v.size() + more, 2 * v.capacity());
  allocating(what, uint64_t{want} * sizeof(T), [&] { v.reserve(want); });
}

// Room in v for `more` elements beyond its size.
template <typename T>
inline void room_for(std::vector<T> &v, std::size_t more, const char *what) {
  if (v.capacity() - v.size() < more) {
    grow_for(v, more, what);
  }
}

// What each allocation is for, in the words of its failure.
constexpr const char *for_dense = "the direct counts of row patterns";
constexpr const char *for_table = "the table of row patterns";
constexpr const char *for_entries = "the list of row patterns";
constexpr const char *for_keys = "the codes of row patterns";
constexpr const char *for_order = "the order of row patterns";

// At namespace scope rather than static members, which C++14 would need
// defined out of the class where an unoptimised build takes their address.
// The first table's size, 2^6 slots.
constexpr int min_bits = 6;
// Codes of up to this many cells are always counted directly (2^16 counts,
// 256 KB).
constexpr int64_t dense_min_bits = 16;
// Rows per block of gathered wide keys.
constexpr int64_t gather_rows = 4096;
// The multiplier of the slots' hash (2^64 over the golden ratio).
constexpr uint64_t golden = 0x9E3779B97F4A7C15ull;

class Counter {
public:
  // Keys of `width` >= 0 bytes each (0: every row has the one empty key).
  explicit Counter(int64_t width) : width_(width) { grow(min_bits); }

  // Keys that are the row codes of p >= 0 cells in chunks of k from 1 to 8,
  // as row_codes::encode() makes them (byte c is 'A' plus a value below
  // 2^length of chunk c), of which `rows` will be added. A byte out of its
  // chunk's range is folded into it, so it is miscounted but never read or
  // written outside the counts.
  static Counter for_codes(int64_t p, int64_t k, int64_t rows) {
    const int64_t width = p / k + (p % k != 0);
    Counter counter(width);
    const bool dense =
        p <= dense_min_bits || (p <= 31 && (int64_t{1} << p) <= 2 * rows);
    if (width == 0 || k > 8 || (!dense && width > 8)) {
      return counter;
    }
    // Each chunk's value at its place in the row's cells as bits: the index
    // of a direct count, or a packed key's cells (at most 64 of them).
    for (int64_t c = 0; c < width; ++c) {
      const int64_t length = std::min(k, p - c * k);
      counter.shifts_[c] = static_cast<int>(p - c * k - length);
      counter.masks_[c] = (uint32_t{1} << length) - 1;
    }
    counter.index_bits_ = static_cast<int>(p);
    if (!dense) {
      return counter;
    }
    counter.all_ = (uint32_t{1} << p) - 1;
    void *zeroed = std::calloc(std::size_t{1} << p, sizeof(uint32_t));
    if (zeroed == nullptr) {
      throw AllocationFailure(for_dense, (uint64_t{1} << p) * sizeof(uint32_t));
    }
    counter.dense_.reset(static_cast<uint32_t *>(zeroed));
    return counter;
  }

  // Adds `rows` keys, byte c of key i at codes[i + c * rows].
  void add(const unsigned char *codes, int64_t rows) {
    if (dense_) {
      // More than eight chunks (of fewer than four cells each) take the
      // loop of any width.
      by_width(
          width_, [&](auto width) { add_dense(codes, rows, width); },
          [&] { add_dense_any(codes, rows); });
    } else {
      by_width(
          width_, [&](auto width) { add_packed(codes, rows, width); },
          [&] { add_wide(codes, rows); });
    }
  }

  // Whether the keys are counted directly, so that add_indexes() may be
  // used.
  bool direct() const { return dense_ != nullptr; }

  // Adds `rows` rows given as their direct indexes (each row's cells as
  // bits, the first cell most significant: row_codes::encode_bits()), for a
  // counter that counts directly. An index beyond 2^p - 1 is folded in, so
  // it is miscounted but never read or written outside the counts.
  void add_indexes(const uint32_t *index, int64_t rows) {
    count_indexes(index, rows, rows_);
    rows_ += static_cast<uint64_t>(rows);
  }

  // The number of distinct keys so far, and of rows.
  int64_t size() const { return static_cast<int64_t>(first_.size()); }
  int64_t rows() const { return static_cast<int64_t>(rows_); }

  // Entry e's key (width bytes) and its first row.
  const unsigned char *key(int64_t e) const {
    static const unsigned char empty = 0;
    if (width_ == 0) {
      return &empty;
    }
    if ((dense_ || width_ <= 8) &&
        keys_.size() < first_.size() * static_cast<std::size_t>(width_)) {
      spell_keys();
    }
    return keys_.data() + e * width_;
  }
  int64_t first(int64_t e) const {
    return static_cast<int64_t>(first_[static_cast<std::size_t>(e)]);
  }

  // Every entry's number of rows, gathered from its slot (one pass over the
  // table: ask once).
  std::vector<uint32_t> counts() const {
    std::vector<uint32_t> n = sized<uint32_t>(first_.size(), for_order);
    if (dense_) {
      for (std::size_t e = 0; e < n.size(); ++e) {
        n[e] = dense_[at_[e]];
      }
      return n;
    }
    for (const Slot &s : table_) {
      if (s.entry != 0) {
        n[s.entry - 1] = s.count;
      }
    }
    return n;
  }

  // A direct count's entry e: its index (its row's cells as bits), and the
  // code that index stands for, written to out (width bytes); spell() also
  // spells a packed entry's cells().
  uint32_t index_of(int64_t e) const {
    return at_[static_cast<std::size_t>(e)];
  }
  void spell(uint64_t index, unsigned char *out) const {
    for (int64_t c = 0; c < width_; ++c) {
      out[c] = static_cast<unsigned char>(chunk_codes::offset +
                                          ((index >> shifts_[c]) & masks_[c]));
    }
  }

  // Whether the keys are row codes of p cells in chunks of k <= 8 kept in at
  // most eight bytes, counted in the table (for_codes()), so that each
  // entry's cells are known as bits (cells()).
  bool packed_codes() const { return dense_ == nullptr && index_bits_ > 0; }

  // A packed_codes() entry e's key, its packed word's width bytes, to out.
  void packed_key(int64_t e, unsigned char *out) const {
    const uint64_t word = words_[static_cast<std::size_t>(e)];
    for (int64_t c = 0; c < width_; ++c) {
      out[c] = static_cast<unsigned char>(word >> (8 * c));
    }
  }

  // A packed_codes() entry e's cells as bits, the first cell the most
  // significant: its code's chunk values side by side, as a direct count's
  // index is (a byte out of its chunk's range folded into it).
  uint64_t cells(int64_t e) const {
    const uint64_t word = words_[static_cast<std::size_t>(e)];
    uint64_t bits = 0;
    for (int64_t c = 0; c < width_; ++c) {
      const uint32_t value =
          chunk_codes::value_of(static_cast<unsigned char>(word >> (8 * c)));
      bits |= static_cast<uint64_t>(value & masks_[c]) << shifts_[c];
    }
    return bits;
  }

  // For a direct count, each entry of `order` (entries, in any order) as its
  // index beside its place in `order`, index << 32 | place, in index order:
  // a radix sort, eleven bits a pass. For row codes in chunks of up to five
  // cells, index order is the codes' byte order.
  std::vector<uint64_t>
  places_by_index(const std::vector<uint32_t> &order) const {
    const std::size_t m = order.size();
    std::vector<uint64_t> sorted = sized<uint64_t>(m, for_order);
    for (std::size_t r = 0; r < m; ++r) {
      sorted[r] = (static_cast<uint64_t>(at_[order[r]]) << 32) | r;
    }
    std::vector<uint64_t> next = sized<uint64_t>(m, for_order);
    constexpr int pass_bits = 11;
    std::vector<std::size_t> start =
        sized<std::size_t>((std::size_t{1} << pass_bits) + 1, for_order);
    for (int shift = 32; shift < 32 + index_bits_; shift += pass_bits) {
      std::fill(start.begin(), start.end(), 0);
      for (uint64_t v : sorted) {
        ++start[((v >> shift) & ((1u << pass_bits) - 1)) + 1];
      }
      for (std::size_t d = 1; d < start.size(); ++d) {
        start[d] += start[d - 1];
      }
      for (uint64_t v : sorted) {
        next[start[(v >> shift) & ((1u << pass_bits) - 1)]++] = v;
      }
      sorted.swap(next);
    }
    return sorted;
  }

  // The entries, most frequent first, ties in the order of their first rows,
  // from their counts().
  //
  // Counts below a bound (no more than four times the entries, so the
  // memory stays within a few words per entry) are ordered by one counting
  // pass, each count's entries in their own (first-row) order. Counts at or
  // above it, of which there can be only a few (the rows are at most 2^32),
  // are sorted on (count descending, entry) and come first.
  static std::vector<uint32_t> order(const std::vector<uint32_t> &n) {
    const std::size_t m = n.size();
    std::vector<uint32_t> out = sized<uint32_t>(m, for_order);
    uint64_t most = 0;
    for (uint32_t c : n) {
      most = std::max<uint64_t>(most, c);
    }
    const uint64_t bound = std::min<uint64_t>(most + 1, 4 * uint64_t{m} + 1024);
    std::vector<uint64_t> large;
    for (std::size_t e = 0; e < m; ++e) {
      if (n[e] >= bound) {
        room_for(large, 1, for_order);
        large.push_back((static_cast<uint64_t>(most - n[e]) << 32) | e);
      }
    }
    std::sort(large.begin(), large.end());
    for (std::size_t e = 0; e < large.size(); ++e) {
      out[e] = static_cast<uint32_t>(large[e]);
    }
    // start[bound - 1 - c]: where the entries of count c < bound begin.
    std::vector<std::size_t> start =
        sized<std::size_t>(static_cast<std::size_t>(bound) + 1, for_order);
    start[0] = large.size();
    for (uint32_t c : n) {
      if (c < bound) {
        ++start[static_cast<std::size_t>(bound - c)];
      }
    }
    for (std::size_t c = 1; c < start.size(); ++c) {
      start[c] += start[c - 1];
    }
    for (std::size_t e = 0; e < m; ++e) {
      if (n[e] < bound) {
        out[start[static_cast<std::size_t>(bound - 1 - n[e])]++] =
            static_cast<uint32_t>(e);
      }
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

  // The slot a hash starts probing at: its top bits after a multiplication
  // that spreads every bit of the key into them.
  std::size_t home(uint64_t h) const {
    return static_cast<std::size_t>((h * golden) >> shift_);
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
    allocating(for_table, (uint64_t{1} << bits) * sizeof(Slot), [&] {
      table_.assign(std::size_t{1} << bits, Slot{0, 0, 0});
    });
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
    // A quarter full at most while the table fits in a core's cache (2^16
    // slots, a megabyte), so that few rows probe more than one slot; half
    // full beyond, where memory counts more.
    const std::size_t most = table_.size() >> (bits_ < 16 ? 2 : 1);
    if (first_.size() + 1 > most) {
      grow(bits_ + 1);
      return false;
    }
    room_for(first_, 1, for_entries);
    first_.push_back(static_cast<uint32_t>(row));
    table_[at] = Slot{key, static_cast<uint32_t>(first_.size()), 1};
    return true;
  }

  // Counts one row whose key hashes to h, first seen at `row`: one more in
  // the slot of that hash where same(slot) finds the key, or a new entry,
  // whose key keep() stores. The table's address and shape are the caller's
  // locals (a slot written here could otherwise alias the members, which
  // would be read again for every row), renewed when the table grows.
  template <typename Same, typename Keep>
  [[gnu::always_inline]] void count_key(uint64_t h, uint64_t row, Slot *&table,
                                        std::size_t &mask, int &shift,
                                        Same same, Keep keep) {
    std::size_t at = static_cast<std::size_t>((h * golden) >> shift);
    for (;;) {
      Slot &slot = table[at];
      if (slot.entry == 0) {
        if (!insert(at, h, row)) {
          table = table_.data();
          mask = mask_;
          shift = shift_;
          at = static_cast<std::size_t>((h * golden) >> shift);
          continue;
        }
        keep();
        return;
      }
      if (slot.key == h && same(slot)) {
        ++slot.count;
        return;
      }
      at = (at + 1) & mask;
    }
  }

  // Key i's W bytes, byte c at bits 8c: one load from each byte's run.
  template <int W>
  static uint64_t packed_key(const unsigned char *codes, int64_t rows,
                             int64_t i) {
    if (W == 0) {
      return 0; // codes may then be null
    }
    // Spelled out, as R's -O2 would not unroll the loop over the bytes.
    const unsigned char *at = codes + i;
    uint64_t word = 0;
    if (W > 0)
      word |= static_cast<uint64_t>(at[0]);
    if (W > 1)
      word |= static_cast<uint64_t>(at[rows]) << 8;
    if (W > 2)
      word |= static_cast<uint64_t>(at[2 * rows]) << 16;
    if (W > 3)
      word |= static_cast<uint64_t>(at[3 * rows]) << 24;
    if (W > 4)
      word |= static_cast<uint64_t>(at[4 * rows]) << 32;
    if (W > 5)
      word |= static_cast<uint64_t>(at[5 * rows]) << 40;
    if (W > 6)
      word |= static_cast<uint64_t>(at[6 * rows]) << 48;
    if (W > 7)
      word |= static_cast<uint64_t>(at[7 * rows]) << 56;
    return word;
  }

  template <int W>
  void add_packed(const unsigned char *codes, int64_t rows,
                  std::integral_constant<int, W> /* width */) {
    // A run of keys is packed first, so that each row's slot can be fetched
    // from memory a few rows before it is probed: with many patterns the
    // table spreads over megabytes, and the rows would otherwise wait on
    // their slots one at a time.
    constexpr int64_t run = 1024;
    constexpr int64_t ahead = 16;
    uint64_t words[run];
    // The table's address and shape in locals (count_key()).
    Slot *table = table_.data();
    std::size_t mask = mask_;
    int shift = shift_;
    const uint64_t start = rows_;
    for (int64_t b = 0; b < rows; b += run) {
      const int64_t len = std::min(run, rows - b);
      for (int64_t i = 0; i < len; ++i) {
        words[i] = packed_key<W>(codes, rows, b + i);
      }
      // A table within a core's cache needs no fetching.
      const bool fetch = bits_ > 16;
      for (int64_t i = 0; i < len; ++i) {
        if (fetch && i + ahead < len) {
          prefetch(table + ((words[i + ahead] * golden) >> shift));
        }
        const uint64_t word = words[i];
        // The word is the whole key: a slot holding it is its entry's.
        count_key(
            word, start + static_cast<uint64_t>(b + i), table, mask, shift,
            [](const Slot &) { return true; },
            [this, word] {
              room_for(words_, 1, for_keys);
              words_.push_back(word);
            });
      }
    }
    rows_ = start + static_cast<uint64_t>(rows);
  }

  // Calls fixed(std::integral_constant<int, W>()) for a key width W from 0
  // to 8, so that the loops over the rows take their width as a constant,
  // or wider() for a wider key.
  template <typename Fixed, typename Wider>
  static void by_width(int64_t width, Fixed fixed, Wider wider) {
    switch (width) {
      case 0:
        fixed(std::integral_constant<int, 0>());
        break;
      case 1:
        fixed(std::integral_constant<int, 1>());
        break;
      case 2:
        fixed(std::integral_constant<int, 2>());
        break;
      case 3:
        fixed(std::integral_constant<int, 3>());
        break;
      case 4:
        fixed(std::integral_constant<int, 4>());
        break;
      case 5:
        fixed(std::integral_constant<int, 5>());
        break;
      case 6:
        fixed(std::integral_constant<int, 6>());
        break;
      case 7:
        fixed(std::integral_constant<int, 7>());
        break;
      case 8:
        fixed(std::integral_constant<int, 8>());
        break;
      default:
        wider();
        break;
    }
  }

  // The indexes of rows [b, b + len) of the slice: each byte's value (its
  // byte minus 'A', modulo 256, as a chunk of eight cells wraps) shifted to
  // its chunk's place and summed, one pass over each byte's run (a valid
  // code's values do not overlap, so the sum is their bits side by side).
  // count_indexes() keeps any other byte's index within the counts.
  template <int W>
  void dense_indexes(const unsigned char *codes, int64_t rows, int64_t b,
                     int64_t len, uint32_t *index) const {
    std::fill(index, index + len, 0u);
    for (int c = 0; c < W; ++c) {
      const unsigned char *run = codes + b + c * rows;
      const int shift = shifts_[c];
      for (int64_t i = 0; i < len; ++i) {
        index[i] += chunk_codes::value_of(run[i]) << shift;
      }
    }
  }

  // A block's indexes first, then their counts (count_indexes()).
  template <int W>
  void add_dense(const unsigned char *codes, int64_t rows,
                 std::integral_constant<int, W> /* width */) {
    constexpr int64_t run = 512;
    uint32_t index[run];
    for (int64_t b = 0; b < rows; b += run) {
      const int64_t len = std::min(run, rows - b);
      dense_indexes<W>(codes, rows, b, len, index);
      count_indexes(index, len, rows_ + static_cast<uint64_t>(b));
    }
    rows_ += static_cast<uint64_t>(rows);
  }

  // Counts rows [0, len) given as their indexes, row i being row first + i
  // of the matrix. Each count is fetched from memory a few rows before it is
  // needed: with many patterns the counts spread over megabytes, and the
  // rows would otherwise wait on them one at a time.
  void count_indexes(const uint32_t *index, int64_t len, uint64_t first) {
    constexpr int64_t ahead = 16;
    uint32_t *tally = dense_.get();
    const uint32_t all = all_;
    // Few patterns so far: their counts are in the cache.
    const bool fetch = first_.size() > 4096;
    for (int64_t i = 0; i < len; ++i) {
      if (fetch && i + ahead < len) {
        prefetch(tally + (index[i + ahead] & all));
      }
      const uint32_t at = index[i] & all;
      if (tally[at]++ == 0) {
        made(at, first + static_cast<uint64_t>(i));
      }
    }
  }

  static void prefetch(const void *at) {
#if defined(__GNUC__)
    __builtin_prefetch(at, 1);
#else
    (void)at;
#endif
  }

  void add_dense_any(const unsigned char *codes, int64_t rows) {
    uint32_t *tally = dense_.get();
    for (int64_t i = 0; i < rows; ++i) {
      uint32_t index = 0;
      for (int64_t c = 0; c < width_; ++c) {
        index += chunk_codes::value_of(codes[i + c * rows]) << shifts_[c];
      }
      index &= all_;
      if (tally[index]++ == 0) {
        made(index, rows_ + static_cast<uint64_t>(i));
      }
    }
    rows_ += static_cast<uint64_t>(rows);
  }

  // A new entry of the dense counts, at `index`, first seen at `row`. Its
  // key is spelled from the index when asked for (spell_keys()), all
  // at once rather than a byte at a time in the counting loop.
  // Inlined whatever its size, as the counting loops' other steps are: a
  // call of its own (through the shared object's table of symbols) for every
  // new pattern cost more than the room checks it holds.
  [[gnu::always_inline]] void made(uint32_t index, uint64_t row) {
    if (first_.size() == first_.capacity() || at_.size() == at_.capacity()) {
      grow_entries();
    }
    first_.push_back(static_cast<uint32_t>(row));
    at_.push_back(index);
  }

  // Room for one more dense entry, out of line: it is needed only when a
  // list is full.
  [[gnu::noinline]] void grow_entries() {
    room_for(first_, 1, for_entries);
    room_for(at_, 1, for_entries);
  }

  // The keys of the dense or packed entries that have none yet, from their
  // indexes or their packed words.
  void spell_keys() const {
    const auto width = static_cast<std::size_t>(width_);
    std::size_t e = keys_.size() / width;
    allocating(for_keys, uint64_t{first_.size()} * width,
               [&] { keys_.resize(first_.size() * width); });
    for (; e < first_.size(); ++e) {
      unsigned char *out = keys_.data() + e * width;
      if (dense_) {
        spell(at_[e], out);
      } else {
        packed_key(static_cast<int64_t>(e), out);
      }
    }
  }

  void add_wide(const unsigned char *codes, int64_t rows) {
    const auto width = static_cast<std::size_t>(width_);
    // As many rows as the slice has, up to a block: a slice of a few wide
    // keys needs no more.
    const auto block = static_cast<std::size_t>(std::min(gather_rows, rows));
    allocating(for_keys, uint64_t{block} * width,
               [&] { gathered_.resize(block * width); });
    unsigned char *keys = gathered_.data();
    Slot *table = table_.data();
    std::size_t mask = mask_;
    int shift = shift_;
    for (int64_t b = 0; b < rows; b += gather_rows) {
      const int64_t len = std::min(gather_rows, rows - b);
      for (int64_t c = 0; c < width_; ++c) {
        const unsigned char *run = codes + b + c * rows;
        for (int64_t i = 0; i < len; ++i) {
          keys[i * width_ + c] = run[i];
        }
      }
      for (int64_t i = 0; i < len; ++i) {
        const unsigned char *row = keys + i * width_;
        // A slot of the same hash is the key's when the bytes agree.
        count_key(
            hash(row), rows_ + static_cast<uint64_t>(b + i), table, mask, shift,
            [this, row, width](const Slot &slot) {
              return std::memcmp(keys_.data() + (slot.entry - 1) * width, row,
                                 width) == 0;
            },
            [this, row, width] {
              room_for(keys_, width, for_keys);
              keys_.insert(keys_.end(), row, row + width);
            });
      }
    }
    rows_ += static_cast<uint64_t>(rows);
  }

  int64_t width_;
  uint64_t rows_ = 0;
  std::vector<Slot> table_;
  std::size_t mask_ = 0;
  int shift_ = 64;
  int bits_ = 0;
  std::vector<uint32_t> first_; // each entry's first row
  // Direct counts: one per code, each chunk's value at its shift.
  struct Free {
    void operator()(uint32_t *p) const { std::free(p); }
  };
  std::unique_ptr<uint32_t[], Free> dense_;
  int shifts_[32] = {};
  uint32_t masks_[32] = {};
  uint32_t all_ = 0;            // 2^p - 1
  int index_bits_ = 0;          // p
  std::vector<uint32_t> at_;    // each entry's place in the direct counts
  std::vector<uint64_t> words_; // each packed entry's key, byte c at bits 8c
  // Each entry's key, width bytes; for dense and packed counts, spelled when
  // asked for.
  mutable std::vector<unsigned char> keys_;
  std::vector<unsigned char> gathered_; // a block of wide keys, as rows
};

} // namespace pattern_counts

#endif
