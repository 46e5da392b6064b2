#pragma once

#include "helper/HelperFrame.h"

namespace halvora::imaging {

// The imaging helper's mode (`--helper <job.json>`): the job is a RescueJob;
// the work images its source with the launching user's rights and ends with
// 0 (finished or stopped) or 1 (failed).
helper::HelperMode rescueHelperMode();

}  // namespace halvora::imaging
