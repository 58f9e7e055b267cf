# SPDX-License-Identifier: MIT
# What `cmake --install` puts under the prefix: the programs, the three
# reusable libraries with their headers under include/vantrel/, the CMake
# package Vantrel (lib/cmake/Vantrel/), the manual page of vpack and the
# documents (README, file formats).
include(CMakePackageConfigHelpers)

set(VANTREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vantrel)

install(TARGETS vpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(VANTREL_GUI)
  install(TARGETS progman RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The setup program installs from the pack beside it, so it runs from a
  # medium, not from PATH: it is kept here to be copied onto media.
  install(TARGETS vantrel_setup RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/vantrel)
endif()

install(TARGETS vantrel_platform vantrel_compression vantrel_pack
  EXPORT VantrelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/compression ${PROJECT_SOURCE_DIR}/pack
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vantrel
  FILES_MATCHING PATTERN "*.h")
# platform/ without its Qt services, which the libraries do not use.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vantrel
  FILES_MATCHING PATTERN "*.h"
  PATTERN dde EXCLUDE
  PATTERN registry EXCLUDE)

install(EXPORT VantrelTargets NAMESPACE Vantrel:: DESTINATION ${VANTREL_CMAKE_DIR})
# The package configuration finds again every package whose imported targets
# the exported libraries link (ZLIB::ZLIB: find_dependency(ZLIB)).
set(packages "")
foreach(library IN ITEMS vantrel_platform vantrel_compression vantrel_pack)
  get_target_property(links ${library} INTERFACE_LINK_LIBRARIES)
  if(links)
    string(REGEX MATCHALL "[A-Za-z0-9_]+::" namespaces "${links}")
    string(REPLACE "::" "" namespaces "${namespaces}")
    list(APPEND packages ${namespaces})
  endif()
endforeach()
list(REMOVE_ITEM packages Vantrel)
list(REMOVE_DUPLICATES packages)
set(VANTREL_FIND_DEPENDENCIES "")
foreach(package IN LISTS packages)
  string(APPEND VANTREL_FIND_DEPENDENCIES "find_dependency(${package})\n")
endforeach()
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VantrelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VantrelConfig.cmake
  INSTALL_DESTINATION ${VANTREL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VantrelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VantrelConfig.cmake ${PROJECT_BINARY_DIR}/VantrelConfigVersion.cmake
  DESTINATION ${VANTREL_CMAKE_DIR})

install(FILES ${PROJECT_SOURCE_DIR}/docs/vpack.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/FORMATS.md
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vantrel)
