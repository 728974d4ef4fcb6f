# vesk_find_headers(NAME HEADER DEBIAN_PACKAGE): a header-only library, found
# by its header (the Windows build's prefix holds just the headers), as the
# target vesk::NAME; a missing one stops the configuration with its name and
# its Debian package.
function(vesk_find_headers name header debian_package)
  find_path(VESK_${name}_INCLUDE_DIR ${header})
  if(NOT VESK_${name}_INCLUDE_DIR)
    message(FATAL_ERROR "${name} not found: no ${header} on the include path "
                        "(Debian package ${debian_package})")
  endif()
  add_library(vesk::${name} INTERFACE IMPORTED)
  target_include_directories(vesk::${name} INTERFACE ${VESK_${name}_INCLUDE_DIR})
endfunction()
