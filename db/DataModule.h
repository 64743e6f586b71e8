#pragma once

#include "db/BackOffice.h"
#include "db/Fb.h"
#include "db/FbPosBook.h"

#include <QString>

#include <vector>

// The data module: the back-office connection, the point-of-sale database of the selected terminal
// (its connection and transaction are Frente's), their four transactions and the shared queries.
class TDM : public db::BackOffice {
public:
    TDM();
    ~TDM() override;
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    db::FbConnection IbConexaoNFe; // back office
    // The point of sale of the selected terminal: what a reconciliation reads from it.
    db::FbPosBook Frente;
    db::FbConnection& DB_FRENTE; // Frente's connection
    db::FbTransaction IbTransNFe;
    db::FbTransaction IBTransaction1;
    db::FbTransaction TransEmpresa;
    db::FbTransaction& TransfFrente; // Frente's transaction
    db::FbQuery TBTerminal;
    db::FbQuery IBEmpresa;
    // Queries on the point-of-sale connection (the reconciliation reads through Frente).
    db::FbQuery QVenNFCe;
    db::FbQuery QVenNFCe_itens;
    TerminalList DSTerminal;

    // Reads the active terminals (activeTerminals) into DSTerminal (first row current). Errors
    // propagate.
    void OpenTerminalList();

    // The back office on IbConexaoNFe: TBTerminal and IBEmpresa.
    QString location() const override;
    std::vector<TerminalRow> activeTerminals() override;
    std::optional<db::CompanyRow> company() override;
    // Closes DB_FRENTE, names it after the current terminal's ENDERECO, opens it and starts
    // TransfFrente. Errors propagate.
    void ConnectFrente();
    // Closes both connections (the end of the program).
    void closeConnections() {
        DB_FRENTE.close();
        IbConexaoNFe.close();
    }
    // While `flag` is set, a read of the point of sale (and of the readers made from it) that waits
    // on the server is given up.
    void setPointOfSaleCancelFlag(std::shared_ptr<const std::atomic<bool>> flag) {
        DB_FRENTE.setCancelFlag(std::move(flag));
    }
};
