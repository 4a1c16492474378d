# Helpers shared by every library and module.

set(TARNO_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

# tarno_library(NAME <target> [SOURCES ...] [PUBLIC_DEPS ...] [PRIVATE_DEPS ...] [SEPARATE ...])
# A static library with include/ as its public include folder. SEPARATE names the sources compiled
# on their own, out of the batches: one whose file-local names clash with another's, or one that
# includes the X11 headers, whose macros (Status, None, Bool) would reach the files after it.
function(tarno_library)
  cmake_parse_arguments(A "" "NAME" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS;SEPARATE" ${ARGN})
  add_library(${A_NAME} STATIC ${A_SOURCES})
  target_include_directories(${A_NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                       PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_compile_options(${A_NAME} PRIVATE ${TARNO_WARNINGS})
  # Compiled in batches of files, as the tests are: most of a file's time goes to the headers and
  # templates it shares with the files beside it.
  set_target_properties(${A_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # In a batch the compiler takes each file for a header, and a class of a file holding a type of
  # the file's own anonymous namespace for one that headers must not declare.
  target_compile_options(${A_NAME} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  if(A_SEPARATE)
    set_source_files_properties(${A_SEPARATE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  target_link_libraries(${A_NAME} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# tarno_tests(NAME <target> SOURCES ... [DEPS ...] [LABELS ...] [TIMEOUT s] [RESOURCE_LOCK name] [PREFIX p])
# One GoogleTest executable; each test case becomes one CTest test (named with the prefix, if any). Tests that share a RESOURCE_LOCK
# never run at the same time; every integration test has a desktop to itself, and the others run without a DISPLAY.
function(tarno_tests)
  cmake_parse_arguments(A "" "NAME;TIMEOUT;RESOURCE_LOCK;PREFIX" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  add_executable(${A_NAME} ${A_SOURCES})
  # The test files themselves are optimised for compiling: their many assertions and JSON literals
  # took a quarter longer at -O2, and the code under test is the libraries', built as always.
  target_compile_options(${A_NAME} PRIVATE ${TARNO_WARNINGS} $<$<CONFIG:RelWithDebInfo>:-Og>)
  # Compiled in batches of files: each file's own code is small beside the headers it includes (the
  # test framework, the JSON and format libraries, the engine's headers), read once per batch. A file
  # whose helpers clash with another's sets SKIP_UNITY_BUILD_INCLUSION.
  set_target_properties(${A_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  target_link_libraries(${A_NAME} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${A_NAME} PRIVATE
    TARNO_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TARNO_BINARY_DIR="${CMAKE_BINARY_DIR}"
    TARNO_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  set(labels unit)
  if(A_LABELS)
    set(labels ${A_LABELS})
  endif()
  # A test on a desktop (an X display, a sound server) has it to itself: a pointer driven by one
  # test must not land in another's capture. ./test starts several desktops and each integration
  # test takes a free one (scripts/on-desktop.sh). A test may name a lock.
  set(shared)
  if(A_RESOURCE_LOCK)
    set(shared RESOURCE_LOCK ${A_RESOURCE_LOCK})
  endif()
  if("integration" IN_LIST labels)
    set_target_properties(${A_NAME} PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/on-desktop.sh)
  endif()
  # The other tests run beside the desktop's and never reach its display: a window one of them marks
  # for leaving out of captures would have the server redirect every window of a capture under test.
  if(NOT "integration" IN_LIST labels)
    list(APPEND shared ENVIRONMENT_MODIFICATION DISPLAY=unset:)
  endif()
  set(prefix)
  if(A_PREFIX)
    set(prefix TEST_PREFIX ${A_PREFIX})
  endif()
  gtest_discover_tests(${A_NAME}
    ${prefix}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" TIMEOUT ${A_TIMEOUT} ${shared})
endfunction()

# tarno_fuzzer(NAME <target> SOURCES ... DEPS ... [CORPUS <folder>]): a libFuzzer target, built only with
# TARNO_FUZZ on; it stops at the first sanitizer report. The seed corpus (a folder beside the target's
# sources) is replayed through the same entry point by an ordinary test, <target>_seeds, in every build.
# The replay is compiled once for every target; each target names its corpus in a one-line source.
function(tarno_fuzzer)
  cmake_parse_arguments(A "" "NAME;CORPUS" "SOURCES;DEPS" ${ARGN})
  if(A_CORPUS)
    if(NOT TARGET tarno_fuzz_seed_replay)
      add_library(tarno_fuzz_seed_replay OBJECT ${CMAKE_SOURCE_DIR}/libs/mirel-platform/testing/fuzz_seed_replay.cpp)
      target_compile_options(tarno_fuzz_seed_replay PRIVATE ${TARNO_WARNINGS} $<$<CONFIG:RelWithDebInfo>:-Og>)
      target_link_libraries(tarno_fuzz_seed_replay PRIVATE GTest::gtest)
    endif()
    set(corpus_source ${CMAKE_CURRENT_BINARY_DIR}/${A_NAME}_corpus.cpp)
    file(CONFIGURE OUTPUT ${corpus_source}
      CONTENT "extern const char* const tarno_fuzz_corpus;\nconst char* const tarno_fuzz_corpus = \"${CMAKE_CURRENT_SOURCE_DIR}/${A_CORPUS}\";\n")
    tarno_tests(NAME ${A_NAME}_seeds
      SOURCES ${A_SOURCES} ${corpus_source} $<TARGET_OBJECTS:tarno_fuzz_seed_replay>
      DEPS ${A_DEPS}
      PREFIX "${A_NAME}.")
  endif()
  if(NOT TARNO_FUZZ)
    return()
  endif()
  add_executable(${A_NAME} ${A_SOURCES})
  target_compile_options(${A_NAME} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
  target_link_options(${A_NAME} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
  target_link_libraries(${A_NAME} PRIVATE ${A_DEPS})
endfunction()

# tarno_bench(NAME bench_<what> SOURCES ... DEPS ...): a benchmark program under bench/.
function(tarno_bench)
  cmake_parse_arguments(A "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_compile_options(${A_NAME} PRIVATE ${TARNO_WARNINGS})
  # Shared fixtures: bench/fixtures/*.h
  target_include_directories(${A_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/bench)
  target_link_libraries(${A_NAME} PRIVATE ${A_DEPS})
  if(TARGET benchmark::benchmark)
    target_link_libraries(${A_NAME} PRIVATE benchmark::benchmark)
  endif()
endfunction()
