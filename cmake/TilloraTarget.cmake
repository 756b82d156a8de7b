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
  if(TILLORA_TSAN)
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
  if(TILLORA_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# A shared module of the program's own (foundation/Qorvmodule.h) that hands out the functions of
# the libraries it links: staged and installed beside the executables, built before anything
# that links the foundation library, and linked to nothing of the program.
function(tillora_add_module target source)
  add_library(${target} MODULE ${source})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARGN})
  tillora_configure_target(${target})
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${TILLORA_STAGE_BIN_DIR})
  # Everything a module calls comes from what it links; the sanitizers' runtimes come from the
  # program that loads it.
  if(NOT TILLORA_SANITIZE AND NOT TILLORA_TSAN AND NOT TILLORA_FUZZ)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  install(TARGETS ${target} LIBRARY DESTINATION bin/linux64)
  add_dependencies(tillora_modules ${target})
endfunction()

# A program built outside the staged folder finds the modules in it through its run path; the
# installed program has none and looks beside itself.
function(tillora_find_modules_in_build target)
  set_target_properties(${target} PROPERTIES BUILD_RPATH ${TILLORA_STAGE_BIN_DIR})
endfunction()

# A static library of one subsystem; sources are given relative to the caller.
function(tillora_add_library target)
  add_library(${target} STATIC ${ARGN})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  tillora_configure_target(${target})
endfunction()

# A libFuzzer target (fuzz preset, clang), built by the target tillora_fuzzers. The libraries it
# links are instrumented by tillora_configure_target when TILLORA_FUZZ is on.
function(tillora_add_fuzzer name source)
  add_executable(${name} ${source})
  add_dependencies(tillora_fuzzers ${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARGN})
  tillora_find_modules_in_build(${name})
endfunction()

# A Google Benchmark program.
function(tillora_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  tillora_configure_target(${name})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LIBRARIES})
  tillora_find_modules_in_build(${name})
endfunction()
