// The C library's heap, for tarvel alone.  tarvel allocates nothing, but
// localtime() does: the time-zone file, its stdio buffer.  The C library's
// own heap would grow with brk and seed itself from getrandom, at every
// boot, for a few KiB used once.  Here they come from a fixed arena in the
// program's image instead; what does not fit gets pages of its own.
//
// One thread, a handful of blocks a run: a block freed last gives its
// space back, any other stays used until the program ends.
#include <errno.h>
#include <malloc.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Every block starts after a header like this, just before the address
// handed out.  pBase is null for a block in the arena.
struct Block_Header {
	void *pBase;		// start of the block's own pages
	size_t nLength;		// their length; in the arena, the mark before it
	size_t nSize;		// bytes the caller may use
	size_t nUnused;
};

const size_t ALIGNMENT = 16;
const size_t HEADER = sizeof(Block_Header);
static_assert(HEADER % ALIGNMENT == 0, "a header keeps blocks aligned");

alignas(ALIGNMENT) unsigned char Arena[64 * 1024];
size_t nArenaUsed;

Block_Header *Header_Of(void *pBlock)
{
	return (Block_Header *)((unsigned char *)pBlock - HEADER);
}

size_t Round_Up(size_t n, size_t nTo)
{
	return (n + nTo - 1) & ~(nTo - 1);
}

bool Last_In_Arena(Block_Header *Header, void *pBlock)
{
	return Header->pBase == nullptr && (unsigned char *)pBlock + Header->nSize == Arena + nArenaUsed;
}

// nAlign: a power of two.
void *Allocate(size_t nSize, size_t nAlign)
{
	Block_Header *Header;
	unsigned char *pBlock;
	size_t nOffset;

	if (nAlign < ALIGNMENT)
		nAlign = ALIGNMENT;
	if (nSize > PTRDIFF_MAX / 2 || nAlign > PTRDIFF_MAX / 4) {
		errno = ENOMEM;
		return nullptr;
	}
	nSize = Round_Up(nSize, ALIGNMENT);

	nOffset = Round_Up((uintptr_t)(Arena + nArenaUsed + HEADER), nAlign) - (uintptr_t)Arena;
	if (nOffset <= sizeof Arena && nSize <= sizeof Arena - nOffset) {
		pBlock = Arena + nOffset;
		Header = Header_Of(pBlock);
		Header->pBase = nullptr;
		Header->nLength = nArenaUsed;
		nArenaUsed = nOffset + nSize;
	} else {
		size_t nLength = HEADER + nAlign + nSize;
		void *pBase = mmap(nullptr, nLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

		if (pBase == MAP_FAILED) {
			errno = ENOMEM;
			return nullptr;
		}
		pBlock = (unsigned char *)Round_Up((uintptr_t)pBase + HEADER, nAlign);
		Header = Header_Of(pBlock);
		Header->pBase = pBase;
		Header->nLength = nLength;
	}
	Header->nSize = nSize;
	return pBlock;
}

bool Power_Of_Two(size_t n)
{
	return n != 0 && (n & (n - 1)) == 0;
}

}  // namespace

extern "C" {

void *malloc(size_t nSize) noexcept
{
	return Allocate(nSize, ALIGNMENT);
}

void free(void *pBlock) noexcept
{
	Block_Header *Header;

	if (pBlock == nullptr)
		return;
	Header = Header_Of(pBlock);
	if (Last_In_Arena(Header, pBlock))
		nArenaUsed = Header->nLength;
	else if (Header->pBase != nullptr)
		munmap(Header->pBase, Header->nLength);
}

void *calloc(size_t nCount, size_t nSize) noexcept
{
	size_t nTotal;
	void *pBlock;

	if (__builtin_mul_overflow(nCount, nSize, &nTotal)) {
		errno = ENOMEM;
		return nullptr;
	}
	pBlock = Allocate(nTotal, ALIGNMENT);
	if (pBlock != nullptr)
		memset(pBlock, 0, nTotal);
	return pBlock;
}

void *realloc(void *pBlock, size_t nSize) noexcept
{
	Block_Header *Header;
	void *pMoved;

	if (pBlock == nullptr)
		return Allocate(nSize, ALIGNMENT);
	if (nSize == 0) {
		free(pBlock);
		return nullptr;
	}
	Header = Header_Of(pBlock);
	if (nSize <= Header->nSize)
		return pBlock;
	if (Last_In_Arena(Header, pBlock) && nSize <= PTRDIFF_MAX / 2 &&
	    (unsigned char *)pBlock - Arena + Round_Up(nSize, ALIGNMENT) <= sizeof Arena) {
		Header->nSize = Round_Up(nSize, ALIGNMENT);
		nArenaUsed = (unsigned char *)pBlock - Arena + Header->nSize;
		return pBlock;
	}
	pMoved = Allocate(nSize, ALIGNMENT);
	if (pMoved == nullptr)
		return nullptr;
	memcpy(pMoved, pBlock, Header->nSize);
	free(pBlock);
	return pMoved;
}

void *memalign(size_t nAlign, size_t nSize) noexcept
{
	if (!Power_Of_Two(nAlign)) {
		errno = EINVAL;
		return nullptr;
	}
	return Allocate(nSize, nAlign);
}

void *aligned_alloc(size_t nAlign, size_t nSize) noexcept
{
	return memalign(nAlign, nSize);
}

int posix_memalign(void **ppBlock, size_t nAlign, size_t nSize) noexcept
{
	void *pBlock;

	if (!Power_Of_Two(nAlign) || nAlign % sizeof(void *) != 0)
		return EINVAL;
	pBlock = Allocate(nSize, nAlign);
	if (pBlock == nullptr)
		return ENOMEM;
	*ppBlock = pBlock;
	return 0;
}

void *valloc(size_t nSize) noexcept
{
	return Allocate(nSize, (size_t)sysconf(_SC_PAGESIZE));
}

void *pvalloc(size_t nSize) noexcept
{
	size_t nPage = (size_t)sysconf(_SC_PAGESIZE);

	if (nSize > PTRDIFF_MAX / 2) {
		errno = ENOMEM;
		return nullptr;
	}
	return Allocate(Round_Up(nSize, nPage), nPage);
}

size_t malloc_usable_size(void *pBlock) noexcept
{
	return pBlock == nullptr ? 0 : Header_Of(pBlock)->nSize;
}

}  // extern "C"
