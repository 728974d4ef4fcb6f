// The counting allocator of allocation_count.h.

#include "allocation_count.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

// Counts allocations per thread by standing in for the global allocation functions: each
// replacement bumps this thread's counters, then forwards to glibc's __libc_ entry points. Because
// operator new forwards there directly and not through malloc, it shows up in news alone. Tests
// take a snapshot before and after the code they check and subtract. The counters start from
// constants, so using them inside malloc runs no initializer.
thread_local vesk::testing::Allocations t_allocations;

// Keeps the compiler from proving an allocation unused and removing it.
void escape(void* pointer)
{
    asm volatile("" : : "g"(pointer) : "memory");
}

}  // namespace

namespace vesk::testing {

Allocations allocations_so_far()
{
    return t_allocations;
}

// Needs kAllocationsCounted: without the replacements the counters stay at zero and the first two
// expectations fail.
void expect_every_kind_counted()
{
    const Allocations before = allocations_so_far();
    std::vector<int>* vector = new std::vector<int>(64);
    escape(vector);
    delete vector;
    void* block = std::malloc(100);
    escape(block);
    std::free(block);
    // The difference is taken before the EXPECT macros run, so that allocations made by gtest stay
    // out of it.
    const Allocations made = allocations_so_far() - before;
    // One call for the vector object and one for its 64 ints; neither reaches own_mallocs.
    EXPECT_EQ(made.news, 2) << "the vector and its elements";
    EXPECT_EQ(made.own_mallocs, 1);
    EXPECT_GE(made.all_mallocs, made.own_mallocs);
}

}  // namespace vesk::testing

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
static_assert(vesk::testing::kAllocationsCounted);

// The bounds of this program's code, from the linker.
extern "C" char __executable_start;
// Only the addresses of these two symbols matter; the chars are never read.
extern "C" char etext;

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

void count_malloc(const void* caller)
{
    ++t_allocations.all_mallocs;
    // The end is exclusive. A call from a shared library returns outside this range and raises
    // all_mallocs alone.
    if (caller >= &__executable_start && caller < &etext)
        ++t_allocations.own_mallocs;
}

void* counted_new(std::size_t size)
{
    ++t_allocations.news;
    // Zero bytes become one, because operator new must give a non-null pointer on success and the
    // callers take null as failure.
    return __libc_malloc(size == 0 ? 1 : size);
}

void* counted_aligned_new(std::size_t size, std::align_val_t alignment)
{
    ++t_allocations.news;
    return __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
}

}  // namespace

extern "C" {
void* malloc(std::size_t size)
{
    // The return address is taken here, not in count_malloc, where it could point into this malloc
    // and make every caller look like the program's own.
    count_malloc(__builtin_return_address(0));
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size)
{
    count_malloc(__builtin_return_address(0));
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size)
{
    // One call counts once, whether the block grows in place, moves or is new.
    count_malloc(__builtin_return_address(0));
    return __libc_realloc(pointer, size);
}
void free(void* pointer)
{
    __libc_free(pointer);
}
}

void* operator new(std::size_t size)
{
    if (void* memory = counted_new(size))
        return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    // Counted by the operator new it calls; counting here too would double it.
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // Calls counted_new, not the throwing form, so failure comes back as null.
    return counted_new(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return counted_new(size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (void* memory = counted_aligned_new(size, alignment))
        return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return operator new(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return counted_aligned_new(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return counted_aligned_new(size, alignment);
}
// clang-format off
void operator delete(void* pointer) noexcept { __libc_free(pointer); }
// Every form can use __libc_free, since plain and aligned blocks alike come from glibc's heap.
void operator delete[](void* pointer) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(pointer); }
// clang-format on

#endif
