// sin, cos and tan to float precision wherever the pass is compiled:
//   float preciseSin(float a), vec2 preciseSin(vec2 a), vec3 preciseSin(vec3 a)
//   float preciseCos(float a), vec2 preciseCos(vec2 a), vec3 preciseCos(vec3 a)
//   float preciseTan(float a)
// Every pass takes its sines, cosines and tangents from here; the built-ins
// only in const declarations, which the compiler folds exactly (the build
// refuses them anywhere else). Nothing has to be defined before the include.
//
// GLSL leaves the built-ins' accuracy to the implementation, and the
// implementations differ most there: Mesa's llvmpipe is within a unit in the
// last place, SwiftShader (WebGL 2 and Vulkan without a graphics card) errs by
// up to 1.9e-4 at any argument, and graphics cards' compilers by amounts of
// their own (the arguments here reach above 1000: scene 4's wing beat).
// That is enough to move hard ring edges and ray-marched silhouettes by a
// tenth of a pixel and whole cells of the display filter. So every text, the
// desktop's and the OpenGL ES one alike, computes them here in plain float
// operations, by the method of Mesa's llvmpipe (a reduction by multiples of
// pi/4 in three steps, then a short polynomial, as in Cephes' sinf), and every
// implementation draws the same sines. A compiler may fuse the multiply-adds
// into one rounding each, or not, which leaves two implementations within a
// few units in the last place.
#ifndef LIB_PRECISE_TRIG_GLSL
#define LIB_PRECISE_TRIG_GLSL

float preciseSinOrCos(float a, bool wantCos)
{
    float xabs = abs(a);
    int j = (int(xabs * 1.27323954473516) + 1) & ~1;  // 4 / pi
    float y = float(j);
    int octant = wantCos ? j - 2 : j;
    int signBit = wantCos ? ((~octant) & 4) << 29 : (floatBitsToInt(a) ^ (j << 29)) & (1 << 31);

    // x = xabs - y * pi / 4, with pi / 4 in three parts; the first two have
    // so few bits that their products with y are exact.
    float x = xabs - y * 0.78515625;
    x = x - y * 2.4187564849853515625e-4;
    x = x - y * 3.77489497744594108e-8;
    float z = x * x;

    float c = (2.443315711809948e-5 * z - 1.388731625493765e-3) * z + 4.166664568298827e-2;
    float cosine = (c * z * z - z * 0.5) + 1.0;

    float s = (-1.9515295891e-4 * z + 8.3321608736e-3) * z - 1.6666654611e-1;
    float sine = s * z * x + x;

    float r = (octant & 2) == 0 ? sine : cosine;
    return clamp(intBitsToFloat(floatBitsToInt(r) ^ signBit), -1.0, 1.0);
}

float preciseSin(float a) { return preciseSinOrCos(a, false); }
float preciseCos(float a) { return preciseSinOrCos(a, true); }
vec2 preciseSin(vec2 a) { return vec2(preciseSin(a.x), preciseSin(a.y)); }
vec2 preciseCos(vec2 a) { return vec2(preciseCos(a.x), preciseCos(a.y)); }
vec3 preciseSin(vec3 a) { return vec3(preciseSin(a.x), preciseSin(a.y), preciseSin(a.z)); }
vec3 preciseCos(vec3 a) { return vec3(preciseCos(a.x), preciseCos(a.y), preciseCos(a.z)); }
float preciseTan(float a) { return preciseSin(a) / preciseCos(a); }

#endif  // LIB_PRECISE_TRIG_GLSL
