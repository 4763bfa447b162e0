# Helpers for the project's test, benchmark and fuzz targets.

set(NMS_TEST_DATA_DIR "${CMAKE_SOURCE_DIR}/tests/data")

# nms_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable; every test in it becomes a CTest test.
function(nms_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE NMS_TEST_DATA_DIR="${NMS_TEST_DATA_DIR}"
                               NMS_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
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
