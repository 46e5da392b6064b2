#include "diagnostics/BenchFormat.h"

#include <charconv>
#include <system_error>

namespace halvora::diagnostics {

namespace {

// std::to_chars ignores the locale: the window process runs under the
// environment's LC_NUMERIC (Qt sets it), where printf's "%.1f" would write
// "1234,5" in German while the results keep the full stop in both languages.
std::string fixed(double value, int decimals)
{
    char text[400];  // the largest double has 309 digits before the point
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return ec == std::errc() ? std::string(text, end) : std::string();
}

}  // namespace

std::string formatMBps(double value)
{
    return fixed(value, 1) + " MB/s";
}

std::string formatMBpsAndIops(double mbps, double iops)
{
    return fixed(mbps, 1) + " MB/s · " + fixed(iops, 0) + " IOPS";
}

std::string formatLatency(double average, double p99)
{
    return fixed(average, 0) + " / " + fixed(p99, 0) + " µs";
}

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace halvora::diagnostics
