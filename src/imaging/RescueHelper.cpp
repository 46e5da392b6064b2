/*
 * Joins job decoding and the imaging run into one helper mode: the first callback turns the bytes
 * into a RescueJob, the second builds device and engine for that launch and returns the engine's
 * result.
 */
#include "imaging/RescueHelper.h"

#include "imaging/RescueEngine.h"
#include "imaging/RescueJob.h"
#include "platform/LinuxBlockDevice.h"

namespace halvora::imaging {

helper::HelperMode rescueHelperMode()
{
    return helper::modeFor([](std::string_view bytes) { return decodeRescueJob(bytes); },
                           [](const RescueJob& job, const helper::Launch& launch) {
                               // Declared before the engine that uses it, so it is destroyed after
                               // the engine.
                               platform::LinuxBlockDevice device(launch.user, launch.opener);
                               RescueEngine engine(job, device, launch.user, launch.log);
                               return engine.runJob();
                           },
                           "Halvora: Abbild wird erstellt");
}

}  // namespace halvora::imaging
