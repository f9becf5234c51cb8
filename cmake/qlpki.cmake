# Shared build settings and the helpers every subsystem uses.

add_library(qlpki_options INTERFACE)
target_include_directories(qlpki_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(qlpki_options INTERFACE -Wall -Wextra)
if(QLPKI_SANITIZE)
  target_compile_options(qlpki_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -O1)
  target_link_options(qlpki_options INTERFACE -fsanitize=address,undefined)
endif()

if(QLPKI_FUZZ)
  # Every library is instrumented for libFuzzer's coverage feedback and
  # checked by the sanitizers; the fuzz targets add -fsanitize=fuzzer.
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QLPKI_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  target_compile_options(qlpki_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(qlpki_options INTERFACE -fsanitize=address,undefined)
endif()

include(GoogleTest)

# qlpki_library(<name> [STATIC|SHARED|MODULE] SOURCES ... [PUBLIC ...] [LIBS ...])
#   PUBLIC  libraries that a header of this library includes: whoever links
#           this library gets their usage requirements too.
#   LIBS    libraries only its sources use (linked PRIVATE; a static library
#           still carries them to the final link).
# qlpki_options (the include root, warnings, sanitizer flags) always comes
# through, so every target linking a library builds with the same settings.
function(qlpki_library name)
  cmake_parse_arguments(ARG "SHARED;MODULE" "" "SOURCES;PUBLIC;LIBS" ${ARGN})
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
  elseif(ARG_MODULE)
    add_library(${name} MODULE ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_link_libraries(${name} PUBLIC qlpki_options ${ARG_PUBLIC} PRIVATE ${ARG_LIBS})
endfunction()

# qlpki_program(<name> SOURCES ... [LIBS ...]): a program of the program directory.
function(qlpki_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qlpki_options ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QLPKI_PROGRAM_DIR})
endfunction()

# qlpki_test(<name> SOURCES ... [LIBS ...]): one GoogleTest executable; its
# cases are registered with CTest one by one. Tests run with the subsystem's
# source directory available as QLPKI_SOURCE_DIR and the program directory as
# QLPKI_PROGRAM_DIR (environment), so fixtures and built programs are found
# wherever the build tree lives. Each case requires the guard of the
# directories no test may change (cmake/suite_checks.cmake).
function(qlpki_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/test_environment.cc)
  # Only the environment file carries the tree's paths, so that every other
  # test source compiles to the same object in every checkout (and the
  # compiler cache can share it).
  set_source_files_properties(${PROJECT_SOURCE_DIR}/cmake/test_environment.cc PROPERTIES
    COMPILE_DEFINITIONS "QLPKI_TEST_SOURCE_DIR=\"${CMAKE_CURRENT_SOURCE_DIR}\";QLPKI_TEST_PROGRAM_DIR=\"${QLPKI_PROGRAM_DIR}\";QLPKI_TEST_BINARY_DIR=\"${CMAKE_BINARY_DIR}\"")
  target_link_libraries(${name} PRIVATE qlpki_options ${ARG_LIBS} qlpki_testing GTest::gmock
    GTest::gtest_main)
  # The environment is given through a launcher: gtest_discover_tests passes
  # its PROPERTIES as one flat list, which keeps only the first variable of a
  # list-valued ENVIRONMENT.
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${QLPKI_TEST_DIR}
    CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;QLPKI_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR};QLPKI_PROGRAM_DIR=${QLPKI_PROGRAM_DIR};QLPKI_BINARY_DIR=${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 30
    PROPERTIES FIXTURES_REQUIRED qlpki_guarded_dirs)
endfunction()

# qlpki_data_file(<source> [<name in program dir>]): ships a data file beside
# the programs. Re-copied whenever the source changes.
function(qlpki_data_file src)
  if(ARGC GREATER 1)
    set(dst ${ARGV1})
  else()
    get_filename_component(dst ${src} NAME)
  endif()
  configure_file(${src} ${QLPKI_PROGRAM_DIR}/${dst} COPYONLY)
endfunction()

# qlpki_data_dir(<source dir> <name in program dir>): ships a whole folder.
function(qlpki_data_dir src dst)
  file(GLOB_RECURSE files RELATIVE ${src} CONFIGURE_DEPENDS ${src}/*)
  foreach(f IN LISTS files)
    configure_file(${src}/${f} ${QLPKI_PROGRAM_DIR}/${dst}/${f} COPYONLY)
  endforeach()
endfunction()
