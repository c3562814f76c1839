# Compiler settings shared by every target of the project, and the helper
# that declares a unit-test program.

macro(qm_set_project_options)
  # Sources are UTF-8; narrow literals become the host's GBK bytes. clang
  # encodes narrow literals only as UTF-8 and rejects the option, so the
  # clang-built fuzz targets keep UTF-8 literals: the code they fuzz compares
  # and copies the bytes it is given and holds no text whose encoding matters.
  add_compile_options(-finput-charset=UTF-8 -Wall -Wextra -Wshadow)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-fexec-charset=GBK)
  endif()
  if(QM_WERROR)
    add_compile_options(-Werror)
  endif()
  if(QM_WIN32)
    # SSE2 arithmetic keeps doubles double (x87 would hold 80-bit
    # intermediates) so that values round exactly as the rules say.
    add_compile_options(-msse2 -mfpmath=sse)
    add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
    add_link_options(-static)
    # Reproducible images: two builds of one commit give the same bytes,
    # wherever the checkout and the build tree lie. The linker writes no
    # link time into the headers, and no folder of either tree reaches the
    # objects (the build tree is mapped first, as it may lie inside the
    # checkout; the option named last is tried first).
    add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
                        -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)
    add_link_options(-Wl,--no-insert-timestamp)
  elseif(QM_FUZZ)
    # Everything instrumented for libFuzzer; fuzz targets add -fsanitize=fuzzer.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  elseif(QM_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  elseif(QM_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread)
    add_link_options(-fsanitize=thread)
  endif()
endmacro()

# qm_add_test(NAME sources... [LABELS l...] [WINDOW])
# Natively every test case becomes a ctest test; a Windows program is one
# ctest test run under wine (one wine start per program, not per case).
# WINDOW marks a program that shows windows on the display, takes the focus,
# moves the pointer or reads the screen back: it runs alone (RUN_SERIAL), since
# another test's window on the same display would take the activation from it
# (closing a drop-down it opened) or cover what it reads.
# Under ThreadSanitizer only programs labelled 'concurrency' are built; the
# fuzz build builds none.
function(qm_add_test name)
  cmake_parse_arguments(ARG "WINDOW" "" "LABELS" ${ARGN})
  if(NOT BUILD_TESTING OR QM_FUZZ OR (QM_SANITIZE STREQUAL "thread" AND NOT "concurrency" IN_LIST ARG_LABELS))
    return()
  endif()
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE qm_core qm_testing GTest::gtest_main)
  # One precompiled header for every test program: GoogleTest, which every
  # test includes and which dominates its compile time. Made once, by
  # qm_test_pch, with the test programs' own flags. (The host fakes in it as
  # well made a change to them rebuild slower, not faster.)
  if(NOT TARGET qm_test_pch)
    add_library(qm_test_pch STATIC ${CMAKE_SOURCE_DIR}/cmake/test_pch.cpp)
    target_link_libraries(qm_test_pch PRIVATE qm_core qm_testing GTest::gtest_main)
    target_precompile_headers(qm_test_pch PRIVATE <gtest/gtest.h>)
  endif()
  target_precompile_headers(${name} REUSE_FROM qm_test_pch)
  if(QM_WIN32)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES LABELS "win32;${ARG_LABELS}" TIMEOUT 300)
    if(ARG_WINDOW)
      set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
    endif()
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "native;${ARG_LABELS}")
  endif()
endfunction()

# qm_add_library(NAME sources... [WIN32 sources...] USES libraries...)
# A library of one folder, the product's or the reference host's, which may
# use only `USES` (the folders before it). Its link check, NAME_link_check,
# links every object of the library with those libraries alone and nothing
# else, so that a call into a folder further on fails the build with an
# undefined reference.
function(qm_add_library name)
  cmake_parse_arguments(ARG "" "" "WIN32;USES" ${ARGN})
  add_library(${name} STATIC ${ARG_UNPARSED_ARGUMENTS})
  if(QM_WIN32 AND ARG_WIN32)
    target_sources(${name} PRIVATE ${ARG_WIN32})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_USES})
  add_executable(${name}_link_check ${CMAKE_SOURCE_DIR}/cmake/link_check_main.cpp)
  target_link_libraries(${name}_link_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>")
endfunction()
