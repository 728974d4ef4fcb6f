// View ray of a camera that looks at the world origin:
//   vec3 originCameraRay(vec3 eye, float zoom, vec2 fragCoord)
//       the unit direction through the pixel at fragCoord for a camera at
//       eye with world up (0, 1, 0); the image plane lies zoom in front of
//       the eye and spans the frame height by 1.
// Include "lib/interface.glsl" first (iResolution).
#ifndef LIB_ORIGIN_CAMERA_RAY_GLSL
#define LIB_ORIGIN_CAMERA_RAY_GLSL

vec3 originCameraRay(vec3 eye, float zoom, vec2 fragCoord)
{
    vec3 forward = normalize(-eye);
    vec3 right = normalize(cross(vec3(0.0, 1.0, 0.0), forward));
    vec3 up = cross(forward, right);
    vec2 uv = (fragCoord - 0.5 * iResolution.xy) / iResolution.y;
    return normalize(zoom * forward + uv.x * right + uv.y * up);
}

#endif  // LIB_ORIGIN_CAMERA_RAY_GLSL
