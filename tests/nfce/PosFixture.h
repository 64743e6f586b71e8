#pragma once

// A back-office database and a terminal's point-of-sale database on the test server, with a
// month of sales (March 2026) and a folder of NFC-e documents for them, and a page connected to
// the back office with the terminal selected.

#include "tests/nfce/NfceTestSupport.h"
#include "tests/support/FbTestDatabase.h"

#include <memory>

namespace nfcetest {

// The back-office tables; `terminals` and `empresa` are statements inserting their rows.
QString backOfficeScript(const QString& terminals, const QString& empresa);
// The point-of-sale tables with the month of sales.
QString pointOfSaleScript();

class ReconcileFixture {
public:
    // With `cpfCgc` as the company's registration.
    explicit ReconcileFixture(const QString& cpfCgc = QStringLiteral("12.345.678/0001-90"));

    // The documents of the sales (all but sale 1015, one for the two sales 1009), written to the folder.
    void writeDocuments();
    // Prepares the page as the window does when shown, sets the folder and the period.
    void prepare(const QDate& from = QDate(2026, 3, 1), const QDate& to = QDate(2026, 3, 31));

    std::unique_ptr<testsupport::FbTestDatabase> pos;
    std::unique_ptr<testsupport::FbTestDatabase> backOffice;
    Folder folder;
    std::unique_ptr<PageFixture> f; // destroyed first: its connections close before the databases drop
    ~ReconcileFixture();
};

} // namespace nfcetest
