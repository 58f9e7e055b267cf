# SPDX-License-Identifier: MIT
# `cpack -G DEB` in the build folder: one Debian package "vantrel" holding what
# `cmake --install` installs, under /usr. Its dependencies are worked out by
# dpkg-shlibdeps from the shared libraries the programs link (the C++ runtime,
# Qt and, through Qt, D-Bus).
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VENDOR Vantrel)
set(CPACK_PACKAGE_CONTACT "Vantrel maintainers <maintainers@vantrel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Vantrel setup program, file compressor and pack archiver")
set(CPACK_PACKAGE_DESCRIPTION
  "vpack compresses files (LZRW1/KH or LZH) and writes, lists, tests and extracts \
PCK10 packs. The package also holds the graphical setup program, its Program \
Manager service (progman) and the static libraries with their CMake package \
(find_package(Vantrel)).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)  # strips the programs; static libraries keep their symbols
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(VANTREL_GUI)
  # The setup program talks to progman over the session bus; menu entries of
  # documents open with xdg-open.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "dbus, xdg-utils")
endif()
include(CPack)
