#pragma once

// A store on the test server: a back office with four terminal rows and one folder of NFC-e
// documents for all of them (March 2026, one sale a day by number: sale n authorised on day n).
//
//   CAIXA 01  active, series 1: every case of the audit against the books
//   CAIXA 02  active (DESATIVAR null), series 2: the numbers 1 to 3 again, a sale without its
//             customer row, a document of the series that no sale has
//   CAIXA 03  active, its database cannot be reached; one document of series 3 in the folder
//   CAIXA 04  deactivated ('SIM'), its database exists and holds the sale of its one document
//
// The folder holds, by file name "SERIES-NUMBER.xml": series 1 numbers 1, 2, 3, 4, 6, 8, 9, 10, 11;
// series 2 numbers 1 to 4; series 3 number 1; series 4 number 1; and the cancellations of 1-4 and
// 1-9 in the subfolder eventos/ (which the reconciliation's scan does not read).

#include "tests/nfce/NfceTestSupport.h"
#include "tests/support/FakePosBook.h"
#include "tests/support/FbTestDatabase.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <initializer_list>
#include <list>
#include <memory>
#include <ostream>

// Texts in failure messages as text.
void PrintTo(const QString& text, std::ostream* os);

namespace storetest {

// Texts written as UTF-8 literals.
QStringList texts(std::initializer_list<const char*> utf8);

// The 44-digit access key of a document of this store (issuer 12345678000190, March 2026).
QString keyOf(int series, qint64 number, int tpEmis = 1, int code = 1);

// One NFC-e document: authorised (protocol with cStat 100) or without protocol.
struct Document {
    int series = 1;
    qint64 number = 1;
    const char* total = "10.00";
    bool protocol = true;
    int tpEmis = 1;
    int code = 1; // the key's numeric code
};
QByteArray documentXml(const Document& d);
// The registered cancellation of a document.
QByteArray cancellationXml(const Document& d);

// The point-of-sale month of each terminal with a database.
testsupport::PosMonth caixa01();
testsupport::PosMonth caixa02();
testsupport::PosMonth caixa04();

class StoreFixture {
public:
    StoreFixture();
    ~StoreFixture();

    // Points the installation at the back office (Conf.ini in the page's home) for the command line.
    void writeConfIni() const;
    // Prepares the page as the window does when shown, with the folder and March 2026; `terminal`:
    // the row of the terminal list to select, or TerminalList::All.
    void prepare(int terminal);
    // A folder holding the copies of some of the folder's files ("SERIES-NUMBER.xml").
    QString folderOf(const QStringList& files);

    std::unique_ptr<testsupport::FbTestDatabase> frente01, frente02, frente04, backOffice;
    nfcetest::Folder folder;
    std::unique_ptr<nfcetest::PageFixture> f; // closed before the databases drop

private:
    std::list<QTemporaryDir> m_copies;
};

} // namespace storetest
