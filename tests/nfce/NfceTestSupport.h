#pragma once

// Shared pieces of the NFC-e page tests: small documents written on the fly, a page on a
// headless host with its own settings folder, and the pinned regional formats.

#include "db/DataModule.h"
#include "nfce/HeadlessHost.h"
#include "nfce/NfcePage.h"
#include "tests/support/TempHome.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace nfcetest {

// A text given as a UTF-8 literal or a QString (the project forbids implicit casts from char*).
struct Text {
    QString s;
    Text(const char* utf8) : s(QString::fromUtf8(utf8)) {}
    Text(const QString& text) : s(text) {}
    operator QString() const { return s; }
};

struct Item {
    QString cfop;
    QString vProd;
    QString vDesc;
    Item(Text c, Text p, Text d = "0.00") : cfop(c), vProd(p), vDesc(d) {}
};

struct Doc {
    int nNF = 1;
    std::vector<Item> items;
    QString vProd, vDesc = QStringLiteral("0.00"), vNF;
    QString cnpj = QStringLiteral("12345678000190");
    QString xNome = QStringLiteral("PADARIA SAO JOAO LTDA");
    QString dhRecbto = QStringLiteral("2026-03-05T10:15:00-03:00");
};

// The 44-digit access key of a test document.
QString keyOf(int nNF);
// An authorised NFC-e (nfeProc) in the XML layout.
QByteArray nfceXml(const Doc& doc);
// The same document in the TXT layout 4.00; `dhEmi` lets a test write an impossible date.
QByteArray nfceTxt(const Doc& doc, const QString& dhEmi = QStringLiteral("2026-03-05T10:00:00-03:00"));
// An event XML (no NF-e document in it).
QByteArray eventXml();

// A folder of files written by a test.
class Folder {
public:
    Folder();
    QString path() const { return m_dir.path(); }
    QString write(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir m_dir;
};

// A page on a headless host, with VEXILO_HOME pointing at a fresh folder (Conf.ini and NFCe.csv)
// and the Brazilian Portuguese formats.
class PageFixture {
public:
    PageFixture();
    ~PageFixture();
    QString home() const { return m_home.path(); }
    // Points the file list at a folder and scans it as "Localizar" does after the dialog.
    void scan(const QString& folder);
    // Row r of the XML grid as "c0;c1;...;c12".
    QString xmlRow(int r) const;
    QString bookRow(int r) const;
    QStringList messages() const;

    TDM dm;
    HeadlessHost host;
    NfcePage page{dm, host};

private:
    testsupport::TempHome m_home; // VEXILO_HOME
};

} // namespace nfcetest
