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
# The libraries' public face: the headers their users include (the file
# compressor, the packs, and the headers of the formats, which FORMATS.md
# names), with the platform headers these include. The codecs, work pools and
# other internals stay in the source tree; tests/package compiles each
# installed header alone.
set(VANTREL_PUBLIC_HEADERS
  compression/LZRW1.h compression/LZRW1Format.h compression/LZRW1KHFormat.h compression/lzhFormat.h
  pack/cPack.h pack/cPackLz.h pack/cPackManifest.h pack/cPackFormat.h pack/cPackNames.h pack/cPackTargets.h
  pack/cPackTypes.h pack/cPackSignedManifest.h
  platform/Component.h platform/File.h platform/FileSystem.h platform/Folder.h platform/Hooks.h
  platform/LittleEndian.h)
foreach(header IN LISTS VANTREL_PUBLIC_HEADERS)
  cmake_path(GET header PARENT_PATH folder)
  install(FILES ${PROJECT_SOURCE_DIR}/${header}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vantrel/${folder} COMPONENT dev)
endforeach()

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
