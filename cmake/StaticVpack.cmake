# SPDX-License-Identifier: MIT
# Whether vpack is linked as one static executable (a static PIE): it then
# starts without loading and relocating shared libraries, which took about as
# long as extracting the first dozens of small entries. Only where the
# toolchain can link one and zlib's archive is there; never with sanitizers
# or fuzzing, whose runtimes are shared libraries. Sets VANTREL_VPACK_STATIC,
# and VANTREL_ZLIB, the zlib the libraries link: the shared library, except in
# a target whose property VANTREL_STATIC_PIE is on (the static vpack), which
# takes the archive (position independent, as the check link shows). Every
# other program links zlib dynamically, so a fix of zlib reaches it.
option(VANTREL_STATIC_VPACK "Link vpack as a static PIE where the toolchain can" ON)
set(VANTREL_VPACK_STATIC OFF)
set(VANTREL_ZLIB ZLIB::ZLIB)
if(VANTREL_STATIC_VPACK AND NOT VANTREL_SANITIZE AND NOT VANTREL_FUZZ AND NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
  find_library(VANTREL_ZLIB_ARCHIVE NAMES libz.a)
  if(VANTREL_ZLIB_ARCHIVE)
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
    set(CMAKE_REQUIRED_LIBRARIES ${VANTREL_ZLIB_ARCHIVE})
    check_cxx_source_compiles("#include <zlib.h>\nint main() { return static_cast<int>(crc32(0, nullptr, 0)); }"
                              VANTREL_CAN_LINK_STATIC_PIE)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    unset(CMAKE_REQUIRED_LIBRARIES)
    if(VANTREL_CAN_LINK_STATIC_PIE)
      set(VANTREL_VPACK_STATIC ON)
      set(VANTREL_ZLIB "$<IF:$<BOOL:$<TARGET_PROPERTY:VANTREL_STATIC_PIE>>,${VANTREL_ZLIB_ARCHIVE},ZLIB::ZLIB>")
    endif()
  endif()
endif()
