#pragma once
// Start-up failures that the tests provoke on purpose: a fragment shader that
// does not compile, quad text that does not import, a render target that is
// incomplete. Only a test build of the demo (compiled with
// VESK_STARTUP_FAULTS) reads the environment variable VESK_FAULT
// ("shader", "model" or "target"); in the shipped program every check is a
// constant false and the start-up is exactly as written.

#ifdef VESK_STARTUP_FAULTS
#include <cstdlib>
#include <cstring>
#endif

namespace vesk {

#ifdef VESK_STARTUP_FAULTS
inline bool startup_fault(const char* name)
{
    const char* chosen = std::getenv("VESK_FAULT");
    return chosen != nullptr && std::strcmp(chosen, name) == 0;
}
#else
constexpr bool startup_fault(const char*)
{
    return false;
}
#endif

}  // namespace vesk
