#pragma once
// The OpenGL entry points the host's shared code calls. It uses only calls
// that both OpenGL 4.5 core and OpenGL ES 3.0 have: on the desktop they come
// from GLEW, in the browser from Emscripten's OpenGL ES 3 (WebGL 2) layer.

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <GL/glew.h>
#endif
