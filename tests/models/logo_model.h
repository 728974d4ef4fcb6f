#pragma once
// CPU twin of what the block-letter logo library (shaders/lib/logo.glsl)
// moves with time: where its two cutter slabs stand.

#include "glsl_math.h"

namespace vesk::logo {

// Centre x of cutter slab 1 or 2 at time t: the slabs sweep towards -x from
// x = 5, slab 1 at 3.5 units per second wrapping after 21 units, slab 2 at
// 2.23 units per second wrapping after 17.
inline double cutter_slab_centre(int slab, double t)
{
    return slab == 1 ? 5.0 - glsl::mod(3.5 * t, 21.0) : 5.0 - glsl::mod(2.23 * t, 17.0);
}

}  // namespace vesk::logo
