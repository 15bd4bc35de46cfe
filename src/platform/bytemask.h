// Which of 16 bytes are among a small set of bytes, as the bits of one
// word: bit i stands for byte i.  With it the same-day check tests a
// record's bytes sixteen at a time instead of one at a time, and 32 at a
// time on x86-64 processors that have AVX2.
#ifndef TARVEL_BYTEMASK_H
#define TARVEL_BYTEMASK_H

#include <stdint.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#define TARVEL_AVX2 1
#endif

const int MASK_BYTES = 16;
const int WIDE_MASK_BYTES = 64;

// A byte at a time, on any processor: what Byte_Mask must agree with.
inline unsigned Byte_Mask_Plain(const unsigned char *pBytes, const unsigned char *pSet, int nSet)
{
	unsigned nMask = 0;
	int i, j;

	for (i = 0; i < MASK_BYTES; i++)
		for (j = 0; j < nSet; j++)
			if (pBytes[i] == pSet[j])
				nMask |= 1u << i;
	return nMask;
}

inline unsigned Byte_Mask(const unsigned char *pBytes, const unsigned char *pSet, int nSet)
{
#if defined(__SSE2__)
	// All sixteen compared at once; movemask gathers a bit from each.
	__m128i Bytes = _mm_loadu_si128((const __m128i *)pBytes);
	__m128i Found = _mm_setzero_si128();
	int j;

	for (j = 0; j < nSet; j++)
		Found = _mm_or_si128(Found, _mm_cmpeq_epi8(Bytes, _mm_set1_epi8((char)pSet[j])));
	return (unsigned)_mm_movemask_epi8(Found);
#else
	return Byte_Mask_Plain(pBytes, pSet, nSet);
#endif
}

#if defined(TARVEL_AVX2)
// 1 when the processor has AVX2 and the system keeps its registers, so
// that the 32-byte test below may run.
inline int Has_Avx2(void)
{
	unsigned nA, nB, nC, nD, nSaved, nSaved_High;

	if (!__get_cpuid(1, &nA, &nB, &nC, &nD) || (nC & bit_OSXSAVE) == 0 || (nC & bit_AVX) == 0)
		return 0;
	__asm__("xgetbv" : "=a"(nSaved), "=d"(nSaved_High) : "c"(0));
	if ((nSaved & 6) != 6)		// the SSE and AVX registers
		return 0;
	return __get_cpuid_count(7, 0, &nA, &nB, &nC, &nD) && (nB & bit_AVX2) != 0;
}

// Byte_Mask over 64 bytes, 32 at a time, as the bits of a 64-bit word;
// only where Has_Avx2 says so, and called from a function built for it.
__attribute__((target("avx2")))
inline uint64_t Wide_Byte_Mask_Avx2(const unsigned char *pBytes, const unsigned char *pSet, int nSet)
{
	__m256i Low = _mm256_loadu_si256((const __m256i *)pBytes);
	__m256i High = _mm256_loadu_si256((const __m256i *)(pBytes + 32));
	__m256i Found_Low = _mm256_setzero_si256();
	__m256i Found_High = _mm256_setzero_si256();
	int j;

	for (j = 0; j < nSet; j++) {
		__m256i Byte = _mm256_set1_epi8((char)pSet[j]);

		Found_Low = _mm256_or_si256(Found_Low, _mm256_cmpeq_epi8(Low, Byte));
		Found_High = _mm256_or_si256(Found_High, _mm256_cmpeq_epi8(High, Byte));
	}
	return (uint32_t)_mm256_movemask_epi8(Found_Low) |
	    (uint64_t)(uint32_t)_mm256_movemask_epi8(Found_High) << 32;
}
#endif

#endif
