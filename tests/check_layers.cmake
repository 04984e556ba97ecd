# SPDX-License-Identifier: GPL-2.0-or-later
# Fails if any include in src points up the layers. Run as
#   cmake -DROOT=<src> -P check_layers.cmake
# Each folder may include its own headers and those of the folders listed
# for it; a front end's main.cpp, its composition root, may also include
# the core's layers, as may the export's run and options, which main.cpp
# hands its whole work to.
cmake_minimum_required(VERSION 3.20)

set(allowed_platform platform)
set(allowed_engine platform engine)
set(allowed_review platform engine review)
set(allowed_menu platform engine review menu)
set(allowed_shell platform engine review menu shell)
set(allowed_frontends platform frontends)

file(GLOB_RECURSE files ${ROOT}/*.h ${ROOT}/*.cpp)
set(bad "")
foreach(file IN LISTS files)
  file(RELATIVE_PATH rel ${ROOT} ${file})
  string(REGEX MATCH "^[^/]+" layer ${rel})
  set(allowed ${allowed_${layer}})
  if(layer STREQUAL frontends AND rel MATCHES "/main\\.cpp$|^frontends/export/export_(run|options)\\.(cpp|h)$")
    list(APPEND allowed engine review menu shell)
  endif()
  file(STRINGS ${file} includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"/]+)/.*" "\\1" target "${line}")
    if(target STREQUAL line)
      continue()  # a header beside it, or a generated one
    endif()
    if(NOT target IN_LIST allowed)
      string(APPEND bad "  ${rel}: ${line}\n")
    endif()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "includes that point up the layers:\n${bad}")
endif()
