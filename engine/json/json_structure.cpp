#include "engine/json/json_structure.h"

#include "engine/json/json_steps_internal.h"
#include "engine/json/utf8_step.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VYX_JSON_AVX2 1
#endif

namespace vyx::json {

namespace {

// Texts this long or longer take the token path: below, setting up the
// stage costs more than it saves.
constexpr size_t kBlocksFrom = 4096;
// Bytes classified per refill: the token starts of one refill stay in the
// first-level caches while the reader follows them.
constexpr size_t kChunkBytes = 16384;

// -1: automatic; else a ReaderPath a test forced.
std::atomic<int> g_forced{-1};

__attribute__((always_inline)) inline Masks classify_plain_inline(const char* block) {
    Masks m;
    for (int i = 0; i < 64; ++i) {
        const auto c = static_cast<unsigned char>(block[i]);
        const uint64_t bit = uint64_t{1} << i;
        if (c == '"') m.quote |= bit;
        if (c == '\\') m.backslash |= bit;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') m.blank |= bit;
        if (c == '{' || c == '}' || c == '[' || c == ']' || c == ':' || c == ',') m.operators |= bit;
        if (c < 0x20) m.control |= bit;
        if (c >= 0x80) m.non_ascii |= bit;
    }
    return m;
}

// Each bit set from a set bit of x up to the next one (exclusive), in turn.
__attribute__((always_inline)) inline uint64_t prefix_xor(uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

// VYX_JSON_PATH=bytes reads every text byte by byte; =blocks runs as on a
// processor without AVX2 (the plain block code), so the suite can be run
// each way on any machine.
const char* asked_path() {
    static const char* const value = std::getenv("VYX_JSON_PATH");
    return value != nullptr ? value : "";
}

}  // namespace

Masks detail::classify_plain(const char* block) { return classify_plain_inline(block); }

bool avx2_available() {
#ifdef VYX_JSON_AVX2
    static const bool available = __builtin_cpu_supports("avx2") && std::strcmp(asked_path(), "blocks") != 0;
    return available;
#else
    return false;
#endif
}

ReaderPath reader_path(size_t text_size) {
    const int forced = g_forced.load(std::memory_order_relaxed);
    if (forced >= 0) return static_cast<ReaderPath>(forced);
    static const bool bytes_only = std::strcmp(asked_path(), "bytes") == 0;
    if (bytes_only || text_size < kBlocksFrom || text_size > StructureIndex::kMaxSize) return ReaderPath::bytes;
    return avx2_available() ? ReaderPath::blocks_avx2 : ReaderPath::blocks;
}

void force_reader_path(ReaderPath path) {
    if (path == ReaderPath::blocks_avx2 && !avx2_available()) path = ReaderPath::blocks;
    g_forced.store(static_cast<int>(path), std::memory_order_relaxed);
}

void automatic_reader_path() { g_forced.store(-1, std::memory_order_relaxed); }

StructureIndex::StructureIndex(const char* text, size_t size, bool avx2)
    : text_(text), size_(size), avx2_(avx2 && avx2_available()),
      starts_(new uint32_t[std::min(size, kChunkBytes) + 128]) {}

// The next block to classify: the text's own bytes, or its last ones
// padded with blanks.
__attribute__((always_inline)) inline const char* StructureIndex::block(char (&padded)[64], size_t& length) const {
    length = std::min<size_t>(64, size_ - classified_);
    if (length == 64) return text_ + classified_;
    std::memset(padded, ' ', sizeof padded);
    std::memcpy(padded, text_ + classified_, length);
    return padded;
}

// The token starts of one block from its masks.
__attribute__((always_inline)) inline void StructureIndex::absorb(const Masks& m, size_t length) {
    // Escaped bytes: the one after each odd run of backslashes.
    uint64_t escaped = 0;
    if (m.backslash != 0 || odd_backslashes_) {
        uint64_t runs = m.backslash;
        if (odd_backslashes_) {
            escaped |= 1;
            runs &= ~uint64_t{1};
        }
        odd_backslashes_ = false;
        while (runs != 0) {
            const int start = __builtin_ctzll(runs);
            const uint64_t rest = ~(m.backslash >> start);
            const int length_of_run = rest == 0 ? 64 - start : std::min(__builtin_ctzll(rest), 64 - start);
            if (start + length_of_run >= 64) {
                odd_backslashes_ = (length_of_run & 1) != 0;
                break;
            }
            if ((length_of_run & 1) != 0) escaped |= uint64_t{1} << (start + length_of_run);
            runs &= ~(((uint64_t{1} << length_of_run) - 1) << start);
        }
    }
    const uint64_t quotes = m.quote & ~escaped;
    // From each opening quote up to its closing one (exclusive).
    const uint64_t in_string = prefix_xor(quotes) ^ in_string_;
    in_string_ = static_cast<uint64_t>(static_cast<int64_t>(in_string) >> 63);
    uint64_t doubts = m.control & in_string;
    // UTF-8 is checked wherever it stands: outside strings the reader
    // refuses any such byte anyway.
    if (m.non_ascii != 0) doubts |= check_utf8(m.non_ascii);
    const uint64_t outside = ~in_string & ~quotes;
    const uint64_t other = ~(m.operators | m.blank) & outside;
    const uint64_t run_starts = other & ~((other << 1) | other_);
    other_ = other >> 63;
    uint64_t starts = (m.operators & outside) | quotes | run_starts | (m.backslash & in_string);
    if (length < 64) starts &= (uint64_t{1} << length) - 1;
    if (doubts != 0) {
        // Nothing from the first doubt on is handed out: the reader stops
        // there, and no refill follows.
        doubtful_ = true;
        starts &= (doubts & (~doubts + 1)) - 1;
    }
    const auto base = static_cast<uint32_t>(classified_);
    // Eight at a time, past the count too (the buffer has room): fewer
    // branches to mispredict.
    uint32_t* out = starts_.get() + count_;
    count_ += static_cast<size_t>(__builtin_popcountll(starts));
    while (starts != 0) {
        for (int i = 0; i < 8; ++i) {
            out[i] = base + static_cast<uint32_t>(__builtin_ctzll(starts | (uint64_t{1} << 63)));
            starts &= starts - 1;
        }
        out += 8;
    }
    classified_ += length;
}

// The block's ill-formed sequences, a bit at the first byte of each.
uint64_t StructureIndex::check_utf8(uint64_t non_ascii) {
    uint64_t bad = 0;
    while (non_ascii != 0) {
        const int bit = __builtin_ctzll(non_ascii);
        const size_t at = classified_ + static_cast<size_t>(bit);
        non_ascii &= non_ascii - 1;
        if (at < utf8_checked_) continue;
        const auto* p = reinterpret_cast<const unsigned char*>(text_ + at);
        const detail::Utf8Step step = detail::utf8_step(p, reinterpret_cast<const unsigned char*>(text_ + size_));
        if (!step.valid) bad |= uint64_t{1} << bit;
        utf8_checked_ = at + step.length;
    }
    return bad;
}

void StructureIndex::skip_to(const char* p) {
    const auto target = static_cast<size_t>(p - text_);
    if (target >= classified_) {
        // Past what is classified: the next block starts there.
        count_ = 0;
        cursor_ = 0;
        classified_ = target;
        // Whoever took the value may take the next too: classify a block
        // at a time again at first.
        chunk_ = 64;
        in_string_ = 0;
        odd_backslashes_ = false;
        other_ = 0;
        return;
    }
    while (cursor_ < count_ && starts_[cursor_] < target) ++cursor_;
}

void StructureIndex::refill() {
    count_ = 0;
    cursor_ = 0;
    const size_t chunk_end = std::min(size_, classified_ + chunk_);
    chunk_ = std::min(chunk_ * 2, kChunkBytes);
#ifdef VYX_JSON_AVX2
    if (avx2_) {
        refill_avx2(chunk_end);
    } else
#endif
    {
        while (classified_ < chunk_end && !doubtful_) {
            char padded[64];
            size_t length = 0;
            const char* at = block(padded, length);
            absorb(classify_plain_inline(at), length);
        }
    }
    // A string still open at the end is unterminated. Known only here, but
    // the reader hands on no string before its closing quote's token.
    if (classified_ == size_ && in_string_ != 0) doubtful_ = true;
}

#ifdef VYX_JSON_AVX2
// Only what stands between the pragmas is built for AVX2, and it runs only
// where the processor has it.
#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace {

__attribute__((always_inline)) inline uint64_t bits(__m256i low, __m256i high) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
           (static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32);
}

__attribute__((always_inline)) inline uint64_t equal(__m256i low, __m256i high, char c) {
    return bits(_mm256_cmpeq_epi8(low, _mm256_set1_epi8(c)), _mm256_cmpeq_epi8(high, _mm256_set1_epi8(c)));
}

__attribute__((always_inline)) inline Masks classify_avx2_inline(const char* block) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
    // '[' and ']' differ from '{' and '}' by the 0x20 bit alone.
    const __m256i lo_folded = _mm256_or_si256(lo, _mm256_set1_epi8(0x20));
    const __m256i hi_folded = _mm256_or_si256(hi, _mm256_set1_epi8(0x20));
    Masks m;
    m.quote = equal(lo, hi, '"');
    m.backslash = equal(lo, hi, '\\');
    m.blank = equal(lo, hi, ' ') | equal(lo, hi, '\t') | equal(lo, hi, '\n') | equal(lo, hi, '\r');
    m.operators = equal(lo_folded, hi_folded, '{') | equal(lo_folded, hi_folded, '}') | equal(lo, hi, ':') |
                  equal(lo, hi, ',');
    m.non_ascii = bits(lo, hi);
    // Signed: bytes of 0x80 and above count as below 0x20 too.
    m.control = bits(_mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), lo), _mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), hi)) &
                ~m.non_ascii;
    return m;
}

}  // namespace

Masks detail::classify_avx2(const char* block) { return classify_avx2_inline(block); }

void StructureIndex::refill_avx2(size_t chunk_end) {
    while (classified_ < chunk_end && !doubtful_) {
        char padded[64];
        size_t length = 0;
        const char* at = block(padded, length);
        absorb(classify_avx2_inline(at), length);
    }
}

#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#else
Masks detail::classify_avx2(const char* block) { return classify_plain_inline(block); }
#endif

}  // namespace vyx::json
