# Installation and the Debian package. Included at the end of the top-level
# CMakeLists.txt, once every front end's target is known.
include(GNUInstallDirs)

foreach(program IN ITEMS zrkview zrkview-sdl zrkview-headless zrkview-export)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# One page covers every program; the others are links to it, so that
# `man zrkview-export` finds it too.
set(ZRK_MAN_PAGE ${PROJECT_SOURCE_DIR}/docs/zrkview.1)
install(FILES ${ZRK_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
set(zrk_man_links ${PROJECT_BINARY_DIR}/man-links)
file(MAKE_DIRECTORY ${zrk_man_links})
foreach(program IN ITEMS zrkview-sdl zrkview-headless zrkview-export)
  file(CREATE_LINK zrkview.1 ${zrk_man_links}/${program}.1 SYMBOLIC)
  install(FILES ${zrk_man_links}/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# `cpack -G DEB` in a build directory: zrkview_<version>_<arch>.deb, its
# dependencies taken from the libraries the programs link.
set(CPACK_PACKAGE_NAME zrkview)
set(CPACK_PACKAGE_VENDOR "The zrkview developers")
set(CPACK_PACKAGE_CONTACT "The zrkview developers <zrkview@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for ANSI art in the terminal, in a window and headless")
set(CPACK_PACKAGE_DESCRIPTION
    "Shows CP437 text with ANSI colour and cursor sequences and ANSI music as a
VGA screen showed it: in any terminal (ncurses), in an SDL2 window with the
VGA fonts, or headless with a virtual clock and screen dumps for scripts and
tests. Pictures can be paged through, shown in 50 rows and as a miniature of
the whole, and chosen from a file menu.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded when an archive is opened, so not among the linked libraries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libarchive13")
include(CPack)
