#pragma once

#include <QString>

class TDM;

// The one data module, created at start-up and kept until the program ends.
extern TDM* DM;
// The build digits of the program's own file; the main window turns them into its caption.
extern QString vBuildApp;

// The data module's creation handler: reads the build digits, then connects the back-office
// database, through the company-profile form when the profile file exists, else from Conf.ini.
// Returns false when start-up failed (the "::: ERRO 001 :::" message has been shown, with the cause
// below its text); the program then ends without a main window.
bool DataModuleCreate(TDM& Sender);
