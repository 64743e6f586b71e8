/*
 * Reads the active terminals and the company over the back-office connection, and hands the
 * current terminal's address to Frente, which connects to that terminal's database.
 * OpenTerminalList fills DSTerminal, whose current row ConnectFrente then uses, so the list has to
 * be read and a row chosen first.
 */
#include "db/DataModule.h"

#include "db/Statements.h"

QString TerminalList::Terminal() const {
    if (AllSelected())
        return kAllTerminals;
    if (current < 0 || current >= static_cast<int>(rows.size()))
        return QString();
    return rows[static_cast<size_t>(current)].TERMINAL;
}

QString TerminalList::Endereco() const {
    // All is -1, so this check also gives the empty address while all terminals are selected.
    if (current < 0 || current >= static_cast<int>(rows.size()))
        return QString();
    return rows[static_cast<size_t>(current)].ENDERECO;
}

TDM::TDM()
    : DB_FRENTE(Frente.connection()), IbTransNFe(IbConexaoNFe), IBTransaction1(IbConexaoNFe),
      TransEmpresa(IbConexaoNFe), TransfFrente(Frente.transaction()), TBTerminal(IbConexaoNFe, IBTransaction1),
      IBEmpresa(IbConexaoNFe, TransEmpresa), QVenNFCe(DB_FRENTE, TransfFrente),
      QVenNFCe_itens(DB_FRENTE, TransfFrente) {
    TBTerminal.setSQL(statements::TerminalAtCreation);
    QVenNFCe.setSQL(statements::VendasAtCreation);
    QVenNFCe_itens.setSQL(statements::VendasAtCreation);
}

TDM::~TDM() = default;

void TDM::OpenTerminalList() {
    // Emptied before the read: when activeTerminals throws, the list stays empty instead of
    // keeping rows of an earlier read.
    DSTerminal.rows.clear();
    DSTerminal.current = 0;
    DSTerminal.rows = activeTerminals();
}

QString TDM::location() const {
    return IbConexaoNFe.databaseName();
}

std::vector<TerminalRow> TDM::activeTerminals() {
    TBTerminal.close();
    // Setting the same text again costs no new prepare, as open() compares it with the prepared
    // one.
    TBTerminal.setSQL(statements::TerminalList);
    TBTerminal.open();
    std::vector<TerminalRow> rows;
    while (!TBTerminal.eof()) {
        rows.push_back({TBTerminal.fieldAsString(QStringLiteral("TERMINAL")),
                        TBTerminal.fieldAsString(QStringLiteral("ENDERECO"))});
        TBTerminal.next();
    }
    return rows;
}

std::optional<db::CompanyRow> TDM::company() {
    IBEmpresa.close();
    IBEmpresa.setSQL(statements::Empresa);
    IBEmpresa.open();
    if (IBEmpresa.eof())
        return std::nullopt;
    return db::CompanyRow{IBEmpresa.fieldAsString(QStringLiteral("nome")),
                          IBEmpresa.fieldAsString(QStringLiteral("CPF_CGC"))};
}

void TDM::ConnectFrente() {
    Frente.connect(DSTerminal.Endereco());
}
