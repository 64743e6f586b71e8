#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

// The base of the errors the program raises: message() is the text the user reads (in the
// application's general error display, a message box or the headless command's output); what()
// is its UTF-8. The layers derive their own kinds (FbError, NFeError, ProfileError, IniWriteError)
// only so that a caller can catch one layer's errors.
class VexiloError : public std::runtime_error {
public:
    explicit VexiloError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The text the user reads for any error: the message of the program's own errors, the what() text
// (UTF-8) of the others.
QString errorText(const std::exception& e);
