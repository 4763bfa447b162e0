# Helpers for the project's test, benchmark and fuzz targets.

set(NMS_TEST_DATA_DIR "${CMAKE_SOURCE_DIR}/tests/data")

# A temporary directory at least 200 characters deep, whatever the depth of the build tree: the
# suites that run services and tools under it show that nothing depends on a short path (a
# Unix socket address holds 107 bytes).
set(NMS_DEEP_TMPDIR "${CMAKE_BINARY_DIR}/deep-tmp")
string(LENGTH "${NMS_DEEP_TMPDIR}" nms_deep_length)
while(nms_deep_length LESS 200)
    string(APPEND NMS_DEEP_TMPDIR "/a-directory-of-a-deep-checkout")
    string(LENGTH "${NMS_DEEP_TMPDIR}" nms_deep_length)
endwhile()
file(MAKE_DIRECTORY "${NMS_DEEP_TMPDIR}")

# nms_add_test(<name> [DEEP_ROOT] [RUN_SERIAL] SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable; every test in it becomes a CTest test. DEEP_ROOT runs its tests with
# the temporary directory at NMS_DEEP_TMPDIR.
function(nms_add_test name)
    cmake_parse_arguments(ARG "DEEP_ROOT;RUN_SERIAL" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE NMS_TEST_DATA_DIR="${NMS_TEST_DATA_DIR}"
                               NMS_BINARY_DIR="${CMAKE_BINARY_DIR}")
    set(properties "")
    if(ARG_DEEP_ROOT)
        list(APPEND properties ENVIRONMENT "TMPDIR=${NMS_DEEP_TMPDIR}")
    endif()
    # Tests that time real audio run alone: a machine busy with the other tests makes the audio
    # graph miss its deadlines, which they would take for the effect's gaps.
    if(ARG_RUN_SERIAL)
        list(APPEND properties RUN_SERIAL TRUE)
    endif()
    if(properties)
        set(properties PROPERTIES ${properties})
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
                         ${properties})
endfunction()

# nms_add_benchmark(<name> SOURCES <files...> LIBS <targets...>)
function(nms_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
    target_compile_definitions(${name} PRIVATE NMS_TEST_DATA_DIR="${NMS_TEST_DATA_DIR}"
                               NMS_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()

# nms_add_fuzzer(<name> SOURCES <files...> LIBS <targets...> [RUNS <n>])
# A libFuzzer target (clang only) and a CTest test that runs it for a bounded number of inputs.
function(nms_add_fuzzer name)
    cmake_parse_arguments(ARG "" "RUNS" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_RUNS)
        set(ARG_RUNS 20000)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    add_test(NAME fuzz.${name} COMMAND ${name} -runs=${ARG_RUNS} -seed=1)
endfunction()
