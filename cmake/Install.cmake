# Installing: the plug-in bundles where Linux hosts look for them, the standalone app with its
# desktop entry and icon, the render tool, the manual pages; and a Debian package of the same
# files through CPack (`cpack -G DEB` in the build folder).

set(VX_ARTEFACTS "${CMAKE_BINARY_DIR}/VXVuruvidad_artefacts/$<CONFIG>")
set(VX_PACKAGE_NAME vx-vuruvidad)

# The bundles are placed when the prefix is known (it may be given to `cmake --install`).
install(CODE "
    set(VX_VST3_BUNDLE \"${VX_ARTEFACTS}/VST3/VX Vuruvidad.vst3\")
    set(VX_LV2_BUNDLE \"${VX_ARTEFACTS}/LV2/VX Vuruvidad.lv2\")
    set(VX_CLAP_FILE \"${VX_ARTEFACTS}/CLAP/VX Vuruvidad.clap\")
    set(VX_STRIP \"${CMAKE_STRIP}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallBundles.cmake)

install(PROGRAMS "${VX_ARTEFACTS}/Standalone/VX Vuruvidad" DESTINATION bin RENAME ${VX_PACKAGE_NAME})
install(TARGETS vuruvidad-render RUNTIME DESTINATION bin)
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        foreach(program ${VX_PACKAGE_NAME} vuruvidad-render)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/\${program}\")
        endforeach()
    endif()")

install(FILES ${CMAKE_SOURCE_DIR}/packaging/vx-vuruvidad.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/vx-vuruvidad.lintian-overrides DESTINATION share/lintian/overrides RENAME ${VX_PACKAGE_NAME})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/vx-vuruvidad-256.png
        DESTINATION share/icons/hicolor/256x256/apps RENAME ${VX_PACKAGE_NAME}.png)

# Manual pages and the changelog, compressed as Debian keeps them.
set(VX_COMPRESSED_DOCS)
set(VERSION ${PROJECT_VERSION}) # for @VERSION@ in the pages
foreach(doc vx-vuruvidad.1 changelog)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/${doc} ${CMAKE_BINARY_DIR}/packaging/${doc} @ONLY)
endforeach()
# The render tool's page lists the parameters from the tool itself.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/vuruvidad-render.1
    COMMAND ${CMAKE_COMMAND} -DRENDER=$<TARGET_FILE:vuruvidad-render> -DIN=${CMAKE_SOURCE_DIR}/packaging/vuruvidad-render.1
            -DOUT=${CMAKE_BINARY_DIR}/packaging/vuruvidad-render.1 -DVERSION=${VERSION} -P ${CMAKE_CURRENT_LIST_DIR}/ManPage.cmake
    DEPENDS vuruvidad-render ${CMAKE_SOURCE_DIR}/packaging/vuruvidad-render.1 ${CMAKE_CURRENT_LIST_DIR}/ManPage.cmake
    VERBATIM)
foreach(doc vuruvidad-render.1 vx-vuruvidad.1 changelog)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${doc}.gz
        COMMAND gzip -9 -n -f -k ${CMAKE_BINARY_DIR}/packaging/${doc}
        DEPENDS ${CMAKE_BINARY_DIR}/packaging/${doc}
        VERBATIM)
    list(APPEND VX_COMPRESSED_DOCS ${CMAKE_BINARY_DIR}/packaging/${doc}.gz)
endforeach()
add_custom_target(vx_packaging_docs ALL DEPENDS ${VX_COMPRESSED_DOCS})
install(FILES ${CMAKE_BINARY_DIR}/packaging/vuruvidad-render.1.gz ${CMAKE_BINARY_DIR}/packaging/vx-vuruvidad.1.gz
        DESTINATION share/man/man1)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${CMAKE_SOURCE_DIR}/packaging/copyright
        DESTINATION share/doc/${VX_PACKAGE_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VX_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Corvane Audio")
set(CPACK_PACKAGE_CONTACT "Corvane Audio <support@corvane.audio>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "three-band harmonic saturation plug-in (VST3, LV2, CLAP, standalone)")
set(CPACK_PACKAGE_DESCRIPTION "VX Vuruvidad splits the signal into three bands (at 200 Hz and 4 kHz, or
where the user moves the splits) and runs each band oversampled (4, 8 or 16
times) through a Triode, Pentode or Tape harmonic generator, with drive, and
per band an amount, solo, mid/side, level, dry/wet and a drive that can follow
the band's envelope; an output match, a dry/wet mix and a delta listen.

This package holds the VST3, LV2 and CLAP plug-ins, the standalone
application and vuruvidad-render, which processes audio files offline.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://corvane.audio")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The editor loads X11 at run time, which the library scan cannot see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6")
# The standalone app opens libjack.so.0 when the user picks JACK (jackd2 or PipeWire's JACK).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libxcursor1, libxinerama1, libxrandr2, libxrender1, fonts-dejavu-core, libjack-jackd2-0 | libjack-0.125")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
