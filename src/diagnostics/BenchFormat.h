#pragma once

#include <chrono>
#include <string>

namespace halvora::diagnostics {

// Value texts of the results; "." as decimal point in both languages.
std::string formatMBps(double value);                     // "%.1f MB/s"
std::string formatMBpsAndIops(double mbps, double iops);  // "%.1f MB/s · %.0f IOPS"
std::string formatLatency(double average, double p99);    // "%.0f / %.0f µs"

double secondsSince(std::chrono::steady_clock::time_point t0);

}  // namespace halvora::diagnostics
