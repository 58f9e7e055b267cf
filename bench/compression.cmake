# Benchmarks of the compression library.
add_executable(bench_compression CompressionBench.cpp)
target_include_directories(bench_compression PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(bench_compression PRIVATE vcompression benchmark::benchmark)
