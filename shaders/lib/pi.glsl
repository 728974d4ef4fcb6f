// Circle constants: PI, PI_BY_2 and PI_BY_4 (single precision, PI computed as
// acos(-1.0)). Nothing has to be defined before the include.
#ifndef LIB_PI_GLSL
#define LIB_PI_GLSL

const float PI = acos(-1.0);
const float PI_BY_2 = PI / 2.0;
const float PI_BY_4 = PI / 4.0;

#endif  // LIB_PI_GLSL
