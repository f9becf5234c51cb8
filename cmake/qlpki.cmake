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

# qlpki_library(<name> [STATIC|SHARED|MODULE] SOURCES ... [PUBLIC ...] [PRIVATE ...])
#   PUBLIC  libraries that a header of this library includes: whoever links
#           this library gets their usage requirements too.
#   PRIVATE libraries only its sources use (a static library still carries
#           them to the final link).
# qlpki_options (the include root, warnings, sanitizer flags) always comes
# through, so every target linking a library builds with the same settings.
function(qlpki_library name)
  # The keyword was once LIBS; without this a leftover LIBS would be parsed
  # as a source or library name and fail far from its cause.
  if("LIBS" IN_LIST ARGN)
    message(FATAL_ERROR "qlpki_library(${name}): the keyword for libraries only its sources use is PRIVATE")
  endif()
  cmake_parse_arguments(ARG "SHARED;MODULE" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
  elseif(ARG_MODULE)
    add_library(${name} MODULE ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_link_libraries(${name} PUBLIC qlpki_options ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# What the installation ships. Every program, module, data file and file
# generated into the program directory is recorded in a global property;
# packaging/ turns the records into the install() rules, so that one install
# script lays out the whole program directory (and never picks up the run
# state that runs leave in build/program).
#   qlpki_ship_target(<target>...)         a program or module of the program directory
#   qlpki_ship_generated(<kind> <path>...) FILES, PROGRAMS or DIRECTORY paths that a
#                                          build step writes below the program directory,
#                                          or CONTENTS: folders whose files it copies there
function(qlpki_ship_target)
  set_property(GLOBAL APPEND PROPERTY QLPKI_SHIP_TARGETS ${ARGN})
endfunction()
function(qlpki_ship_generated kind)
  foreach(path IN LISTS ARGN)
    set_property(GLOBAL APPEND PROPERTY QLPKI_SHIP_GENERATED_${kind} ${path})
  endforeach()
endfunction()
# One data file: its source and its path in the program directory.
function(qlpki_ship_data_file src dst)
  get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY QLPKI_SHIP_DATA_FILES ${abs} ${dst})
endfunction()

# qlpki_program(<name> SOURCES ... [LIBS ...]): a program of the program directory.
function(qlpki_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qlpki_options ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QLPKI_PROGRAM_DIR})
  qlpki_ship_target(${name})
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

# qlpki_benchmark(<name> SOURCES ... [LIBS ...] [DEFINITIONS ...] [DEPENDS ...]):
# a timed program in build/bench, built only with QLPKI_BENCHMARKS. DEPENDS
# names targets it runs (built first).
function(qlpki_benchmark name)
  if(NOT QLPKI_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;DEFINITIONS;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qlpki_options ${ARG_LIBS})
  if(ARG_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  endif()
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# qlpki_benchmark_script(<source>): a timing script configured (@VAR@ of the
# caller's scope) into build/bench as an executable, only with QLPKI_BENCHMARKS.
function(qlpki_benchmark_script src)
  if(NOT QLPKI_BENCHMARKS)
    return()
  endif()
  get_filename_component(script ${src} NAME)
  configure_file(${src} ${CMAKE_BINARY_DIR}/bench/${script} @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()

# qlpki_fuzz_target(<name> LIBS ... [DEFINITIONS ...]): the libFuzzer target
# fuzz/<name>.cc of the calling folder, in build-fuzz/fuzz, built only with
# QLPKI_FUZZ (clang). <name> ends in _fuzz: scripts/fuzz.sh builds and runs
# every such target, with the seeds in fuzz/<name>_corpus if present.
function(qlpki_fuzz_target name)
  if(NOT QLPKI_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS;DEFINITIONS" ${ARGN})
  add_executable(${name} fuzz/${name}.cc)
  target_link_libraries(${name} PRIVATE qlpki_options ${ARG_LIBS})
  if(ARG_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  endif()
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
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
  qlpki_ship_data_file(${src} ${dst})
endfunction()

# qlpki_data_dir(<source dir> <name in program dir>): ships a whole folder.
function(qlpki_data_dir src dst)
  file(GLOB_RECURSE files RELATIVE ${src} CONFIGURE_DEPENDS ${src}/*)
  foreach(f IN LISTS files)
    configure_file(${src}/${f} ${QLPKI_PROGRAM_DIR}/${dst}/${f} COPYONLY)
    qlpki_ship_data_file(${src}/${f} ${dst}/${f})
  endforeach()
endfunction()
