# Project-wide helpers: warnings and sanitizers go on our own targets only.

# jukebox_public_headers(target include_path)
# Gives target one public include folder in the build tree that holds only a link, named
# include_path, to the calling folder: `#include "include_path/Header.h"` then reaches this folder's
# headers and nothing beside them, so a library cannot include what its users' folders hold (a
# widget or the core cannot see a window's header through a shared parent such as src/).
function(jukebox_public_headers target include_path)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  set(link ${root}/${include_path})
  get_filename_component(parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${link} SYMBOLIC)
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
endfunction()

# Every subfolder of the current folder that has a CMakeLists.txt, in name order, but those
# named after EXCLUDE.
function(jukebox_add_all_subdirectories)
  cmake_parse_arguments(A "" "" "EXCLUDE" ${ARGN})
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(child IN_LIST A_EXCLUDE)
      continue()
    endif()
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

function(jukebox_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # clang checks the members marked with the lock that guards them (src/sequencer/Mutex.h).
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE -Wthread-safety)
  endif()
  if(JUKEBOX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(JUKEBOX_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(JUKEBOX_TSAN)
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
  if(JUKEBOX_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# jukebox_add_test(NAME name SOURCES ... LIBS ... [QT_APP] [LABELS ...] [ENVIRONMENT ...] [TIMEOUT s])
# Every test program links the test support (tests/support: temporary folders, program folders).
# QT_APP: the tests run inside the program's own application object on the offscreen platform,
# from the one Qt test main; the others take GoogleTest's main.
# Label "core" marks tests of Qt-free code: they also run in the sanitizer build.
function(jukebox_add_test)
  cmake_parse_arguments(T "QT_APP" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  jukebox_target_defaults(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} jukebox_test_support GTest::gtest)
  if(T_QT_APP)
    target_link_libraries(${T_NAME} PRIVATE jukebox_test_qt_main)
    list(APPEND T_ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  else()
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  # XDG_CACHE_HOME, XDG_CONFIG_HOME, XDG_DATA_HOME: what the program caches, remembers and keeps for
  # a user stays in the build tree, never in the user's folders.
  set(env "JUKEBOX_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data" "JUKEBOX_PROGRAM_DIR=${JUKEBOX_PROGRAM_DIR}"
      "XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-cache" "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config"
      "XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-data" ${T_ENVIRONMENT})
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "${env}")
  if(T_TIMEOUT)
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
  endif()
endfunction()

# jukebox_add_fuzzer(NAME name SOURCE file LIBS ... CORPUS dir)
# With JUKEBOX_FUZZ a libFuzzer binary; otherwise the same entry point linked to a
# replay main that runs every file of the corpus, as an ordinary test.
function(jukebox_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;SOURCE;CORPUS" "LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCE})
  jukebox_target_defaults(${F_NAME})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  if(JUKEBOX_FUZZ)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  endif()
  if(JUKEBOX_TEST)
    if(JUKEBOX_FUZZ)
      add_test(NAME ${F_NAME}_corpus COMMAND ${F_NAME} -runs=0 ${F_CORPUS})
    else()
      add_test(NAME ${F_NAME}_corpus COMMAND ${F_NAME} ${F_CORPUS})
    endif()
    set_tests_properties(${F_NAME}_corpus PROPERTIES LABELS "core;fuzz")
  endif()
endfunction()
