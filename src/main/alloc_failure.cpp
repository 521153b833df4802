// The global allocation functions of the program. A failed allocation writes "memory allocation of
// N bytes failed" to standard error and aborts: nothing in the program recovers from running out
// of memory, and the report has to name the size, which a new-handler never learns.
//
// Every replaceable form is defined here, so memory from one form is always released by the
// matching one: plain blocks come from malloc and go to free, aligned ones from aligned_alloc.

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <new>
#include <string_view>

namespace {

[[noreturn]] void allocation_failed(std::size_t size) noexcept {
    // No allocation and no stdio here: the report must get out while memory is exhausted.
    char text[80] = "memory allocation of ";
    char* end = text + 21;
    end = std::to_chars(end, text + sizeof(text) - 16, size).ptr;
    for (const char c : std::string_view(" bytes failed\n"))
        *end++ = c;
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, text, static_cast<std::size_t>(end - text));
    std::abort();
}

void* allocate(std::size_t size) noexcept {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        allocation_failed(size);
    return block;
}

void* allocate_aligned(std::size_t size, std::align_val_t align) noexcept {
    const auto alignment = static_cast<std::size_t>(align);
    // aligned_alloc wants a size that is a multiple of the alignment.
    std::size_t rounded = size == 0 ? alignment : (size + alignment - 1) / alignment * alignment;
    if (rounded < size)
        allocation_failed(size);
    void* block = std::aligned_alloc(alignment, rounded);
    if (block == nullptr)
        allocation_failed(size);
    return block;
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) { return allocate_aligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return allocate_aligned(size, align); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return allocate_aligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return allocate_aligned(size, align);
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
