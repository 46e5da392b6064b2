#pragma once

#include <chrono>
#include <string>

namespace halvora::diagnostics {

// Value texts of the results; "." as decimal point in both languages and
// under every C locale of the process.
std::string formatMBps(double value);                     // "1234.5 MB/s"
std::string formatMBpsAndIops(double mbps, double iops);  // "45.7 MB/s · 11150 IOPS"
std::string formatLatency(double average, double p99);    // "89 / 1235 µs"

double secondsSince(std::chrono::steady_clock::time_point t0);

}  // namespace halvora::diagnostics
