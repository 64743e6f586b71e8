#pragma once

class QCoreApplication;

// Qt's own texts (standard buttons and dialogs, the calendar, the command-line parser) in the
// user's language, Brazilian Portuguese.
namespace translations {

// Installs Qt's pt_BR translations on `app` (qtbase, from Qt's translations folder, or from a
// "translations" folder beside the program on Windows). False when no translation file was found:
// Qt's texts then stay in English.
bool installPortuguese(QCoreApplication& app);

} // namespace translations
