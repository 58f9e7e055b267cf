# SPDX-License-Identifier: MIT
# Fuzz targets of the compression library: the LZRW1/KH block decoder, the LZH
# codec (bit stream decoder plus round trip; the encoder on one thread against
# several), and LZRW1/KH and LZH compressed files, each with a round trip.
vantrel_fuzz_target(fuzz_lzrw1kh_block lzrw1/Lzrw1KHBlockFuzz.cpp)
vantrel_fuzz_target(fuzz_lzrw1_file lzrw1/Lzrw1FileFuzz.cpp)
vantrel_fuzz_target(fuzz_lzh_decode lzh/LzhDecodeFuzz.cpp)
vantrel_fuzz_target(fuzz_lzh_file lzh/LzhFileFuzz.cpp)
vantrel_fuzz_target(fuzz_lzh_parallel lzh/LzhParallelFuzz.cpp)
foreach(target IN ITEMS fuzz_lzrw1kh_block fuzz_lzrw1_file fuzz_lzh_decode fuzz_lzh_file fuzz_lzh_parallel)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE Vantrel::compression)
endforeach()
