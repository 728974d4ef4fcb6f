# Validates the shader texts the build embeds with glslangValidator: the
# vertex shader, the letterbox pass and every resolved program that
# vesk-shader-embed listed in RESOLVED_DIR/programs.list. Any invalid text
# stops the build with the validator's messages.
#
# Inputs: SHADER_DIR, RESOLVED_DIR, GLSLANG_VALIDATOR.

cmake_minimum_required(VERSION 3.20)

function(validate file)
  execute_process(COMMAND "${GLSLANG_VALIDATOR}" "${file}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "invalid shader ${file}:\n${out}${err}")
  endif()
endfunction()

validate("${SHADER_DIR}/quad.vert")
validate("${SHADER_DIR}/letterbox.frag")
file(STRINGS "${RESOLVED_DIR}/programs.list" names)
foreach(name IN LISTS names)
  validate("${RESOLVED_DIR}/${name}.frag")
endforeach()
