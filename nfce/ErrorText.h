#pragma once

#include <QString>

#include <exception>

// The user-facing text of an error: the message the error carries (the server's, the reader's,
// the settings file's), or its what() text.
QString errorText(const std::exception& e);
