# SPDX-License-Identifier: MIT
# `cpack -G DEB` in the build folder: one Debian package per component of the
# installation (Install.cmake), under /usr:
#   vpack           the tool, linked dynamically;
#   libvantrel-dev  headers, static libraries and the CMake package, which
#                   finds zlib again, so it depends on zlib1g-dev;
#   vantrel-setup   the setup program and progman, the only one that needs Qt.
# The programs' dependencies are worked out by dpkg-shlibdeps from the shared
# libraries they link. lintian reports no error or warning on them
# (tests/package/DebianPackage.sh); a tag that has a reason to stay would be
# overridden, with that reason, in share/lintian/overrides/PACKAGE.
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VENDOR Vantrel)
set(CPACK_PACKAGE_CONTACT "${VANTREL_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)  # strips the programs; static libraries keep their symbols
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${VANTREL_COMPONENTS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Package names, sections and descriptions: a summary line, then paragraphs
# of lines below 80 characters.
foreach(component IN LISTS VANTREL_COMPONENTS)
  string(TOUPPER ${component} COMPONENT)
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME ${VANTREL_PACKAGE_${component}})
endforeach()

set(CPACK_DEBIAN_VPACK_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_VPACK_DESCRIPTION "file compressor and pack archiver of Vantrel
vpack compresses single files with LZRW1/KH (fast) or LZH (better ratio)
and restores them, and writes, lists, tests and extracts PCK10 packs, which
hold many files and may span several volumes. Packs it writes record the
size, CRC-32 and permissions of every file, so that test and extract can tell
when a pack is damaged.")

set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "zlib1g-dev")
set(CPACK_COMPONENT_DEV_DESCRIPTION "compression and pack archive libraries of Vantrel
Static C++20 libraries for programs that read and write the files of vpack:
the file compressor Tlzrw1 with its LZRW1/KH and LZH codecs, and the pack
archive components TCustomPack and TPackLz. The CMake package Vantrel
exports them as Vantrel::compression, Vantrel::pack and Vantrel::platform.")

if(VANTREL_GUI)
  set(CPACK_DEBIAN_SETUP_PACKAGE_SECTION admin)
  # The setup program talks to progman over the session bus; menu entries of
  # documents open with xdg-open.
  set(CPACK_DEBIAN_SETUP_PACKAGE_RECOMMENDS "dbus, xdg-utils")
  set(CPACK_COMPONENT_SETUP_DESCRIPTION "graphical setup program of Vantrel
The Qt setup program that installs Vantrel from the pack Vantrel.pck beside
it (kept in /usr/libexec/vantrel to be copied onto an installation medium),
and progman, the Program Manager service of the session, which turns the
setup program's group and item commands into freedesktop menu entries.")
endif()
include(CPack)
