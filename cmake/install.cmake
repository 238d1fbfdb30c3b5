# Installing the saver the way a Linux desktop expects it: the three programs, xscreensaver's
# module description, the desktop entries, the program icon, the manual pages and the guide.
include(GNUInstallDirs)

# sweetsav, sweetsav-snapshot and sweetsav-hack install themselves to bin/.

# Only the saver itself says it is a screen saver; nothing refers to the note, so the object
# is linked directly rather than left in a library for the linker to pass over.
target_sources(sweetsav PRIVATE ${CMAKE_SOURCE_DIR}/host/module_description.cpp)

# The icon theme gets icon 100 itself, written from the embedded resource at build time.
add_executable(sweetsav-icon-png ${CMAKE_SOURCE_DIR}/data/icon_png.cpp)
target_link_libraries(sweetsav-icon-png PRIVATE sweet_platform)
set(SWEETSAV_ICON_PNG ${CMAKE_BINARY_DIR}/data/sweetsav.png)
add_custom_command(
  OUTPUT ${SWEETSAV_ICON_PNG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/data
  COMMAND sweetsav-icon-png ${SWEETSAV_ICON_PNG}
  DEPENDS sweetsav-icon-png
  COMMENT "Writing icon 100 as sweetsav.png")
add_custom_target(sweetsav-icon ALL DEPENDS ${SWEETSAV_ICON_PNG})
install(FILES ${SWEETSAV_ICON_PNG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)

# xscreensaver's settings program lists the modules whose descriptions lie in this folder.
install(FILES ${CMAKE_SOURCE_DIR}/data/sweetsav-hack.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
# The screen-saver settings of the GNOME family look in applications/screensavers/.
install(FILES ${CMAKE_SOURCE_DIR}/data/sweetsav.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications/screensavers)
install(FILES ${CMAKE_SOURCE_DIR}/data/sweetsav-config.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

install(FILES ${CMAKE_SOURCE_DIR}/man/sweetsav.1 ${CMAKE_SOURCE_DIR}/man/sweetsav-snapshot.1
              ${CMAKE_SOURCE_DIR}/man/sweetsav-hack.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

file(GLOB SWEETSAV_PICTURES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.png)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(SWEETSAV_PICTURES)
  install(FILES ${SWEETSAV_PICTURES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
endif()

# A Debian package (cpack -G DEB in a build without tests): the sayings need the Liberation fonts.
set(CPACK_PACKAGE_NAME sweetsav)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Sweetfall Hearts, a screen saver of candy hearts for X11")
set(SWEETSAV_PACKAGE_MAINTAINER "Sweetfall Hearts maintainers <sweetsav@localhost>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${SWEETSAV_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xscreensaver")
find_program(SWEETSAV_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(SWEETSAV_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS
         ", libcairo2, libfontconfig1, libfreetype6, libx11-6, libxext6, libxrandr2, libstdc++6, libc6")
endif()
set(CPACK_GENERATOR DEB)
include(CPack)

# The checks of the installed tree, and xscreensaver running the installed module.
if(BUILD_TESTING)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/install ${CMAKE_BINARY_DIR}/tests/install)
endif()
