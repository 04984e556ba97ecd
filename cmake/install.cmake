# Installation and the Debian package. Included at the end of the top-level
# CMakeLists.txt, once every front end's target is known.
include(GNUInstallDirs)

foreach(program IN ITEMS zrkview zrkview-sdl zrkview-headless zrkview-export)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# One page covers every program; the others are links to it, so that
# `man zrkview-export` finds it too. Installed gzipped, as Debian has them.
set(ZRK_MAN_PAGE ${PROJECT_SOURCE_DIR}/docs/zrkview.1)
set(zrk_man_dir ${PROJECT_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${zrk_man_dir})
add_custom_command(OUTPUT ${zrk_man_dir}/zrkview.1.gz
  COMMAND gzip -9n -c ${ZRK_MAN_PAGE} > ${zrk_man_dir}/zrkview.1.gz
  DEPENDS ${ZRK_MAN_PAGE} VERBATIM)
set(zrk_doc_dir ${PROJECT_BINARY_DIR}/doc)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${zrk_doc_dir}/changelog @ONLY)
add_custom_command(OUTPUT ${zrk_doc_dir}/changelog.gz
  COMMAND gzip -9n -c ${zrk_doc_dir}/changelog > ${zrk_doc_dir}/changelog.gz
  DEPENDS ${zrk_doc_dir}/changelog VERBATIM)
add_custom_target(zrk_gzipped_docs ALL DEPENDS ${zrk_man_dir}/zrkview.1.gz ${zrk_doc_dir}/changelog.gz)
install(FILES ${zrk_man_dir}/zrkview.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
foreach(program IN ITEMS zrkview-sdl zrkview-headless zrkview-export)
  file(CREATE_LINK zrkview.1.gz ${zrk_man_dir}/${program}.1.gz SYMBOLIC)
  install(FILES ${zrk_man_dir}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${zrk_doc_dir}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The pages the README points at, beside it as in the source tree, so that
# its links hold where it is installed.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

# File managers' thumbnails of ANSI art, made by zrkview-export.
if(TARGET zrkview-export)
  install(FILES ${PROJECT_SOURCE_DIR}/data/zrkview.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
  install(FILES ${PROJECT_SOURCE_DIR}/data/zrkview-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
    RENAME zrkview.xml)
endif()

# `cpack -G DEB` in a build directory: zrkview_<version>_<arch>.deb, its
# dependencies taken from the libraries the programs link.
set(CPACK_PACKAGE_NAME zrkview)
set(CPACK_PACKAGE_VENDOR "The zrkview developers")
set(CPACK_PACKAGE_CONTACT "The zrkview developers <zrkview@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Shows CP437 text with ANSI colour and cursor sequences and ANSI music as a
VGA screen showed it: in any terminal (ncurses), in an SDL2 window with the
VGA fonts, or headless with a virtual clock and screen dumps for scripts and
tests. Pictures can be paged through, shown in 50 rows and as a miniature of
the whole, and chosen from a file menu.")
# The licence of zrkview itself; the fonts built in are under their own,
# all of them compatible (see cmake/debian/copyright).
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RPM_PACKAGE_LICENSE ${ZRK_LICENSE})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded when an archive or a compressed IcyDraw file is opened, so not among
# the linked libraries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libarchive13, libzstd1")
# Loaded for the first video the export makes; without them it writes an
# APNG and a WAV instead.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libavformat59, libavcodec59, libavutil57")
include(CPack)
