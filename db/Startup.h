#pragma once

#include <QString>

class TDM;

// The settings-file branch of start-up: opens the back-office connection of `dm` on the database
// named by Caminho_Dados of section DADOS in Conf.ini. Returns false, without attempting a
// connection, when the value is empty, and false when reading the file or connecting fails; the
// caller then shows the start-up error and ends. `cause` receives what went wrong, for the user:
// the file and what is wrong with it, or the server's message (never the password).
bool ConnectFromConfIni(TDM& dm, QString* cause = nullptr);
