# SPDX-License-Identifier: MIT
# Benchmarks of the compression library.
add_executable(bench_compression CompressionBench.cpp)
target_include_directories(bench_compression PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(bench_compression PRIVATE Vantrel::compression benchmark::benchmark)
# The LZH codec and Good-mode files.
add_executable(bench_lzh LzhBench.cpp)
target_include_directories(bench_lzh PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(bench_lzh PRIVATE Vantrel::compression benchmark::benchmark)
