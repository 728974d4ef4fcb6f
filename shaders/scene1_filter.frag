#version 330 core
// Stand-in until this scene is written: one flat colour.
// Before working on shaders, read CONTRIBUTING.md at the repository root.
#include "lib/interface.glsl"

void main()
{
    fragColor = vec4(0.8, 0.3, 0.2, 1.0);
}
