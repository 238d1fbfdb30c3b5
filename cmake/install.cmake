# Installing the saver the way a Linux desktop expects it: the three programs, xscreensaver's
# module description, the desktop entries, the program icon, the manual pages, the guide, its
# copyright file and change log; and the Debian package that lintian accepts.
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

# Manual pages and the change log go in compressed, as Debian's policy wants them: gzip -9n,
# without a name or time stamp, so the same sources give the same bytes.
find_program(SWEETSAV_GZIP gzip REQUIRED)
set(SWEETSAV_COMPRESSED)
foreach(f man/sweetsav.1 man/sweetsav-snapshot.1 man/sweetsav-hack.1 man/sweetsav-idle.1
          man/sweetsav-guard.8 data/changelog)
  set(gz ${CMAKE_BINARY_DIR}/${f}.gz)
  add_custom_command(
    OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man ${CMAKE_BINARY_DIR}/data
    COMMAND ${SWEETSAV_GZIP} -9n -c ${CMAKE_SOURCE_DIR}/${f} > ${gz}
    DEPENDS ${CMAKE_SOURCE_DIR}/${f}
    COMMENT "Compressing ${f}")
  list(APPEND SWEETSAV_COMPRESSED ${gz})
endforeach()
add_custom_target(sweetsav-compressed ALL DEPENDS ${SWEETSAV_COMPRESSED})
install(FILES ${CMAKE_BINARY_DIR}/man/sweetsav.1.gz ${CMAKE_BINARY_DIR}/man/sweetsav-snapshot.1.gz
              ${CMAKE_BINARY_DIR}/man/sweetsav-hack.1.gz ${CMAKE_BINARY_DIR}/man/sweetsav-idle.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The guard lies in libexec/, where Debian looks for a page in the system commands' section.
install(FILES ${CMAKE_BINARY_DIR}/man/sweetsav-guard.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)

# The PAM service of the login password. cmake --install puts it under the prefix like the rest
# (PAM reads /etc/pam.d: see the README); the package puts it in /etc/pam.d itself, as a
# configuration file that an upgrade keeps when the administrator changed it.
install(FILES ${CMAKE_SOURCE_DIR}/data/sweetsav.pam DESTINATION ${CMAKE_INSTALL_SYSCONFDIR}/pam.d
        RENAME sweetsav COMPONENT prefix_etc)
install(FILES ${CMAKE_SOURCE_DIR}/data/sweetsav.pam DESTINATION /etc/pam.d RENAME sweetsav
        COMPONENT package_etc EXCLUDE_FROM_ALL)

file(GLOB SWEETSAV_PICTURES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.png)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/data/copyright
              ${CMAKE_BINARY_DIR}/data/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(SWEETSAV_PICTURES)
  install(FILES ${SWEETSAV_PICTURES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
endif()

# A Debian package (cpack -G DEB in a build without tests): the sayings need the Liberation fonts.
set(CPACK_PACKAGE_NAME sweetsav)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Sweetfall Hearts, a screen saver of candy hearts for X11")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "On every tick the saver paints a candy heart with a short saying over the\n"
  "frozen screen image, optionally with big hearts of the user's own three lines\n"
  "and a growing black-heart wipe. A key, a click or a real mouse movement ends\n"
  "it, through a password prompt when protection is on.\n"
  "The package also holds the saver's display module for xscreensaver,\n"
  "sweetsav-snapshot, which renders the saver into a PNG picture with no display,\n"
  "and sweetsav-idle, which starts the saver when the computer is idle, when the\n"
  "session locks and before sleep.")
# A project address, not a person's: the package's questions go to the developers as a whole.
# (A build made before keeps the old default in its cache; it gives way to the new one.)
if(SWEETSAV_PACKAGE_MAINTAINER STREQUAL "Sweetfall Hearts maintainers <sweetsav@localhost>")
  unset(SWEETSAV_PACKAGE_MAINTAINER CACHE)
endif()
set(SWEETSAV_PACKAGE_MAINTAINER "Sweetfall Hearts developers <sweetsav-dev@users.noreply.example>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${SWEETSAV_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2")
# sweetsav-idle starts the saver at lock and before sleep through the login manager.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "default-logind | logind")
# xscreensaver is the other way to start the module; a user runs one or the other, not both.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver")
# The libraries, libpam0g of the guard's login check among them, as dpkg-shlibdeps finds them.
find_program(SWEETSAV_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(SWEETSAV_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS
         ", libcairo2, libfontconfig1, libfreetype6, libx11-6, libx11-xcb1, libxcb1, libxext6, libxrandr2, libstdc++6, libc6")
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libxcomposite1, libxfixes3, libxss1, libsystemd0")
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libxkbcommon0, libxkbcommon-x11-0, libxcb-shm0, libpam0g")
endif()
# The package is one, made of the ordinary files, with the PAM file in /etc in place of the one
# under the prefix.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};package_etc;/")
configure_file(${CMAKE_SOURCE_DIR}/data/conffiles ${CMAKE_BINARY_DIR}/data/conffiles COPYONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/data/conffiles)
set(CPACK_GENERATOR DEB)
include(CPack)

# The checks of the installed tree, and xscreensaver running the installed module.
if(BUILD_TESTING)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/install ${CMAKE_BINARY_DIR}/tests/install)
endif()
