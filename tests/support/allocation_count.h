#pragma once
// The allocations made on the calling thread, counted, for the tests that
// check that the frame path allocates nothing. A test program counts them
// when it is built with allocation_count.cpp (its test_<name>.cmake adds the
// file): that file replaces the global operator new and the C library's
// malloc, calloc and realloc with versions that count the calls made on the
// calling thread and forward to glibc's allocator. Calls of operator new are
// counted wherever they come from (the project's code and the C++ library
// on its behalf); calls of the malloc family are counted separately for the
// calls made from the program's own code (the project is linked in
// statically) and for all of them, which includes the OpenGL driver's own.
//
// Only with glibc's allocator and without a sanitizer (whose allocator
// cannot be replaced); elsewhere the counts stay at zero and
// kAllocationsCounted is false.

#include <cstdlib>  // the C library's own macros: __GLIBC__

namespace vesk::testing {

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
constexpr bool kAllocationsCounted = true;
#else
constexpr bool kAllocationsCounted = false;
#endif

struct Allocations {
    long news = 0;         // operator new, any form
    long own_mallocs = 0;  // malloc, calloc, realloc called from this program's code
    long all_mallocs = 0;  // malloc, calloc, realloc called from anywhere

    Allocations operator-(const Allocations& earlier) const
    {
        return {news - earlier.news, own_mallocs - earlier.own_mallocs, all_mallocs - earlier.all_mallocs};
    }
};

// The calls made on this thread so far.
Allocations allocations_so_far();

// Expects the counters to see an allocation of every kind the tests count
// (without it, a count of zero could mean that the counting is not in place).
void expect_every_kind_counted();

}  // namespace vesk::testing
