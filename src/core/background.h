#pragma once

#include <functional>

namespace orvel {

// Runs the application's own long work off the user-interface thread: reading a large
// answer, handing a job to the print system. Not on Qt's global pool: Qt's painting splits
// large fills across that pool and waits for them, so long work there holds up repaints.
// The work runs at a lower priority than the user-interface thread.
void runInBackground(std::function<void()> work);

} // namespace orvel
