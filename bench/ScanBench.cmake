# SPDX-License-Identifier: GPL-3.0-or-later
# bench_scan: the block fetch on an A4 page, incremental against rebuilt.
add_executable(bench_scan ScanBench.cpp)
target_link_libraries(bench_scan PRIVATE tessavo_scan tessavo_scansim benchmark::benchmark tessavo_warnings)
