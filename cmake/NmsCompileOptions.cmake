# Warnings and sanitizers for every target of the project. The presets make warnings errors.
option(NMS_WERROR "Treat warnings as errors" OFF)
add_compile_options(-Wall -Wextra)
if(NMS_WERROR)
    add_compile_options(-Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # The platform headers carry clang-only attributes.
    add_compile_options(-Wno-attributes)
endif()
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-Wthread-safety)
    if(NMS_WERROR)
        add_compile_options(-Werror=thread-safety)
    endif()
endif()

if(NMS_SANITIZE)
    set(NMS_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=all)
    add_compile_options(${NMS_SANITIZER_FLAGS})
    add_link_options(${NMS_SANITIZER_FLAGS})
endif()

if(NMS_TSAN)
    set(NMS_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
    add_compile_options(${NMS_TSAN_FLAGS})
    add_link_options(${NMS_TSAN_FLAGS})
endif()

include_directories("${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/gen")
