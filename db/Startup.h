#pragma once

class TDM;

// The settings-file branch of start-up: opens the back-office connection of `dm` on the database
// named by Caminho_Dados of section DADOS in Conf.ini. Returns false, without attempting a
// connection, when the value is empty, and false when reading the file or connecting fails; the
// caller then shows the start-up error and ends.
bool ConnectFromConfIni(TDM& dm);
