#pragma once

#include <functional>

namespace db {

// Runs a call that waits on a server (connecting). The default runs it at once; the desktop program
// installs one that runs it off the window's thread while the windows go on answering. The runner
// returns when the call has ended and passes on what the call threw.
using BlockingCallRunner = std::function<void(const std::function<void()>& call)>;
void setBlockingCallRunner(BlockingCallRunner runner);
// Runs `call` through the installed runner (at once when there is none), passing on what it threw.
void runBlockingCall(const std::function<void()>& call);

} // namespace db
