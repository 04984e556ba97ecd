# SPDX-License-Identifier: GPL-2.0-or-later
# The stroked fonts of RIPscrip's text come from Debian's hershey-fonts-data,
# built into a table at build time as the VGA fonts are.
set(ZRK_HERSHEY_FONTS /usr/share/hershey-fonts CACHE PATH "The Hershey fonts (Debian's hershey-fonts-data)")
# Triplex, small, sans-serif and gothic, in the order the font numbers go.
set(hershey_fonts rowmant futural futuram gothiceng)
set(hershey_files)
foreach(font IN LISTS hershey_fonts)
  list(APPEND hershey_files ${ZRK_HERSHEY_FONTS}/${font}.jhf)
endforeach()
add_executable(zrk_hersheygen ${PROJECT_SOURCE_DIR}/src/engine/readers/hershey/hersheygen.cpp)
set(hershey_out ${PROJECT_BINARY_DIR}/generated/hershey/hershey_data.cpp)
add_custom_command(OUTPUT ${hershey_out}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated/hershey
  COMMAND zrk_hersheygen ${hershey_out} ${hershey_files}
  DEPENDS zrk_hersheygen ${hershey_files} VERBATIM)
target_sources(zrk_engine PRIVATE ${hershey_out})
