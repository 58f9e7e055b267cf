# Fuzz targets of the compression library: the LZRW1/KH block decoder, the LZH
# codec (bit stream decoder plus round trip), and LZRW1/KH and LZH compressed
# files, each with a round trip.
vantrel_fuzz_target(fuzz_lzrw1kh_block lzrw1/Lzrw1KHBlockFuzz.cpp)
vantrel_fuzz_target(fuzz_lzrw1_file lzrw1/Lzrw1FileFuzz.cpp)
vantrel_fuzz_target(fuzz_lzh_decode lzh/LzhDecodeFuzz.cpp)
vantrel_fuzz_target(fuzz_lzh_file lzh/LzhFileFuzz.cpp)
foreach(target IN ITEMS fuzz_lzrw1kh_block fuzz_lzrw1_file fuzz_lzh_decode fuzz_lzh_file)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE Vantrel::compression)
endforeach()
