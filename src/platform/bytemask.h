// Which of 16 bytes are among a small set of bytes, as the bits of one
// word: bit i stands for byte i.  With it the same-day check tests a
// record's bytes sixteen at a time instead of one at a time.
#ifndef TARVEL_BYTEMASK_H
#define TARVEL_BYTEMASK_H

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const int MASK_BYTES = 16;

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

#endif
