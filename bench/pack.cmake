# SPDX-License-Identifier: MIT
# Benchmarks of the pack component; pack-peers.sh compares vpack with tar.
add_executable(bench_pack PackBench.cpp)
target_include_directories(bench_pack PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(bench_pack PRIVATE Vantrel::pack benchmark::benchmark)
