// Block-letter logo: the word VESK in extruded block letters standing at the
// world origin, and the two moving cutter slabs that cut slits through it.
//
// Interface for an including pass. It provides:
//   float logoSDF(vec3 p)
//       the word's signed distance bound. The word has one material: the
//       pass's sceneSDF reports renderGroup -1 and renderGroupRatio 0 for it,
//       so it is lit with material 2 (color2) alone.
//   float cutterSlabSDF(vec3 p, float centreX)
//       one slit slab centred at (centreX, 0, 0).
//   float cutterSlabsSDF(float logo, vec3 p, float t)
//       the distance logo minus slab 1, then minus slab 2, with the slabs
//       where they stand at time t.
// Nothing has to be defined before the include: the file includes the
// helpers it uses itself (sdfBox, sdfCappedCylinder, rotate, unionSDF,
// differenceSDF, PI_BY_2); the ray-marching framework includes them too.
//
// Letter design. Everything lies on a grid of LOGO_UNIT = 0.25 world units:
// strokes one unit wide, extruded three units deep (z from -0.375 to 0.375),
// letters 14 units tall (y from -7 to 7 units), half a unit between letters.
// The cameras look from negative z, so world +x is on the screen's left: the
// letters are laid out in the mirrored coordinate screen x = -world x and read
// left to right on screen. The word spans world x from about -2.95 to 3 and
// y from -1.75 to 1.75.
//   V  two stems running into two arms slanted by 0.7 rad that meet in a
//      pointed foot;
//   E  a stem and three bars;
//   S  four ring pieces of outer radius 3 units (two half rings, two quarter
//      rings), opened by boxes and joined by two short straight strokes;
//   K  a stem and two arms slanted by 0.7 rad.
#ifndef LIB_LOGO_GLSL
#define LIB_LOGO_GLSL

#include "lib/precise_trig.glsl"

#include "lib/pi.glsl"
#include "lib/rotation.glsl"
#include "lib/sdf_booleans.glsl"
#include "lib/sdf_shapes.glsl"

const float LOGO_UNIT = 0.25;
const float LOGO_HALF_DEPTH = 1.5 * LOGO_UNIT;
const float LOGO_SLANT = 0.7;
// A stroke turned by 0.7 rad from the vertical runs tan(0.7) units across per
// unit it climbs, and is 1/cos(0.7) units wide measured horizontally.
const float LOGO_RUN_PER_CLIMB = 0.842288;
const float LOGO_SLANT_HALF_WIDTH = 0.652703;
// Left edges of the letters on the screen-x axis, in units.
const float LOGO_V_LEFT = -12.0;
const float LOGO_E_LEFT = -4.5;
const float LOGO_S_LEFT = -0.5;
const float LOGO_K_LEFT = 6.0;

// A straight stroke: the box between two corners (units, letter frame).
float logoBar(vec2 q, vec2 lo, vec2 hi, float z)
{
    vec2 centre = 0.5 * (lo + hi) * LOGO_UNIT;
    vec2 halfSize = 0.5 * (hi - lo) * LOGO_UNIT;
    return sdfBox(vec3(q - centre, z), vec3(halfSize, LOGO_HALF_DEPTH));
}

// A slanted stroke: a one-unit wide box of the given half-length around its
// centre (both in units), turned by angle about the depth axis.
float logoSlant(vec2 q, vec2 centre, float halfLength, float angle, float z)
{
    vec3 local = rotate(vec3(q - centre * LOGO_UNIT, z), 0.0, 0.0, angle);
    return sdfBox(local, vec3(0.5 * LOGO_UNIT, halfLength * LOGO_UNIT, LOGO_HALF_DEPTH));
}

// A full ring of outer radius r units around centre (units), axis along z:
// a cylinder minus a coaxial one a unit smaller that cuts clean through.
float logoRing(vec2 q, vec2 centre, float r, float z)
{
    vec3 axial = rotate(vec3(q - centre * LOGO_UNIT, z), PI_BY_2, 0.0, 0.0);
    float outer = sdfCappedCylinder(axial, LOGO_HALF_DEPTH, r * LOGO_UNIT);
    float inner = sdfCappedCylinder(axial, 2.0 * LOGO_HALF_DEPTH, (r - 1.0) * LOGO_UNIT);
    return differenceSDF(outer, inner);
}

