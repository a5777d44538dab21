# What a user's system gets: the two programs, the desktop entry, the icon in
# the hicolor theme, the AppStream metainfo and the manual pages; and the
# Debian package CPack builds from them.
include(GNUInstallDirs)

set(GLOWORBS_APP_ID io.gloworbs.GlowOrbs)

install(TARGETS glow-orbs glow-orbs-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/${GLOWORBS_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${GLOWORBS_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32)
  install(FILES ${PROJECT_BINARY_DIR}/icons/${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${GLOWORBS_APP_ID}.png)
endforeach()
install(FILES data/glow-orbs.1 data/glow-orbs-render.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glow-orbs)
set(CPACK_PACKAGE_VENDOR "The GlowOrbs developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "three lit spheres, ray cast on the CPU in real time")
set(CPACK_PACKAGE_DESCRIPTION
  "GlowOrbs animates three coloured spheres circling the origin, lit by one point\n"
  "light, ray casting every frame on the CPU. Scroll bars move the light; the\n"
  "title shows the frame rate. Includes glow-orbs-render, which renders frames\n"
  "without a window.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The GlowOrbs developers <gloworbs@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The dependencies come from the binaries' shared libraries, not from a list.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
