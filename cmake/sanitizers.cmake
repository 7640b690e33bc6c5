# SANITIZE selects sanitizers for the whole tree:
#   -DSANITIZE=address,undefined   or   -DSANITIZE=thread
set(SANITIZE "" CACHE STRING "Comma-separated sanitizers (address,undefined | thread)")
if(SANITIZE)
  set(_san_flags -fsanitize=${SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_compile_options(${_san_flags})
  add_link_options(${_san_flags})
endif()

# LeakSanitizer's options for the tests that load system libraries with
# process-wide caches kept until exit on purpose (lsan-suppressions.txt); the
# summary of suppressions is not printed, so a report file means a report.
set(HANDREL_LSAN_OPTIONS "suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan-suppressions.txt:print_suppressions=0")

# Test programs that may run under a sanitizer register here, so that a
# sanitizer tree builds only them: targets "asan_tests" and "tsan_tests".
#   sanitizer_test_targets(<target> <asan|tsan>...)
function(sanitizer_test_targets target)
  foreach(label ${ARGN})
    if(label STREQUAL "asan" OR label STREQUAL "tsan")
      set_property(GLOBAL APPEND PROPERTY SANITIZER_TARGETS_${label} ${target})
    endif()
  endforeach()
endfunction()

function(add_sanitizer_test_groups)
  foreach(label asan tsan)
    get_property(targets GLOBAL PROPERTY SANITIZER_TARGETS_${label})
    add_custom_target(${label}_tests)
    if(targets)
      add_dependencies(${label}_tests ${targets})
    endif()
  endforeach()
endfunction()

# The AddressSanitizer runtime as a shared library, for a program built
# without it (node) that loads an instrumented module: LD_PRELOAD names it so
# that it comes first. Sets <var> to its path, or to "" when SANITIZE has no
# "address" or the compiler names no such file.
function(asan_runtime_for_preload var)
  set(${var} "" PARENT_SCOPE)
  if(NOT SANITIZE MATCHES "address")
    return()
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(name libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so)
  else()
    set(name libasan.so)
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
    get_filename_component(path "${path}" REALPATH)
    set(${var} "${path}" PARENT_SCOPE)
  endif()
endfunction()