// An opening box between two corners (units) that cuts through the depth.
float logoCut(vec2 q, vec2 lo, vec2 hi, float z)
{
    vec2 centre = 0.5 * (lo + hi) * LOGO_UNIT;
    vec2 halfSize = 0.5 * (hi - lo) * LOGO_UNIT;
    return sdfBox(vec3(q - centre, z), vec3(halfSize, 2.0 * LOGO_HALF_DEPTH));
}

// An opening box of the given half-width and half-length (units) around its
// centre (units), turned by angle about the depth axis.
float logoSlantCut(vec2 q, vec2 centre, vec2 halfSize, float angle, float z)
{
    vec3 local = rotate(vec3(q - centre * LOGO_UNIT, z), 0.0, 0.0, angle);
    return sdfBox(local, vec3(halfSize * LOGO_UNIT, 2.0 * LOGO_HALF_DEPTH));
}

// Pieces that meet along a shared face overlap a little (or a lot) rather
// than only touch: where two pieces merely touch, the distance inside the
// letter is zero on the shared face, and the normal estimated next to it
// would show the seam.

// V, 7 units wide.
float logoV(vec2 q, float z)
{
    // Stems down to just above where the arms' outer edges leave them
    // (y -2.84); the arms cover the stems' lower ends.
    float d = unionSDF(logoBar(q, vec2(0.0, -2.75), vec2(1.0, 7.0), z),
                       logoBar(q, vec2(6.0, -2.75), vec2(7.0, 7.0), z));
    // Arms: centre lines from the stems' centres (x 0.5 and 6.5) to x 3.5,
    // where they cross just high enough for the outer edges to meet in a
    // point at the foot (3.5, -7). Each arm runs a unit past both ends; past the
    // crossing it is cut away beyond the other arm's outer edge, and its upper
    // end is trimmed to the stem's outer edge.
    float crossY = -7.0 + LOGO_SLANT_HALF_WIDTH / LOGO_RUN_PER_CLIMB;
    float climb = 3.0 / LOGO_RUN_PER_CLIMB;
    float halfLength = 0.5 * length(vec2(3.0, climb)) + 1.0;
    vec2 leftMid = vec2(2.0, crossY + 0.5 * climb);
    vec2 rightMid = vec2(7.0 - leftMid.x, leftMid.y);
    // Unit vectors across the arms, pointing to their outer (lower) sides.
    vec2 leftOut = vec2(-preciseCos(LOGO_SLANT), -preciseSin(LOGO_SLANT));
    vec2 rightOut = vec2(preciseCos(LOGO_SLANT), -preciseSin(LOGO_SLANT));
    float left = differenceSDF(logoSlant(q, leftMid, halfLength, LOGO_SLANT, z),
                               logoSlantCut(q, rightMid + 2.5 * rightOut, vec2(2.0, 10.0), -LOGO_SLANT, z));
    float right = differenceSDF(logoSlant(q, rightMid, halfLength, -LOGO_SLANT, z),
                                logoSlantCut(q, leftMid + 2.5 * leftOut, vec2(2.0, 10.0), LOGO_SLANT, z));
    d = unionSDF(d, unionSDF(left, right));
    d = differenceSDF(d, logoCut(q, vec2(-3.0, -8.0), vec2(0.0, 0.0), z));
    return differenceSDF(d, logoCut(q, vec2(7.0, -8.0), vec2(10.0, 0.0), z));
}

// E, 3.5 units wide.
float logoE(vec2 q, float z)
{
    float d = logoBar(q, vec2(0.0, -6.5), vec2(1.0, 6.5), z);
    d = unionSDF(d, logoBar(q, vec2(0.0, 6.0), vec2(3.5, 7.0), z));
    d = unionSDF(d, logoBar(q, vec2(0.0, -0.5), vec2(3.0, 0.5), z));
    return unionSDF(d, logoBar(q, vec2(0.0, -7.0), vec2(3.5, -6.0), z));
}

