# Run by `cmake --install` (see NmsInstall.cmake): writes the files that name installed paths,
# for the prefix of this install, from their templates under etc/.
foreach(kind BINDIR LIBDIR INCLUDEDIR DATADIR)
    set(dir "${NMS_${kind}}")
    if(NOT IS_ABSOLUTE "${dir}")
        set(dir "${CMAKE_INSTALL_PREFIX}/${dir}")
    endif()
    set(NMS_FULL_${kind} "${dir}")
endforeach()
set(NMS_INSTALLED_NMSD "${NMS_FULL_BINDIR}/nmsd")
set(NMS_INSTALLED_SAMPLE "${NMS_FULL_DATADIR}/nmsd/orb-default.xml")
foreach(file nmsclient.pc nmsd.service nmsd.tmpfiles)
    configure_file("${NMS_SOURCE_DIR}/etc/${file}.in" "${NMS_GENERATED_DIR}/${file}" @ONLY)
endforeach()
