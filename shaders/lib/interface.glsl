// Inputs and output shared by every pass: the host sets iResolution and iTime
// before each draw; iMouse is never set and stays zero.
// Every pass includes it first.
#ifndef LIB_INTERFACE_GLSL
#define LIB_INTERFACE_GLSL

uniform vec3 iResolution;
uniform float iTime;
uniform vec4 iMouse;

in vec2 texcoord;

layout(location = 0) out vec4 fragColor;

#endif  // LIB_INTERFACE_GLSL
