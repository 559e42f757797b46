#pragma once

namespace zepo::window {

// Seconds since this process was started (by the kernel's record of its
// start, so the loading of libraries counts); a negative number when that
// cannot be read.
double secondsSinceProcessStart();

}  // namespace zepo::window
