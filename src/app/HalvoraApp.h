#pragma once

namespace halvora::app {

// Runs the window application until it quits; returns the exit status.
int runApplication(int argc, char** argv);

}  // namespace halvora::app
