# Builds the shader and model texts the programs carry.
#
# For each line of programs.txt: paste every #include "file" of the fragment
# shader (recursively, paths relative to the shader folder), insert the line's
# NAME=VALUE pairs as #define lines after #version, write the result to
# OUT_DIR/<name>.frag, and validate it with glslangValidator. The vertex shader
# is validated too. Any invalid text stops the build. Finally every text is
# written into one C++ source as NUL-terminated byte arrays.
#
# Inputs: SHADER_DIR, OUT_DIR, OUT_CPP, GLSLANG_VALIDATOR.

cmake_minimum_required(VERSION 3.20)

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

file(MAKE_DIRECTORY "${OUT_DIR}")
validate("${SHADER_DIR}/quad.vert")

file(STRINGS "${SHADER_DIR}/programs.txt" lines)
set(body "")
set(table "")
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
  file(WRITE "${resolved}.tmp" "${text}")
  file(COPY_FILE "${resolved}.tmp" "${resolved}" ONLY_IF_DIFFERENT)
  file(REMOVE "${resolved}.tmp")
  validate("${resolved}")
  append_bytes(body "fragment_${count}" "${resolved}")
  string(APPEND table "    {\"${name}\", fragment_${count}},\n")
  math(EXPR count "${count} + 1")
endforeach()

append_bytes(body "vertex_text" "${SHADER_DIR}/quad.vert")
append_bytes(body "quad_obj_text" "${SHADER_DIR}/quad.obj")

file(WRITE "${OUT_CPP}.tmp"
"// Generated from the shaders folder at build time; do not edit.\n"
"#include \"shader_texts.h\"\n\n"
"namespace vesk::shader_texts {\nnamespace {\n\n${body}}  // namespace\n\n"
"const char* vertex() { return vertex_text; }\n"
"const char* quad_obj() { return quad_obj_text; }\n\n"
"const FragmentText fragments[${count}] = {\n${table}};\n"
"const int fragment_count = ${count};\n\n"
"}  // namespace vesk::shader_texts\n")
file(COPY_FILE "${OUT_CPP}.tmp" "${OUT_CPP}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT_CPP}.tmp")
