# Per-target settings: warnings, warnings as errors, sanitizers.
function(tillora_configure_target target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(TILLORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(TILLORA_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# A static library of one subsystem; sources are given relative to the caller.
function(tillora_add_library target)
  add_library(${target} STATIC ${ARGN})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  tillora_configure_target(${target})
endfunction()
