// The clock the scene-8 passes run on (the wave layers and the textured cube),
// so the cube's faces and the layers painted on them stay in step:
//   const float SCENE8_CLOCK_SHIFT    51.4 s added to the scene time
//   float scene8Clock()               iTime + SCENE8_CLOCK_SHIFT
// Include "lib/interface.glsl" first (iTime).
#ifndef LIB_SCENE8_CLOCK_GLSL
#define LIB_SCENE8_CLOCK_GLSL

const float SCENE8_CLOCK_SHIFT = 51.4;

float scene8Clock()
{
    return iTime + SCENE8_CLOCK_SHIFT;
}

#endif  // LIB_SCENE8_CLOCK_GLSL