// S, 6 units wide.
float logoS(vec2 q, float z)
{
    // Upper bow: the upper half of a ring, then down the left side.
    float d = differenceSDF(logoRing(q, vec2(3.0, 4.0), 3.0, z),
                            logoCut(q, vec2(-1.0, 0.0), vec2(7.0, 4.0), z));
    d = unionSDF(d, logoBar(q, vec2(0.0, 2.45), vec2(1.0, 4.05), z));
    // Spine: the lower-left quarter of one ring into the upper-right quarter
    // of the next; both end at x 3 with horizontal tangents (each runs on
    // 0.05 units past x 3, which moves its edges by far less than the hit
    // threshold). The two boxes
    // that open each ring overlap: boxes that only touched would leave a
    // sheet of zero thickness standing where their faces meet.
    float upperSpine = differenceSDF(logoRing(q, vec2(3.0, 2.5), 3.0, z),
                                     logoCut(q, vec2(-1.0, 2.5), vec2(7.0, 6.0), z));
    upperSpine = differenceSDF(upperSpine, logoCut(q, vec2(3.05, -1.0), vec2(7.0, 3.0), z));
    float lowerSpine = differenceSDF(logoRing(q, vec2(3.0, -2.5), 3.0, z),
                                     logoCut(q, vec2(-1.0, -6.0), vec2(7.0, -2.5), z));
    lowerSpine = differenceSDF(lowerSpine, logoCut(q, vec2(-1.0, -3.0), vec2(2.95, 1.0), z));
    d = unionSDF(d, unionSDF(upperSpine, lowerSpine));
    // Lower bow: down the right side, then the lower half of a ring.
    d = unionSDF(d, logoBar(q, vec2(5.0, -4.05), vec2(6.0, -2.45), z));
    return unionSDF(d, differenceSDF(logoRing(q, vec2(3.0, -4.0), 3.0, z),
                                     logoCut(q, vec2(-1.0, -4.0), vec2(7.0, 0.0), z)));
}

// K, about 5.8 units wide.
float logoK(vec2 q, float z)
{
    float d = logoBar(q, vec2(0.0, -7.0), vec2(1.0, 7.0), z);
    // Arms leaving the stem's centre line at y +-1.5 and climbing 5.5 units
    // to the top and bottom, trimmed there and at the stem's outer edge.
    float climb = 5.5;
    float halfLength = 0.5 * length(vec2(climb * LOGO_RUN_PER_CLIMB, climb)) + 1.0;
    vec2 upper = vec2(0.5 + 0.5 * climb * LOGO_RUN_PER_CLIMB, 1.5 + 0.5 * climb);
    d = unionSDF(d, logoSlant(q, upper, halfLength, -LOGO_SLANT, z));
    d = unionSDF(d, logoSlant(q, vec2(upper.x, -upper.y), halfLength, LOGO_SLANT, z));
    d = differenceSDF(d, logoCut(q, vec2(-1.0, 7.0), vec2(9.0, 10.0), z));
    d = differenceSDF(d, logoCut(q, vec2(-1.0, -10.0), vec2(9.0, -7.0), z));
    return differenceSDF(d, logoCut(q, vec2(-3.0, -8.0), vec2(0.0, 8.0), z));
}

float logoSDF(vec3 p)
{
    vec2 q = vec2(-p.x, p.y);  // screen x: world +x is on the screen's left
    float d = logoV(q - vec2(LOGO_V_LEFT * LOGO_UNIT, 0.0), p.z);
    d = unionSDF(d, logoE(q - vec2(LOGO_E_LEFT * LOGO_UNIT, 0.0), p.z));
    d = unionSDF(d, logoS(q - vec2(LOGO_S_LEFT * LOGO_UNIT, 0.0), p.z));
    return unionSDF(d, logoK(q - vec2(LOGO_K_LEFT * LOGO_UNIT, 0.0), p.z));
}

// A slit 0.6 wide, 20 high and 2 deep, tilted by 0.5 rad about the depth axis.
float cutterSlabSDF(vec3 p, float centreX)
{
    return sdfBox(rotate(p - vec3(centreX, 0.0, 0.0), 0.0, 0.0, 0.5), vec3(0.3, 10.0, 1.0));
}

// The slabs sweep towards -x: slab 1 at 3.5 units per second, wrapping every
// 6 s; slab 2 at 2.23 units per second, wrapping every 7.6233 s.
float cutterSlabsSDF(float logo, vec3 p, float t)
{
    float d = differenceSDF(logo, cutterSlabSDF(p, 5.0 - mod(3.5 * t, 21.0)));
    return differenceSDF(d, cutterSlabSDF(p, 5.0 - mod(2.23 * t, 17.0)));
}

#endif  // LIB_LOGO_GLSL
