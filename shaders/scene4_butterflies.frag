#version 330 core
// Stand-in until this scene is written: one flat colour.
#include "lib/interface.glsl"

void main()
{
    fragColor = vec4(0.3, 0.6, 0.9, 1.0);
}
