# Third-party dependencies, all from Debian packages (scripts/setup installs them).
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
# The reference effect reads and writes audio files with libsndfile and runs in PipeWire.
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(PIPEWIRE REQUIRED IMPORTED_TARGET libpipewire-0.3)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(Threads REQUIRED)

# The platform's utility and log libraries: headers under /usr/include/android, libraries in
# their own directory, so consumers get an rpath to it.
set(NMS_ANDROID_INCLUDE_DIR "/usr/include/android" CACHE PATH "android-libutils-dev headers")
set(NMS_ANDROID_LIB_DIR "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android" CACHE PATH
    "android-libutils / android-liblog libraries")
find_library(NMS_ANDROID_UTILS utils PATHS "${NMS_ANDROID_LIB_DIR}" NO_DEFAULT_PATH REQUIRED)
find_library(NMS_ANDROID_LOG log PATHS "${NMS_ANDROID_LIB_DIR}" NO_DEFAULT_PATH REQUIRED)

add_library(android_log INTERFACE)
target_include_directories(android_log SYSTEM INTERFACE "${NMS_ANDROID_INCLUDE_DIR}")
target_link_libraries(android_log INTERFACE "${NMS_ANDROID_LOG}")
target_link_options(android_log INTERFACE "LINKER:-rpath,${NMS_ANDROID_LIB_DIR}")
add_library(android::log ALIAS android_log)

add_library(android_utils INTERFACE)
target_link_libraries(android_utils INTERFACE "${NMS_ANDROID_UTILS}" android_log)
add_library(android::utils ALIAS android_utils)

if(NMS_BUILD_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()
if(NMS_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()
