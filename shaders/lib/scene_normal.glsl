// Surface normal of a pass's distance field:
//   vec3 sceneNormal(vec3 p)
//       from one-sided differences towards negative x, y and z (step 0.001),
//       four evaluations of sceneDistance.
// The including pass defines (before or after the include)
//   float sceneDistance(vec3 p);
// its distance bound at a world point. (The ray-marching framework has its
// own normal, estimateNormal, with differences towards positive axes.)
#ifndef LIB_SCENE_NORMAL_GLSL
#define LIB_SCENE_NORMAL_GLSL

float sceneDistance(vec3 p);

vec3 sceneNormal(vec3 p)
{
    float d = sceneDistance(p);
    return normalize(d - vec3(sceneDistance(p - vec3(0.001, 0.0, 0.0)),
                              sceneDistance(p - vec3(0.0, 0.001, 0.0)),
                              sceneDistance(p - vec3(0.0, 0.0, 0.001))));
}

#endif  // LIB_SCENE_NORMAL_GLSL
