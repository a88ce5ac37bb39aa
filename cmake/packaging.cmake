# Install rules and the Debian package. The rules of the program and its window module are beside
# their targets in src/CMakeLists.txt, the icon's in tools/; this file adds the manual page, the
# desktop entry with its MIME type, the thumbnailer, and the copyright file.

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
install(FILES ${PROJECT_SOURCE_DIR}/data/retroview-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME retroview.xml)
install(FILES ${PROJECT_SOURCE_DIR}/data/retroview.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
install(FILES ${PROJECT_SOURCE_DIR}/data/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/retroview)

# The package's maintainer: RETROVIEW_MAINTAINER ("Name <address>"), else DEBFULLNAME and DEBEMAIL
# as Debian's own tools take them, else the git identity of this checkout. make deb refuses to
# build a package without one.
set(RETROVIEW_MAINTAINER "" CACHE STRING "Maintainer of the Debian package, as \"Name <address>\"")
set(retroview_maintainer "${RETROVIEW_MAINTAINER}")
if(NOT retroview_maintainer AND NOT "$ENV{DEBFULLNAME}" STREQUAL "" AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  set(retroview_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
endif()
find_package(Git QUIET)
if(NOT retroview_maintainer AND GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} config user.name WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE git_name OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} config user.email WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE git_email OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(git_name AND git_email)
    set(retroview_maintainer "${git_name} <${git_email}>")
  endif()
endif()

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "retroview")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${retroview_maintainer}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${retroview_maintainer}")
# Checked as the package is made, not when the project is configured: building needs no maintainer.
file(WRITE ${PROJECT_BINARY_DIR}/cpack_project_config.cmake
     "if(\"\${CPACK_DEBIAN_PACKAGE_MAINTAINER}\" STREQUAL \"\")\n"
     "  message(FATAL_ERROR \"retroview: the package needs a maintainer: make deb MAINTAINER='Name <address>' \"\n"
     "          \"(or DEBFULLNAME and DEBEMAIL, or a git user.name and user.email)\")\n"
     "endif()\n")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_project_config.cmake)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Lines kept short: dpkg shows the long description as it stands.
set(CPACK_PACKAGE_DESCRIPTION
    "retroview is a small full-screen viewer for DOS pictures (PCX) and
animations (FLI). It carries its own PC, an emulated machine with a DOS
drive, a video BIOS, a VGA, EGA or CGA adapter, a timer, a keyboard, a
speaker and a sound card with its resident voice driver, which plays the
sound frames of animations, and shows it in a window, in a terminal, or
headless for scripts and tests. It never changes a file it shows.")
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# The package carries the program, not its debugging information.
set(CPACK_STRIP_FILES TRUE)

# What the binary needs at run time: SDL2 for the window (when it was built with one), chafa for
# pictures in the terminal, libdeflate and giflib for pictures, zlib, and the console font of console-data for the text screen. Where
# dpkg-shlibdeps is at hand it reads the libraries, with the least versions the binary needs,
# from the binary itself; the font is a file, not a library, so it is always named here.
find_program(RETROVIEW_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(RETROVIEW_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "console-data")
else()
  set(retroview_depends "libc6, libgcc-s1, libstdc++6, libchafa0, libdeflate0, libgif7, zlib1g, console-data")
  if(SDL2_FOUND)
    string(PREPEND retroview_depends "libsdl2-2.0-0, ")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${retroview_depends}")
endif()
# CPack installs the project into its staging directory through the same install script as
# "make install", and that script writes build/install_manifest.txt with the staged files under
# their final names (/usr/bin/retroview, ...). Left so, the list of an earlier "make install"
# would be lost, and "make uninstall" would take away the files of an installed package. The
# list is therefore put aside before CPack installs and brought back once the package is made.
set(retroview_manifest ${PROJECT_BINARY_DIR}/install_manifest.txt)
set(retroview_manifest_kept ${PROJECT_BINARY_DIR}/install_manifest.txt.kept)
# A list kept by a run that failed before bringing it back is the latest one still, and stays.
file(WRITE ${PROJECT_BINARY_DIR}/cpack_keep_manifest.cmake
     "if(EXISTS \"${retroview_manifest}\")\n"
     "  file(RENAME \"${retroview_manifest}\" \"${retroview_manifest_kept}\")\n"
     "endif()\n")
file(WRITE ${PROJECT_BINARY_DIR}/cpack_restore_manifest.cmake
     "file(REMOVE \"${retroview_manifest}\")\n"
     "if(EXISTS \"${retroview_manifest_kept}\")\n"
     "  file(RENAME \"${retroview_manifest_kept}\" \"${retroview_manifest}\")\n"
     "endif()\n")
set(CPACK_INSTALL_SCRIPTS ${PROJECT_BINARY_DIR}/cpack_keep_manifest.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/cpack_restore_manifest.cmake)
include(CPack)
