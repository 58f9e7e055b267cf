# SPDX-License-Identifier: MIT
# vantrel_library(NAME SOURCE...): the static library vantrel_NAME (file
# libvantrel_NAME.a), which users link as Vantrel::NAME. It carries the C++20
# requirement and the include folder from which `#include <pack/cPack.h>`
# works: the source tree when built here, include/vantrel once installed.
function(vantrel_library name)
  add_library(vantrel_${name} STATIC ${ARGN})
  add_library(Vantrel::${name} ALIAS vantrel_${name})
  set_target_properties(vantrel_${name} PROPERTIES EXPORT_NAME ${name})
  target_compile_features(vantrel_${name} PUBLIC cxx_std_20)
  target_include_directories(vantrel_${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/vantrel>)
endfunction()
