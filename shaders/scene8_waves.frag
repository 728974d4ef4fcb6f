#version 330 core
// Stand-in until this scene is written: one flat colour per palette.
#include "lib/interface.glsl"

void main()
{
    const vec3 palette[3] = vec3[3](vec3(1.0, 0.0, 0.0), vec3(0.0, 0.0, 1.0), vec3(0.4, 0.05, 0.25));
    fragColor = vec4(palette[WAVE_PALETTE], 1.0);
}
