// peluxdiagnose's mask: 16 characters of a text compared at once, where the processor can, for
// the readers that ask a few questions of every character.
#pragma once

#if defined(__SSE2__) && __SIZEOF_WCHAR_T__ == 4
#include <emmintrin.h>

#include <cstddef>

// Defined where blocks of 16 characters can be compared at once; elsewhere the readers go one
// character after another, and find the same.
#define DIAGNOSE_MASK_BLOCKS 1

namespace masking {
namespace blocks {

// The 16 characters from `from` as bytes: ASCII as it stands, any other character as a byte of
// 128 or more.
inline __m128i Bytes(const wchar_t* from) {
  const __m128i* words = reinterpret_cast<const __m128i*>(from);
  return _mm_packus_epi16(_mm_packs_epi32(_mm_loadu_si128(words), _mm_loadu_si128(words + 1)),
                          _mm_packs_epi32(_mm_loadu_si128(words + 2), _mm_loadu_si128(words + 3)));
}

// The bytes from `low` to `high`.
inline __m128i In(__m128i bytes, char low, char high) {
  const __m128i shifted = _mm_sub_epi8(bytes, _mm_set1_epi8(low));
  return _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(static_cast<char>(high - low))), shifted);
}

// The bytes equal to `c`.
inline __m128i Of(__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); }

inline __m128i Either(__m128i a, __m128i b) { return _mm_or_si128(a, b); }

// The bytes found, as bit k for the character at k.
inline unsigned Bits(__m128i found) { return static_cast<unsigned>(_mm_movemask_epi8(found)); }

}  // namespace blocks
}  // namespace masking
#endif
