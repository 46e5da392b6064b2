#include "imaging/HelperMain.h"

#include "imaging/RescueJob.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace halvora::imaging {

[[noreturn]] void helperMain(const std::string& jobPath)
{
    std::ifstream in(jobPath, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::optional<RescueJob> job;
    if (in.good() || in.eof())
        job = decodeRescueJob(bytes.str());
    if (!job) {
        std::fprintf(stderr, "Auftrag nicht lesbar: %s\n", jobPath.c_str());
        std::exit(2);
    }
    // The engine run is not wired in yet.
    std::exit(1);
}

}  // namespace halvora::imaging
