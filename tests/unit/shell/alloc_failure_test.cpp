// Runs with the program's own allocation functions linked in.

#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <vector>

namespace {

// Too large for any allocator, but small enough that the size itself is no overflow.
constexpr std::size_t impossible = std::size_t{1} << 62;

// Keeps the optimiser from dropping an allocation whose result is never used, which it may do
// with a new-expression.
[[maybe_unused]] void keep(void* p) { asm volatile("" : : "r"(p) : "memory"); }

// The address sanitizer reports a failed allocation itself, before ours can: the sanitizer build
// has no such test, rather than one that always skips.
#if !defined(__SANITIZE_ADDRESS__)
TEST(AllocFailureDeathTest, AFailedAllocationReportsItsSizeAndAborts) {
    volatile std::size_t size = impossible;
    EXPECT_DEATH({ keep(new char[size]); },
                 "^memory allocation of 4611686018427387904 bytes failed\n$");
    EXPECT_DEATH({ keep(::operator new(size, std::align_val_t{64})); },
                 "^memory allocation of 4611686018427387904 bytes failed\n$");
}
#endif

TEST(AllocFailureTest, EveryFormAllocatesAndReleasesAsUsual) {
    std::vector<std::vector<int>> nested(100, std::vector<int>(100, 7));
    EXPECT_EQ(nested[99][99], 7);
    struct alignas(128) Wide {
        char bytes[128];
    };
    auto* wide = new Wide[3];
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide) % 128, 0u);
    delete[] wide;
    auto* empty = new (std::nothrow) char[0];
    EXPECT_NE(empty, nullptr);
    delete[] empty;
}

} // namespace
