#version 330 core
// Stand-in until this scene is written: one flat colour.
#include "lib/interface.glsl"

void main()
{
    fragColor = vec4(0.5, 0.5, 0.5, 1.0);
}
