# Builds the shader and model texts the programs carry.
#
# For each line of programs.txt: paste every #include "file" of the fragment
# shader (recursively, paths relative to the shader folder), insert the line's
# NAME=VALUE pairs as #define lines after #version, write the result to
# OUT_DIR/<name>.frag, and validate it with glslangValidator. The vertex shader
# is validated too. Any invalid text stops the build. Finally every text is
# written into one C++ source as NUL-terminated byte arrays, and the program
# names into a header as an enum in creation order with their count.
#
# Inputs: SHADER_DIR, OUT_DIR, OUT_CPP, OUT_HEADER, GLSLANG_VALIDATOR.

cmake_minimum_required(VERSION 3.20)

# The paste is purely textual: every #include "file" line is replaced by the
# file's text, however often the same file is included in one pass (directly
# and through another file). Duplicate definitions are kept out by include
# guards in the GLSL itself, not here: every included file wraps its text in
#   #ifndef LIB_<NAME>_GLSL / #define LIB_<NAME>_GLSL ... #endif
# so a second copy in the same pass compiles to nothing. (Guards rather than
# an include-once rule here, because code that pastes the files its own way,
# such as the tests' probe passes, then stays correct too.) A file without
# a guard stops the build. "#include" is matched anywhere, comments included:
# mention a file in a comment without the '#'.
function(paste_includes text_var)
  set(text "${${text_var}}")
  set(depth 0)
  while(TRUE)
    string(REGEX MATCH "#include \"([^\"]+)\"" directive "${text}")
    if(NOT directive)
      break()
    endif()
    set(included "${SHADER_DIR}/${CMAKE_MATCH_1}")
    if(NOT EXISTS "${included}")
      message(FATAL_ERROR "shader include not found: ${included}")
    endif()
    file(READ "${included}" content)
    if(NOT content MATCHES "(^|\n)#ifndef ([A-Z0-9_]+)\n#define ([A-Z0-9_]+)\n" OR
       NOT CMAKE_MATCH_2 STREQUAL CMAKE_MATCH_3)
      message(FATAL_ERROR "shader include without an include guard "
                          "(#ifndef NAME / #define NAME): ${included}")
    endif()
    string(REPLACE "${directive}" "${content}" text "${text}")
    math(EXPR depth "${depth} + 1")
    if(depth GREATER 64)
      message(FATAL_ERROR "shader includes nest too deep (a cycle?)")
    endif()
  endwhile()
  set(${text_var} "${text}" PARENT_SCOPE)
endfunction()

function(validate file)
  execute_process(COMMAND "${GLSLANG_VALIDATOR}" "${file}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "invalid shader ${file}:\n${out}${err}")
  endif()
endfunction()

# Appends "const char <symbol>[] = {...};" for a file's bytes plus a NUL.
function(append_bytes out_var symbol file)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  set(${out_var} "${${out_var}}const char ${symbol}[] = {\n${bytes}0x00};\n\n" PARENT_SCOPE)
endfunction()

# Writes `content` to `file` only when it changed, so dependants rebuild only then.
function(write_if_changed file content)
  file(WRITE "${file}.tmp" "${content}")
  file(COPY_FILE "${file}.tmp" "${file}" ONLY_IF_DIFFERENT)
  file(REMOVE "${file}.tmp")
endfunction()

file(MAKE_DIRECTORY "${OUT_DIR}")
validate("${SHADER_DIR}/quad.vert")
validate("${SHADER_DIR}/letterbox.frag")

file(STRINGS "${SHADER_DIR}/programs.txt" lines)
set(body "")
set(table "")
set(names "")
set(count 0)
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(POP_FRONT fields name source)
  file(READ "${SHADER_DIR}/${source}" text)
  paste_includes(text)
  set(defines "")
  foreach(pair IN LISTS fields)
    string(REPLACE "=" " " pair "${pair}")
    string(APPEND defines "#define ${pair}\n")
  endforeach()
  if(defines)
    string(REGEX REPLACE "^(#version[^\n]*\n)" "\\1${defines}" text "${text}")
  endif()
  set(resolved "${OUT_DIR}/${name}.frag")
  write_if_changed("${resolved}" "${text}")
  validate("${resolved}")
  append_bytes(body "fragment_${count}" "${resolved}")
  string(APPEND table "    {\"${name}\", fragment_${count}},\n")
  string(APPEND names "    ${name},\n")
  math(EXPR count "${count} + 1")
endforeach()

append_bytes(body "vertex_text" "${SHADER_DIR}/quad.vert")
append_bytes(body "quad_obj_text" "${SHADER_DIR}/quad.obj")
append_bytes(body "letterbox_text" "${SHADER_DIR}/letterbox.frag")

write_if_changed("${OUT_HEADER}"
"// Generated from shaders/programs.txt at build time; do not edit.
#pragma once
// The texts compiled into the program: the vertex shader, the quad's OBJ text
// and one fragment shader per program (each with its shared code pasted in).

namespace vesk {

// The demo's programs, in creation order (the order of shaders/programs.txt).
enum class ProgramName : int {
${names}};
constexpr int kProgramCount = ${count};

namespace shader_texts {

struct FragmentText {
    const char* name;  // as in programs.txt
    const char* text;
};

const char* vertex();
const char* quad_obj();
// The pass that shows the finished picture scaled in a window of another
// size (not one of the programs above; built only when needed).
const char* letterbox();

// Fragment texts in creation order: fragments[int(ProgramName::x)] is x's.
extern const FragmentText fragments[kProgramCount];
inline const FragmentText& fragment(ProgramName program) { return fragments[static_cast<int>(program)]; }

}  // namespace shader_texts
}  // namespace vesk
")

string(CONCAT cpp
"// Generated from the shaders folder at build time; do not edit.\n"
"#include \"shader_texts.h\"\n\n"
"namespace vesk::shader_texts {\nnamespace {\n\n${body}}  // namespace\n\n"
"const char* vertex() { return vertex_text; }\n"
"const char* quad_obj() { return quad_obj_text; }\n"
"const char* letterbox() { return letterbox_text; }\n\n"
"const FragmentText fragments[kProgramCount] = {\n${table}};\n\n"
"}  // namespace vesk::shader_texts\n")
write_if_changed("${OUT_CPP}" "${cpp}")
