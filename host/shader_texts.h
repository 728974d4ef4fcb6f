#pragma once
// The texts compiled into the program: the vertex shader, the quad's OBJ text
// and the fragment shaders in program order. Generated at build time from the
// shaders folder (each fragment text already has its shared code pasted in).

namespace vesk::shader_texts {

struct FragmentText {
    const char* name;
    const char* text;
};

const char* vertex();
const char* quad_obj();

extern const FragmentText fragments[];
extern const int fragment_count;

}  // namespace vesk::shader_texts
