#include "diagnostics/BenchFormat.h"

#include <cstdio>

namespace halvora::diagnostics {

std::string formatMBps(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f MB/s", value);
    return text;
}

std::string formatMBpsAndIops(double mbps, double iops)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.1f MB/s · %.0f IOPS", mbps, iops);
    return text;
}

std::string formatLatency(double average, double p99)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.0f / %.0f µs", average, p99);
    return text;
}

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace halvora::diagnostics
