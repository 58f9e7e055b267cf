# SPDX-License-Identifier: MIT
# What `cmake --install` puts under the prefix, in three components that are
# also the three Debian packages (Package.cmake): "vpack" (the tool, its manual
# page), "dev" (the three reusable libraries with their headers under
# include/vantrel/ and the CMake package Vantrel in lib/cmake/Vantrel/) and
# "setup" (the setup program, the Program Manager service and its manual
# page). Each component's documents go to share/doc/<package>: the copyright
# file made from LICENSE, the changelog, and the README or the formats
# document. Manual pages and changelogs are installed compressed.
include(CMakePackageConfigHelpers)

set(VANTREL_PACKAGE_vpack vpack)
set(VANTREL_PACKAGE_dev libvantrel-dev)
set(VANTREL_PACKAGE_setup vantrel-setup)
set(VANTREL_COMPONENTS vpack dev)
if(VANTREL_GUI)
  list(APPEND VANTREL_COMPONENTS setup)
endif()

set(VANTREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vantrel)

# The dynamically linked vpack (tools/CMakeLists.txt).
install(TARGETS ${VANTREL_VPACK_INSTALLED} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT vpack)
if(VANTREL_GUI)
  install(TARGETS progman RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT setup)
  # The setup program installs from the pack beside it, so it runs from a
  # medium, not from PATH: it is kept here to be copied onto media.
  install(TARGETS vantrel_setup RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/vantrel COMPONENT setup)
endif()

install(TARGETS vantrel_platform vantrel_compression vantrel_pack
  EXPORT VantrelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
# cPackSignature.h belongs to vantrel_packsign, which vpack and the setup
# program link and which is not installed.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/compression ${PROJECT_SOURCE_DIR}/pack
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vantrel COMPONENT dev
  FILES_MATCHING PATTERN "*.h"
  PATTERN cPackSignature.h EXCLUDE)
# platform/ without its Qt services, which the libraries do not use.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vantrel COMPONENT dev
  FILES_MATCHING PATTERN "*.h"
  PATTERN dde EXCLUDE
  PATTERN registry EXCLUDE)

install(EXPORT VantrelTargets NAMESPACE Vantrel:: DESTINATION ${VANTREL_CMAKE_DIR} COMPONENT dev)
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
  DESTINATION ${VANTREL_CMAKE_DIR} COMPONENT dev)

include(${CMAKE_CURRENT_LIST_DIR}/Documents.cmake)
vantrel_manual_page(vpack vpack)
if(VANTREL_GUI)
  vantrel_manual_page(progman setup)
endif()
foreach(component IN LISTS VANTREL_COMPONENTS)
  vantrel_package_documents(${component} ${VANTREL_PACKAGE_${component}})
endforeach()
set(doc ${CMAKE_INSTALL_DATAROOTDIR}/doc)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/FORMATS.md
  DESTINATION ${doc}/${VANTREL_PACKAGE_vpack} COMPONENT vpack)
install(FILES ${PROJECT_SOURCE_DIR}/docs/FORMATS.md DESTINATION ${doc}/${VANTREL_PACKAGE_dev} COMPONENT dev)
if(VANTREL_GUI)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${doc}/${VANTREL_PACKAGE_setup} COMPONENT setup)
endif()
