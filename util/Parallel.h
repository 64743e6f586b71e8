#pragma once

#include <functional>

// Runs work(0) ... work(n - 1) side by side, one thread each, when there are several (one alone runs
// on the calling thread: nothing to overlap), while the calling thread calls `waiting` with the count
// done, a few times a second, until all are done. `work` must not throw.
void runSideBySide(int n, const std::function<void(int)>& work, const std::function<void(int done)>& waiting = {});
