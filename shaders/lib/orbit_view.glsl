// Camera, normal and light shared by the lattice (scene 2) and butterfly
// (scene 4) passes. The including pass defines
//     float sceneDistance(vec3 p);
// its distance bound at a world point, used for the surface normal.
#ifndef LIB_ORBIT_VIEW_GLSL
#define LIB_ORBIT_VIEW_GLSL

float sceneDistance(vec3 p);

// Direction through the pixel at fragCoord for a camera at `eye` that looks at
// the world origin with world up (0, 1, 0). The image plane lies `zoom` in
// front of the eye and spans the frame height by 1 (unit length result).
vec3 originCameraRay(vec3 eye, float zoom, vec2 fragCoord)
{
    vec3 forward = normalize(-eye);
    vec3 right = normalize(cross(vec3(0.0, 1.0, 0.0), forward));
    vec3 up = cross(forward, right);
    vec2 uv = (fragCoord - 0.5 * iResolution.xy) / iResolution.y;
    return normalize(zoom * forward + uv.x * right + uv.y * up);
}

// Surface normal from one-sided differences towards negative x, y and z.
vec3 sceneNormal(vec3 p)
{
    float d = sceneDistance(p);
    return normalize(d - vec3(sceneDistance(p - vec3(0.001, 0.0, 0.0)),
                              sceneDistance(p - vec3(0.0, 0.001, 0.0)),
                              sceneDistance(p - vec3(0.0, 0.0, 0.001))));
}

// Wrapped (half-Lambert) term of the fixed light direction (1, 2, 3).
float wrapLight(vec3 n)
{
    return 0.5 * dot(n, normalize(vec3(1.0, 2.0, 3.0))) + 0.5;
}

// Distance fog factor, never below 0.02.
float fogFactor(float dist)
{
    return clamp(exp(-0.00008 * dist * dist), 0.02, 1.0);
}

#endif  // LIB_ORBIT_VIEW_GLSL
