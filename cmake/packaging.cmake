# Install rules and the Debian package. The binary's own rule is beside its target in
# src/CMakeLists.txt; this file adds the manual page and the desktop entry.
include(GNUInstallDirs)

# The manual page goes in compressed, as every page in a Debian man directory is; man reads it
# either way. -n keeps the name and time out of the gzip header, so the same page makes the same
# file. Without gzip the page is installed as it is.
set(RETROVIEW_MAN_SOURCE ${PROJECT_SOURCE_DIR}/docs/retroview.1)
find_program(RETROVIEW_GZIP gzip)
if(RETROVIEW_GZIP)
  set(RETROVIEW_MAN_PAGE ${PROJECT_BINARY_DIR}/retroview.1.gz)
  add_custom_command(OUTPUT ${RETROVIEW_MAN_PAGE}
                     COMMAND ${RETROVIEW_GZIP} -9 -n -c ${RETROVIEW_MAN_SOURCE} > ${RETROVIEW_MAN_PAGE}
                     DEPENDS ${RETROVIEW_MAN_SOURCE}
                     COMMENT "Compressing the manual page")
  add_custom_target(retroview_man_page ALL DEPENDS ${RETROVIEW_MAN_PAGE})
else()
  set(RETROVIEW_MAN_PAGE ${RETROVIEW_MAN_SOURCE})
endif()
install(FILES ${RETROVIEW_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/data/retroview.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "retroview")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "retroview developers <retroview@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Lines kept short: dpkg shows the long description as it stands.
set(CPACK_PACKAGE_DESCRIPTION
    "retroview is a small full-screen viewer for DOS pictures (PCX) and
animations (FLI). It carries its own PC, an emulated machine with a DOS
drive, a video BIOS, a VGA, EGA or CGA adapter, a timer, a keyboard and a
speaker, and shows it in a window, in a terminal, or headless for scripts
and tests. It never changes a file it shows.")
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# The package carries the program, not its debugging information.
set(CPACK_STRIP_FILES TRUE)

# What the binary needs at run time: SDL2 for the window (when it was built with one), libpng for
# pictures, zlib, and the console font of console-data for the text screen. Where
# dpkg-shlibdeps is at hand it reads the libraries, with the least versions the binary needs,
# from the binary itself; the font is a file, not a library, so it is always named here.
find_program(RETROVIEW_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(RETROVIEW_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "console-data")
else()
  set(retroview_depends "libc6, libgcc-s1, libstdc++6, libpng16-16, zlib1g, console-data")
  if(SDL2_FOUND)
    string(PREPEND retroview_depends "libsdl2-2.0-0, ")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${retroview_depends}")
endif()
include(CPack)
