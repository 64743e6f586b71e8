// bench_scan [N] [folder]
//
// Scans a folder of NFC-e files with the NFC-e page on a headless host and prints files per second,
// once reading on the calling thread only and once reading ahead on one worker per core. Without a
// folder it writes N documents (default 5000) of about 6 KB to a temporary folder first. For the
// same files it prints the bare floor: reading each file and parsing it with libxml2.
#include "db/DataModule.h"
#include "nfce/HeadlessHost.h"
#include "nfce/NfcePage.h"
#include "util/Regional.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <libxml/parser.h>

#include <cstdio>
#include <thread>

namespace {

// Depends on n alone, so a run can be repeated with equal files. The totals are fixed text: twelve
// items at 2.50 make the 30.00 written below, so a change to the item count or price must be
// carried over to vProd and vNF. Items 3, 6, 9 and 12 get CFOP 5405.
QByteArray documentOf(int n) {
    QString dets;
    for (int i = 1; i <= 12; ++i)
        dets += QStringLiteral("<det nItem=\"%1\"><prod><cProd>%1</cProd><cEAN>SEM GTIN</cEAN><xProd>PRODUTO DE TESTE "
                               "NUMERO %1</xProd><NCM>21069090</NCM><CFOP>%2</CFOP><uCom>UN</uCom><qCom>1.0000</qCom>"
                               "<vUnCom>2.50</vUnCom><vProd>2.50</vProd><cEANTrib>SEM GTIN</cEANTrib><uTrib>UN</uTrib>"
                               "<qTrib>1.0000</qTrib><vUnTrib>2.50</vUnTrib><indTot>1</indTot></prod><imposto>"
                               "<ICMS><ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS></imposto></det>")
                    .arg(i)
                    .arg(i % 3 == 0 ? QStringLiteral("5405") : QStringLiteral("5102"));
    // Gives 44 digits: 25 fixed, n padded to nine and a fixed tail of ten. The tail is joined
    // after arg() because, written directly behind %1, its first digit would be read as part of
    // the marker, as %11.
    const QString key =
        QStringLiteral("3526031234567800019065001%1").arg(n, 9, 10, QLatin1Char('0')) + QStringLiteral("1000000017");
    // Each arg() fills the lowest marker still present, so the order must stay key, number, items.
    // The key fills both places of %1, the Id and chNFe.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nfeProc versao=\"4.00\" "
                          "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe><infNFe Id=\"NFe%1\" versao=\"4.00\">"
                          "<ide><cUF>35</cUF><mod>65</mod><serie>1</serie><nNF>%2</nNF>"
                          "<dhEmi>2026-03-05T10:00:00-03:00</dhEmi></ide><emit><CNPJ>12345678000190</CNPJ>"
                          "<xNome>PADARIA SAO JOAO LTDA</xNome></emit>%3<total><ICMSTot><vProd>30.00</vProd>"
                          "<vDesc>0.00</vDesc><vNF>30.00</vNF></ICMSTot></total></infNFe></NFe><protNFe "
                          "versao=\"4.00\"><infProt><chNFe>%1</chNFe><dhRecbto>2026-03-05T10:00:05-03:00</dhRecbto>"
                          "<nProt>135260000000001</nProt></infProt></protNFe></nfeProc>\n")
        .arg(key)
        .arg(n)
        .arg(dets)
        .toUtf8();
}

// Builds a new data module, host and page for each measurement, so the second scan does not reuse
// the page of the first. The timer starts after Show and setFolder, so their cost is not counted.
// main passes 1 for reading on the calling thread and 0 for reading ahead on every core.
double scanRate(const QString& folder, int threads, int* files) {
    TDM dm;
    HeadlessHost host;
    NfcePage page(dm, host);
    page.input.ScanThreads = threads;
    page.Show(QDate::currentDate(), {.storedPeriod = false, .backOffice = false});
    page.setFolder(folder);
    QElapsedTimer t;
    t.start();
    page.Alimentar_Tabela_XML(QStringLiteral("Aguarde, alimentando tabela"));
    const double s = static_cast<double>(t.nsecsElapsed()) / 1e9;
    *files = page.view.FileListBox1.Count();
    // Uses the number of files in the page's own list, which is also handed back for main to
    // print.
    return *files / s;
}

// The folder is listed before the timer starts, so only opening, reading, parsing and freeing are
// measured. A file that does not parse gives a null document, which xmlFreeDoc accepts.
double libxml2Rate(const QString& folder) {
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.xml")}, QDir::Files);
    xmlInitParser();
    QElapsedTimer t;
    t.start();
    for (const QString& name : names) {
        QFile f(QDir(folder).filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        xmlDocPtr doc = xmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), nullptr, nullptr, 0);
        xmlFreeDoc(doc);
    }
    // Divides by all the names listed, including files skipped because they could not be opened.
    return names.size() / (static_cast<double>(t.nsecsElapsed()) / 1e9);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    regional::set(RegionalSettings::brazilianPortuguese());
    const QStringList args = app.arguments();
    const int n = args.size() > 1 ? args[1].toInt() : 5000;
    // Must live until the scans are over, because its destructor deletes the folder and the
    // generated files. It is created even when a folder is given, but then stays empty.
    QTemporaryDir tmp;
    QString folder = args.size() > 2 ? args[2] : QString();
    if (folder.isEmpty()) {
        folder = tmp.path();
        for (int i = 1; i <= n; ++i) {
            QFile f(QDir(folder).filePath(QStringLiteral("NFCe%1.xml").arg(i, 9, 10, QLatin1Char('0'))));
            if (f.open(QIODevice::WriteOnly))
                f.write(documentOf(i));
        }
    }
    libxml2Rate(folder); // warm the cache
    int files = 0;
    const double floor = libxml2Rate(folder);
    const double one = scanRate(folder, 1, &files);
    const double all = scanRate(folder, 0, &files);
    std::printf("files: %d (%u cores)\n", files, std::thread::hardware_concurrency());
    std::printf("bare libxml2 (read + parse + free), one thread: %.0f files/s\n", floor);
    // The factor is scan speed over bare speed: 5000 files/s against a floor of 20000 prints 0.25,
    // so higher is better.
    std::printf("headless scan, reading on the calling thread:  %.0f files/s (%.2f x the floor)\n", one, one / floor);
    std::printf("headless scan, reading ahead on every core:    %.0f files/s (%.2f x the floor)\n", all, all / floor);
    return 0;
}
