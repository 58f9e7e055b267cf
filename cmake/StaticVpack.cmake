# SPDX-License-Identifier: MIT
# Whether vpack is linked as one static executable (a static PIE): it then
# starts without loading and relocating shared libraries, which took about as
# long as extracting the first dozens of small entries. Only where the
# toolchain can link one and the archives of zlib and libsodium are there;
# never with sanitizers or fuzzing, whose runtimes are shared libraries. Sets
# VANTREL_VPACK_STATIC, and VANTREL_ZLIB and VANTREL_SODIUM, the zlib and
# libsodium the libraries link: the shared libraries, except in a target whose
# property VANTREL_STATIC_PIE is on (the static vpack), which takes the
# archives (position independent, as the check link shows). Every other
# program links them dynamically, so a fix of either reaches it.
option(VANTREL_STATIC_VPACK "Link vpack as a static PIE where the toolchain can" ON)
set(VANTREL_VPACK_STATIC OFF)
set(VANTREL_ZLIB ZLIB::ZLIB)
find_library(VANTREL_SODIUM_LIBRARY NAMES sodium REQUIRED)
find_path(VANTREL_SODIUM_INCLUDE sodium.h REQUIRED)
set(VANTREL_SODIUM ${VANTREL_SODIUM_LIBRARY})
if(VANTREL_STATIC_VPACK AND NOT VANTREL_SANITIZE AND NOT VANTREL_FUZZ AND NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
  find_library(VANTREL_ZLIB_ARCHIVE NAMES libz.a)
  find_library(VANTREL_SODIUM_ARCHIVE NAMES libsodium.a)
  if(VANTREL_ZLIB_ARCHIVE AND VANTREL_SODIUM_ARCHIVE)
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
    set(CMAKE_REQUIRED_LIBRARIES ${VANTREL_ZLIB_ARCHIVE} ${VANTREL_SODIUM_ARCHIVE})
    set(CMAKE_REQUIRED_INCLUDES ${VANTREL_SODIUM_INCLUDE})
    check_cxx_source_compiles("#include <sodium.h>\n#include <zlib.h>\nint main() { return sodium_init() + static_cast<int>(crc32(0, nullptr, 0)); }"
                              VANTREL_CAN_LINK_STATIC_PIE_SODIUM)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    unset(CMAKE_REQUIRED_LIBRARIES)
    unset(CMAKE_REQUIRED_INCLUDES)
    if(VANTREL_CAN_LINK_STATIC_PIE_SODIUM)
      set(VANTREL_VPACK_STATIC ON)
      set(VANTREL_ZLIB "$<IF:$<BOOL:$<TARGET_PROPERTY:VANTREL_STATIC_PIE>>,${VANTREL_ZLIB_ARCHIVE},ZLIB::ZLIB>")
      set(VANTREL_SODIUM
          "$<IF:$<BOOL:$<TARGET_PROPERTY:VANTREL_STATIC_PIE>>,${VANTREL_SODIUM_ARCHIVE},${VANTREL_SODIUM_LIBRARY}>")
    endif()
  endif()
endif()
