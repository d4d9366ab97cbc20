#pragma once
// The reader's processor steps, each beside its plain twin. The plain one
// is the rule; the other takes 16 bytes (SSE2) or a 64-byte block (AVX2)
// at a time and must give exactly what the twin gives, which the tests
// check step against twin. Internal to the reader and its block stage.
#include "engine/json/json_structure.h"

#include <cstddef>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vyx::json::detail {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The dialect's white space: ' ', '\n', '\r', '\t'.
inline bool blank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// A byte that stands in a string as it is and ends nothing: printable
// ASCII other than '"' and '\'.
inline bool plain_byte(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

// Past the blanks from p (end at most).
inline const char* blanks_plain(const char* p, const char* end) {
    while (p < end && blank(*p)) ++p;
    return p;
}

__attribute__((always_inline)) inline const char* blanks(const char* p, const char* end) {
#ifdef __SSE2__
    while (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i blanks = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n'))),
            _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\t'))));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(blanks));
        if (mask != 0xFFFF) return p + __builtin_ctz(~mask);
        p += 16;
    }
#endif
    return blanks_plain(p, end);
}

// Past the plain bytes from p (end at most).
inline const char* plain_run_plain(const char* p, const char* end) {
    while (p < end && plain_byte(static_cast<unsigned char>(*p))) ++p;
    return p;
}

__attribute__((always_inline)) inline const char* plain_run(const char* p, const char* end) {
#ifdef __SSE2__
    while (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Signed: bytes of 0x80 and more count as below 0x20 too.
        const __m128i stop = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('"')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'))),
            _mm_cmplt_epi8(chunk, _mm_set1_epi8(0x20)));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
        if (mask != 0) return p + __builtin_ctz(mask);
        p += 16;
    }
#endif
    return plain_run_plain(p, end);
}

// Past the decimal digits from p (end at most).
inline const char* digit_run_plain(const char* p, const char* end) {
    while (p < end && is_digit(*p)) ++p;
    return p;
}

__attribute__((always_inline)) inline const char* digit_run(const char* p, const char* end) {
#ifdef __SSE2__
    while (end - p >= 16) {
        const __m128i offset = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8('0'));
        // Unsigned: a digit's offset from '0' is at most 9.
        const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(9)), offset);
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(digit));
        if (mask != 0xFFFF) return p + __builtin_ctz(~mask);
        p += 16;
    }
#endif
    return digit_run_plain(p, end);
}

// The block stage's classifiers of 64 bytes (json_structure.cpp): the
// plain one, and the AVX2 one, to be called only where the processor has
// AVX2 (on a build without it, the plain one).
Masks classify_plain(const char* block);
Masks classify_avx2(const char* block);

}  // namespace vyx::json::detail
