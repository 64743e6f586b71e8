#pragma once

#include <functional>

// Runs a call that waits on a server (connecting to a database) on a worker thread while the
// calling thread's event loop goes on: the windows repaint, the status window shows, and "Sair" or
// the profile form's "&Cancelar" answer while the program connects. Returns when the call has
// ended (also when the application is quitting meanwhile) and throws what the call threw. Called
// off the application's main thread, or without an application, it runs the call at once.
void RunKeepingWindowsResponsive(const std::function<void()>& call);
