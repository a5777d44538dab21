# What a user's system gets: the two programs, the desktop entry, the icon in
# the hicolor theme, the AppStream metainfo and the manual pages; and the
# Debian package CPack builds from them.
include(GNUInstallDirs)
# Documentation goes where Debian keeps it, under the package's name, unless
# the builder chose a place.
if("$CACHE{CMAKE_INSTALL_DOCDIR}" STREQUAL "")
  set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/glow-orbs)
endif()

set(GLOWORBS_APP_ID io.gloworbs.GlowOrbs)

# The folders the files below go into. An install onto this system (no
# DESTDIR, which staged installs such as CPack's set) lists those it makes in
# install_folders.txt beside install_manifest.txt, for its removal.
set(GLOWORBS_FOLDERS ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_DATADIR}/applications
  ${CMAKE_INSTALL_DATADIR}/metainfo ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_DOCDIR}/docs)
foreach(size ${GLOWORBS_ICON_SIZES})
  list(APPEND GLOWORBS_FOLDERS ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(CODE "if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
  set(GLOWORBS_FOLDERS \"${GLOWORBS_FOLDERS}\")
  set(GLOWORBS_FOLDERS_LIST \"${PROJECT_BINARY_DIR}/install_folders.txt\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/InstallFolders.cmake\")
endif()")

install(TARGETS glow-orbs glow-orbs-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/${GLOWORBS_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${GLOWORBS_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size ${GLOWORBS_ICON_SIZES})
  install(FILES ${PROJECT_BINARY_DIR}/icons/${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${GLOWORBS_APP_ID}.png)
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/icons/scalable.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${GLOWORBS_APP_ID}.svg)
install(FILES ${PROJECT_BINARY_DIR}/man/glow-orbs.1.gz ${PROJECT_BINARY_DIR}/man/glow-orbs-render.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The licence is in the copyright file, as Debian expects.
install(FILES README.md data/copyright ${PROJECT_BINARY_DIR}/doc/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's picture, where its link points.
install(FILES docs/screenshot.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glow-orbs)
set(CPACK_PACKAGE_VENDOR "The GlowOrbs developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "three lit spheres, ray cast on the CPU in real time")
# One string: a CMake list would join its parts with ';'.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "GlowOrbs animates three coloured spheres circling the origin, lit by one\n"
  "point light. Every frame is ray cast on the CPU, pixel by pixel, into a\n"
  "32-bit pixel buffer and put on screen; the spheres move a fixed step per\n"
  "frame, so they move faster the faster the machine makes frames. Two scroll\n"
  "bars move the light; the title shows the frame rate.\n"
  "\n"
  "Includes glow-orbs-render, which renders frames without a window and\n"
  "writes them as PNG or as the raw pixel buffer.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The GlowOrbs developers <maintainers@gloworbs.io>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_STRIP_FILES ON)
# The dependencies come from the binaries' shared libraries, not from a list.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build's package is for the CPU its programs are built for (arm64),
# not for the machine that made it.
if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE)
  execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
include(CPack)
