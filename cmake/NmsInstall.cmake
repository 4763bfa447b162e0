# What `cmake --install` puts in place: the programs, the libraries they and the audio effect
# load (the client library with its headers and a pkg-config file), the man pages, the shell
# completion, and for systemd the unit, a sysusers.d entry for the user and group nmsd and a
# tmpfiles.d entry for the directories nmsd writes. The service definitions name the programs
# under the prefix of the install and the tuning file, the database and the socket under the
# device root the build was configured with (NMS_DEVICE_ROOT; empty for a host whose service
# nmsd is).

set(NMS_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
    "Where the systemd unit is installed, relative to the prefix")
set(NMS_SYSUSERS_DIR "lib/sysusers.d" CACHE STRING
    "Where the sysusers.d entry is installed, relative to the prefix")
set(NMS_TMPFILES_DIR "lib/tmpfiles.d" CACHE STRING
    "Where the tmpfiles.d entry is installed, relative to the prefix")
set(NMS_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" CACHE STRING
    "Where the bash completion is installed, relative to the prefix")

# The headers of the installed libraries keep the paths they are included by
# ("nms/client/Session.h", "paramstore/NpeParamCache.h") under a directory of their own.
set(NMS_INCLUDE_SUBDIR "nms-${PROJECT_VERSION}")
set(nms_include_dir "${CMAKE_INSTALL_INCLUDEDIR}/${NMS_INCLUDE_SUBDIR}")

install(TARGETS nmsd nmsctl nmstune nmsfx RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# The effect's libraries (the client library, the parameter store, the DSP library) and those
# the service is made of.
install(TARGETS nmsclient npeparamstorage nmsfx_dsp nvrsvservice nms_impl nms_interface
                nmsplatform
        LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}")
install(DIRECTORY client/include/nms DESTINATION "${nms_include_dir}"
        FILES_MATCHING PATTERN "*.h")
install(DIRECTORY paramstore/ DESTINATION "${nms_include_dir}/paramstore"
        FILES_MATCHING PATTERN "*.h")
install(DIRECTORY effect/dsp/ DESTINATION "${nms_include_dir}/effect/dsp"
        FILES_MATCHING PATTERN "*.h")

# Man pages: one source each under docs/man/, section from the file name.
file(GLOB nms_man_pages CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/docs/man/*.[1-8]")
foreach(page ${nms_man_pages})
    string(REGEX REPLACE "^.*\\.([1-8])$" "\\1" section "${page}")
    install(FILES "${page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man${section}")
endforeach()

# Bash completion, one file per program, named after it.
file(GLOB nms_completions CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/etc/completion/*")
if(nms_completions)
    install(FILES ${nms_completions} DESTINATION "${NMS_COMPLETION_DIR}")
endif()

# The sample tuning file; the tmpfiles.d entry copies it to the device's tuning file path when
# there is none, and never over one.
install(FILES etc/orb-default.xml DESTINATION "${CMAKE_INSTALL_DATADIR}/nmsd")

# The files that name installed paths are written when installing, for the prefix given then
# (`cmake --install --prefix` may differ from the configured one): the pkg-config file of the
# client library, the systemd unit and the tmpfiles.d entry.
set(nms_generated "${CMAKE_BINARY_DIR}/install")
install(CODE "
    set(NMS_SOURCE_DIR [[${CMAKE_SOURCE_DIR}]])
    set(NMS_GENERATED_DIR [[${nms_generated}]])
    set(NMS_DEVICE_ROOT [[${NMS_DEVICE_ROOT}]])
    set(PROJECT_VERSION [[${PROJECT_VERSION}]])
    set(NMS_INCLUDE_SUBDIR [[${NMS_INCLUDE_SUBDIR}]])
    set(NMS_BINDIR [[${CMAKE_INSTALL_BINDIR}]])
    set(NMS_LIBDIR [[${CMAKE_INSTALL_LIBDIR}]])
    set(NMS_INCLUDEDIR [[${CMAKE_INSTALL_INCLUDEDIR}]])
    set(NMS_DATADIR [[${CMAKE_INSTALL_DATADIR}]])
    include([[${CMAKE_SOURCE_DIR}/cmake/NmsInstallTemplates.cmake]])
")
install(FILES "${nms_generated}/nmsclient.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

# systemd: the unit, the user and group, the directories.
install(FILES "${nms_generated}/nmsd.service" DESTINATION "${NMS_SYSTEMD_UNIT_DIR}")
install(FILES etc/nmsd.sysusers DESTINATION "${NMS_SYSUSERS_DIR}" RENAME nmsd.conf)
install(FILES "${nms_generated}/nmsd.tmpfiles" DESTINATION "${NMS_TMPFILES_DIR}"
        RENAME nmsd.conf)
