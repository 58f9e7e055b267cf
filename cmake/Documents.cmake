# SPDX-License-Identifier: MIT
# The documents every installed component carries, made in the build folder:
#   vantrel_manual_page(NAME COMPONENT): docs/NAME.1, compressed, into man1;
#   vantrel_package_documents(COMPONENT PACKAGE): share/doc/PACKAGE/copyright
#     (the Debian machine-readable form, its license text taken from LICENSE)
#     and changelog.gz (the Debian changelog below).
# Compressed with `gzip -9n`, so the same sources give the same bytes.
set(VANTREL_MAINTAINER "Vantrel maintainers <maintainers@vantrel.example>")
set(VANTREL_DOCUMENTS_DIR ${PROJECT_BINARY_DIR}/documents)
find_program(VANTREL_GZIP gzip REQUIRED)
add_custom_target(vantrel_documents ALL)

# OUTPUT, compressed from INPUT.
function(vantrel_gzip input output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${VANTREL_GZIP} -9n -c ${input} > ${output}
    DEPENDS ${input}
    VERBATIM)
  string(MAKE_C_IDENTIFIER "${output}" name)
  add_custom_target(${name} DEPENDS ${output})
  add_dependencies(vantrel_documents ${name})
endfunction()

function(vantrel_manual_page name component)
  set(page ${VANTREL_DOCUMENTS_DIR}/man/${name}.1.gz)
  vantrel_gzip(${PROJECT_SOURCE_DIR}/docs/${name}.1 ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

# The copyright file's text: the license of LICENSE (from "Permission" on),
# every line indented by one space and empty lines written " .".
function(vantrel_copyright_text out)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  string(FIND "${license}" "Permission" start)
  string(SUBSTRING "${license}" ${start} -1 license)
  string(STRIP "${license}" license)
  string(REPLACE "\n" "\n " license " ${license}")
  string(REPLACE "\n \n" "\n .\n" license "${license}")
  set(${out} "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Vantrel
Upstream-Contact: ${VANTREL_MAINTAINER}

Files: *
Copyright: 2026 The Vantrel authors
License: Expat
Comment: The MIT license (SPDX identifier MIT), which Debian calls Expat.

License: Expat
${license}
" PARENT_SCOPE)
endfunction()

function(vantrel_package_documents component package)
  set(folder ${VANTREL_DOCUMENTS_DIR}/${package})
  vantrel_copyright_text(copyright)
  file(CONFIGURE OUTPUT ${folder}/copyright CONTENT "${copyright}" @ONLY)
  file(CONFIGURE OUTPUT ${folder}/changelog CONTENT "\
${package} (${PROJECT_VERSION}) unstable; urgency=medium

  * Vantrel 1.1: the vpack tool for compressed files and packs, the
    compression and pack libraries with their CMake package, and the setup
    program with its Program Manager service, in three packages.
  * Licensed under the MIT license.

 -- ${VANTREL_MAINTAINER}  Fri, 18 Dec 2026 08:00:00 +0000
" @ONLY)
  vantrel_gzip(${folder}/changelog ${folder}/changelog.gz)
  install(FILES ${folder}/copyright ${folder}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endfunction()
