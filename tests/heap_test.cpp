// tarvel's own C library heap, linked into this test as into tarvel: every
// allocation here, the test framework's included, comes from it.
#include <gtest/gtest.h>

#include <errno.h>
#include <malloc.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

bool Filled(const void *p, size_t n, unsigned char c)
{
	for (size_t i = 0; i < n; i++)
		if (((const unsigned char *)p)[i] != c)
			return false;
	return true;
}

TEST(Heap, BlocksAreAlignedAndKeepTheirBytes)
{
	// In the arena, across its end, and far past it on pages of their own.
	const struct {
		size_t size, align;
	} cases[] = {
	    {0, 16},      {1, 16},    {24, 16},   {4096, 16},     {3000, 64},     {100, 4096},
	    {40000, 16},  {30000, 16}, {1, 65536}, {100000, 16},  {1 << 20, 16},  {5000, 32768},
	};
	std::vector<std::pair<unsigned char *, size_t>> blocks;
	unsigned char mark = 1;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.size);
		void *p = nullptr;
		ASSERT_EQ(posix_memalign(&p, c.align, c.size), 0);
		EXPECT_EQ((uintptr_t)p % c.align, 0u);
		EXPECT_GE(malloc_usable_size(p), c.size);
		memset(p, mark, c.size);
		blocks.push_back({(unsigned char *)p, c.size});
		mark++;
	}
	mark = 1;
	for (auto &block : blocks) {
		EXPECT_TRUE(Filled(block.first, block.second, mark++));
		free(block.first);
	}
}

TEST(Heap, ReallocKeepsTheBytes)
{
	// Grown in place (the last block), moved (another block after it),
	// moved out of the arena, and shrunk.
	char *a = (char *)malloc(100);
	ASSERT_NE(a, nullptr);
	memset(a, 'a', 100);
	a = (char *)realloc(a, 1000);
	ASSERT_NE(a, nullptr);
	EXPECT_TRUE(Filled(a, 100, 'a'));
	memset(a, 'a', 1000);

	char *b = (char *)malloc(10);
	a = (char *)realloc(a, 5000);
	ASSERT_NE(a, nullptr);
	EXPECT_TRUE(Filled(a, 1000, 'a'));
	memset(a, 'a', 5000);

	a = (char *)realloc(a, 200000);
	ASSERT_NE(a, nullptr);
	EXPECT_TRUE(Filled(a, 5000, 'a'));
	EXPECT_EQ(realloc(a, 10), a);
	EXPECT_TRUE(Filled(a, 10, 'a'));
	free(a);
	free(b);

	char *c = (char *)realloc(nullptr, 50);
	ASSERT_NE(c, nullptr);
	EXPECT_EQ(realloc(c, 0), nullptr);
}

TEST(Heap, CallocClearsSpaceGivenBack)
{
	unsigned char *p = (unsigned char *)malloc(2000);
	ASSERT_NE(p, nullptr);
	memset(p, 0xff, 2000);
	free(p);
	unsigned char *q = (unsigned char *)calloc(1000, 2);
	ASSERT_NE(q, nullptr);
	EXPECT_TRUE(Filled(q, 2000, 0));
	free(q);
}

TEST(Heap, RequestsItCannotMeet)
{
	volatile size_t huge = SIZE_MAX / 2;	// kept from the compiler's checks
	errno = 0;
	EXPECT_EQ(calloc(huge, 3), nullptr);
	EXPECT_EQ(errno, ENOMEM);
	errno = 0;
	EXPECT_EQ(malloc(huge * 2 - 8), nullptr);
	EXPECT_EQ(errno, ENOMEM);
	void *p = nullptr;
	EXPECT_EQ(posix_memalign(&p, 24, 10), EINVAL);
	EXPECT_EQ(posix_memalign(&p, 4, 10), EINVAL);
	errno = 0;
	EXPECT_EQ(memalign(48, 10), nullptr);
	EXPECT_EQ(errno, EINVAL);
	free(nullptr);
}

}  // namespace
