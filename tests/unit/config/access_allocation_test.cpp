// The access check is a lookup plus matches: apart from the copies of the grants it returns, it
// allocates nothing. Counted with a replaced global operator new, so this lives in its own binary.

#include "config/access.hpp"
#include "config/app_context.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// The replacements below pair malloc with free on purpose; inlined into callers, the compiler
// would take them for a mismatched new and free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
} // namespace

void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace brisquel::config {
namespace {

template <typename F> long count_allocations(F&& f) {
    allocations = 0;
    counting = true;
    f();
    counting = false;
    return allocations.load();
}

TEST(AccessAllocationTest, RefusedChecksAllocateNothing) {
    const AppContext ctx = *build_app_context(AssetStore{});
    const Origin local = Origin::local();
    const Origin remote =
        Origin::remote(*Url::parse("https://evil.example/some/long/path/that/is/not/short?q=1"));
    const Origin bare = Origin::remote(*Url::parse("https://varnolux.com/"));
    struct Case {
        const char* command;
        const char* label;
        const Origin* origin;
    };
    const Case refused[] = {
        {"plugin:window|maximize", "main", &local}, {"plugin:window|close", "Main", &local},
        {"plugin:window|close", "main", &remote},   {"plugin:window|close", "other", &bare},
        {"plugin:window", "main", &local},
    };
    for (const Case& c : refused) {
        std::optional<std::vector<CommandGrant>> result;
        const long n = count_allocations(
            [&] { result = check_access(ctx.access, c.command, c.label, c.label, *c.origin); });
        EXPECT_FALSE(result.has_value()) << c.command;
        EXPECT_EQ(n, 0) << c.command << " " << c.label;
    }
}

TEST(AccessAllocationTest, GrantedChecksAllocateOnlyTheReturnedCopies) {
    const AppContext ctx = *build_app_context(AssetStore{});
    const Origin local = Origin::local();
    const Origin bare = Origin::remote(*Url::parse("https://varnolux.com/a/b?c#d"));
    for (const Origin* origin : {&local, &bare}) {
        std::optional<std::vector<CommandGrant>> result;
        const long during_check = count_allocations(
            [&] { result = check_access(ctx.access, "plugin:window|close", "main", "main", *origin); });
        ASSERT_TRUE(result.has_value());
        std::vector<CommandGrant> copy;
        const long copying = count_allocations([&] { copy = *result; });
        EXPECT_GT(copying, 0);
        EXPECT_EQ(during_check, copying);
    }
}

} // namespace
} // namespace brisquel::config
