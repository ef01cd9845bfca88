# Installation and the Debian package. `cmake --install BUILD --prefix DIR` puts wexel and
# wexel-tool in DIR/bin and the documentation with the examples in DIR/share/doc/wexel;
# `cpack -G DEB` in the build folder makes wexel_VERSION_ARCH.deb of the same files.
include(GNUInstallDirs)

install(TARGETS wexel wexel-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(WEXEL_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/wexel)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/elements.md
        DESTINATION ${WEXEL_DOC_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/tools/README.md DESTINATION ${WEXEL_DOC_DIR} RENAME tools.md)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${WEXEL_DOC_DIR}/examples)

set(WEXEL_PACKAGE_MAINTAINER "Wexel developers <wexel@localhost>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wexel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "runs the programs of a children's visual programming environment")
set(CPACK_PACKAGE_DESCRIPTION
    "Wexel runs program images of a children's visual programming environment: sprites on \
tile maps in a 256-colour frame, sound, MIDI music, drawing, dialogs, data files and a console \
mode. wexel-tool assembles programs from their text form and back, and packs them as \
standalone executables.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${WEXEL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
# The shared libraries (Qt 6, SDL2, FluidSynth, libmpg123, libsndfile, fontconfig, libpng, the
# C++ library) come from dpkg-shlibdeps; the rest is what they load at run time: Qt's window
# system plugins, the General MIDI SoundFont FluidSynth plays with, and the fonts that text
# is drawn in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, timgm6mb-soundfont | fluid-soundfont-gm, fonts-liberation2, fontconfig")
include(CPack)
