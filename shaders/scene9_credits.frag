#version 330 core
#include "lib/interface.glsl"
void main() { fragColor = vec4(1.0); }
