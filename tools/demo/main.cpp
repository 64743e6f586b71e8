// vexilo-demo: writes a demo installation — a back-office database, one point-of-sale database per
// active terminal, the NFC-e files of the sales and a Conf.ini pointing at them — using the
// embedded engine (no server).
//
//   vexilo-demo [--out DIR] [--sales N] [--seed S] [--month YYYY-MM] [--server HOST] [--differences P]
//               [--audit | --store | --efd]
//
// DIR (default ./demo) receives keru.fdb, frente01.fdb, frente02.fdb, xml/ (documents of the first
// terminal), xml-caixa02/ (those of the second) and Conf.ini. Existing files of those names are
// replaced. With --server the databases are created through the Firebird server at HOST (DIR must
// be writable by the server's user; the password is the installation's, e.g. ISC_PASSWORD) and
// Conf.ini and TERMINAL.ENDERECO name them as HOST:path. --differences P plants document totals that
// differ from their sale in about P percent of the first terminal's documents (default: a few). The databases have the
// default character set NONE and hold Windows-1252 text, as the point-of-sale programs write it. Planted differences
// are listed on standard output. --audit also plants, in xml/, what the folder audit must find
// (events, voided ranges, pending and broken documents; see AuditPlants.h) and writes the audit's
// expected answer to DIR/audit-expected.txt. --store writes a store month instead (see StorePlants.h):
// frente01.fdb to frente03.fdb, every document in xml/, the expected answer in DIR/store-expected.txt.
// --efd writes the first terminal's documents under the normal tax regime and DIR/efd.txt, the
// month's EFD ICMS/IPI file, with every finding of the audit against it planted once (see
// EfdPlants.h); the expected answer in DIR/efd-expected.txt.

#include "db/FbAdmin.h"
#include "db/Schemas.h"
#include "tools/demo/AuditPlants.h"
#include "tools/demo/DemoData.h"
#include "tools/demo/EfdPlants.h"
#include "tools/demo/NfceFiles.h"
#include "tools/demo/StorePlants.h"
#include "util/IniFile.h"
#include "util/Regional.h"
#include "util/Translations.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <cstdio>

using namespace demo;

namespace {

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

// Where the databases are created: the embedded engine (no server) or the server at `host`.
QString g_server;
// The server the installation names in Conf.ini and TERMINAL.ENDERECO (default: g_server).
QString g_address;

// The name a database file goes by when it is created: its path, or HOST:path through the server.
QString databaseName(const QString& path) {
    return g_server.isEmpty() ? path : g_server + QLatin1Char(':') + path;
}

// The name the installation gives a database file.
QString installedName(const QString& path) {
    return g_address.isEmpty() ? databaseName(path) : g_address + QLatin1Char(':') + path;
}

db::FbAdmin::Options adminOptions() {
    db::FbAdmin::Options o;
    o.embeddedOnly = g_server.isEmpty();
    if (!g_server.isEmpty())
        o.password = db::installationPassword();
    o.connectionCharset = db::FbAdmin::Charset::None; // text goes in as Windows-1252 bytes
    return o;
}

std::unique_ptr<db::FbAdmin> freshDatabase(const QString& path) {
    QFile::remove(path);
    return db::FbAdmin::create(databaseName(path), db::FbAdmin::Charset::None, adminOptions(), 8192);
}

QVariant nullable(const QString& s) {
    return s.isEmpty() ? QVariant() : QVariant(s);
}

void writeBackOffice(const QString& path, const Company& c, const std::vector<Terminal>& terminals, const QDir& dir) {
    auto admin = freshDatabase(path);
    admin->executeScript(db::schemas::backOffice());
    admin->execute(QStringLiteral("insert into EMPRESA values (1, ?, ?, ?, ?, ?, ?, ?, 'SP')"),
                   {c.nome, c.fantasia, c.cnpj, c.ie, QString(c.rua + QStringLiteral(", 1500")), c.bairro, c.cidade});
    for (const Terminal& t : terminals) {
        const QString endereco = t.arquivo.isEmpty() ? QStringLiteral("C:\\KERU\\DADOS\\FRENTE03.FDB")
                                                     : installedName(dir.absoluteFilePath(t.arquivo));
        if (endereco.size() > 80)
            throw db::FbError(QStringLiteral("O caminho %1 passa dos 80 caracteres de TERMINAL.ENDERECO; "
                                             "escolha uma pasta --out mais curta")
                                  .arg(endereco));
        admin->execute(QStringLiteral("insert into TERMINAL values (?, ?, ?, ?)"),
                       {t.nreg, t.nome, endereco, t.nulo ? QVariant() : QVariant(t.desativar)});
    }
    admin->commit();
}

void writeFrente(const QString& path, const std::vector<Sale>& sales) {
    auto admin = freshDatabase(path);
    admin->executeScript(db::schemas::pointOfSale());
    for (const Cliente& cl : clientes())
        admin->execute(QStringLiteral("insert into cliente values (?, ?, ?)"), {cl.cod, cl.nome, nullable(cl.cpf)});
    int cod = 1;
    for (const QString& nome : usuarios())
        admin->execute(QStringLiteral("insert into usuario values (?, ?)"), {cod++, nome});
    auto venda = admin->prepare(QStringLiteral(
        "insert into vendas (cod_ven, data_ven, hora_ven, cod_cli, cod_usu, desconto_ven, total_ven, nfce_num, "
        "nfce_serie, chave_nfce, NFCE_PROTOCOLO, NFCE_DATA_AUT, offline, cancelada_ven, nfce_cancelada) "
        "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    auto item = admin->prepare(QStringLiteral(
        "insert into itens_venda (cod_item, cod_ven, item, cod_pro, descricao, CFOP_VENDAS_CF_EST_V, quant, valor, "
        "desconto, RATEIO_VALORDESC, cancelado) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    int codItem = 1;
    for (const Sale& s : sales) {
        const bool issued = !s.chave.isEmpty();
        venda.execute({s.codVen, s.emissao.date(), s.emissao.time(), s.codCli, s.codUsu,
                       QVariant::fromValue(s.descontoVenda), QVariant::fromValue(s.total),
                       issued ? QVariant(s.nfceNum) : QVariant(), s.serie, nullable(s.chave), nullable(s.protocolo),
                       s.protocolo.isEmpty() ? QVariant() : QVariant(s.emissao.addSecs(3)), s.offline ? 1 : 0,
                       s.cancelada ? 1 : 0, s.cancelada ? QStringLiteral("S") : QStringLiteral("N")});
        for (const Item& it : s.itens)
            item.execute({codItem++, s.codVen, it.numero, it.cProd, it.xProd, it.cfop, QVariant::fromValue(it.quant),
                          QVariant::fromValue(it.valor), QVariant::fromValue(it.desconto),
                          QVariant::fromValue(it.rateio), it.cancelado ? 1 : 0});
    }
    admin->commit();
    admin->executeScript(db::schemas::pointOfSaleIndexes());
}

// Every n-th document of a valid sale with nothing planted on it yet gets a total a few centavos to
// a few reais off, about `percent` % of them; the count planted.
int plantDifferences(std::vector<Sale>& sales, double percent) {
    std::vector<Sale*> valid;
    for (Sale& s : sales)
        if (!s.protocolo.isEmpty() && !s.offline && !s.cancelada)
            valid.push_back(&s);
    const auto every = static_cast<size_t>(std::max(1.0, 100.0 / percent));
    int planted = 0;
    for (size_t i = every / 2; i < valid.size(); i += every) {
        Sale& s = *valid[i];
        if (!s.xmlDiferenca.isZero() || s.semArquivo || s.comoTxt)
            continue;
        s.xmlDiferenca = Amount::fromRaw(static_cast<qint64>((i % 7) + 1) * (i % 2 ? 500 : -300));
        ++planted;
    }
    return planted;
}

// Plants the differences the demo is meant to show, on sales that have an authorised document;
// with `percent` > 0 also that share of further document totals that differ from their sale.
QStringList plant(std::vector<Sale>& sales, double percent) {
    QStringList notes;
    std::vector<Sale*> valid;
    for (Sale& s : sales)
        if (!s.protocolo.isEmpty() && !s.offline && !s.cancelada)
            valid.push_back(&s);
    if (valid.size() < 10)
        return notes;
    const size_t step = valid.size() / 7;
    const Amount diffs[] = {Amount::fromRaw(1000), Amount::fromRaw(-500), Amount::fromUnits(2)};
    for (int i = 0; i < 3; ++i) {
        Sale& s = *valid[step * static_cast<size_t>(i + 1)];
        s.xmlDiferenca = diffs[i];
        notes << QStringLiteral("NFC-e %1: total do documento difere da venda em %2")
                     .arg(s.nfceNum)
                     .arg(diffs[i].toPlainString(2));
    }
    Sale& missing = *valid[step * 4];
    missing.semArquivo = true;
    notes << QStringLiteral("NFC-e %1: venda autorizada sem o seu arquivo").arg(missing.nfceNum);
    Sale& txt = *valid[step * 5];
    txt.comoTxt = true;
    notes << QStringLiteral("NFC-e %1: documento no leiaute TXT").arg(txt.nfceNum);
    if (percent > 0)
        notes
            << QStringLiteral("mais %1 documentos com total diferente da venda").arg(plantDifferences(sales, percent));
    int semNfce = 0, semProtocolo = 0, offline = 0, canceladas = 0;
    for (const Sale& s : sales) {
        semNfce += s.chave.isEmpty() ? 1 : 0;
        semProtocolo += !s.chave.isEmpty() && s.protocolo.isEmpty() ? 1 : 0;
        offline += s.offline ? 1 : 0;
        canceladas += s.cancelada ? 1 : 0;
    }
    notes << QStringLiteral("%1 vendas sem NFC-e, %2 não autorizadas (sem protocolo, sem arquivo), %3 em contingência "
                            "(offline), %4 canceladas")
                 .arg(semNfce)
                 .arg(semProtocolo)
                 .arg(offline)
                 .arg(canceladas);
    return notes;
}

// Writes the documents of the sales into `folder`, first removing its ".xml" files when `clear`.
int writeDocuments(QDir folder, const Company& c, const std::vector<Sale>& sales, bool clear = true) {
    folder.mkpath(QStringLiteral("."));
    if (clear)
        for (const QString& old : folder.entryList({QStringLiteral("*.xml")}, QDir::Files))
            folder.remove(old);
    int written = 0;
    for (const Sale& s : sales) {
        if (s.protocolo.isEmpty() || s.semArquivo)
            continue;
        QFile f(folder.filePath(s.chave + QStringLiteral("-procNFe.xml")));
        if (!f.open(QIODevice::WriteOnly))
            throw db::FbError(QStringLiteral("Não foi possível gravar %1").arg(f.fileName()));
        f.write(s.comoTxt ? nfceTxt(c, s) : nfceXml(c, s));
        ++written;
    }
    return written;
}

QDate parseMonth(const QString& text) {
    if (text.isEmpty()) {
        const QDate today = QDate::currentDate();
        return QDate(today.year(), today.month(), 1).addMonths(-1);
    }
    return QDate::fromString(text + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    translations::installPortuguese(app); // the parser's own texts ("Opções:")
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Grava uma instalação de demonstração do Vexilo."));
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("out"), QStringLiteral("Pasta onde gravar."), QStringLiteral("PASTA"), QStringLiteral("demo")});
    parser.addOption({QStringLiteral("sales"), QStringLiteral("Vendas do primeiro terminal."), QStringLiteral("N"),
                      QStringLiteral("3000")});
    parser.addOption({QStringLiteral("seed"), QStringLiteral("Semente dos números aleatórios."), QStringLiteral("S"),
                      QStringLiteral("1")});
    parser.addOption(
        {QStringLiteral("month"), QStringLiteral("Mês das vendas (padrão: o anterior)."), QStringLiteral("AAAA-MM")});
    parser.addOption({QStringLiteral("server"),
                      QStringLiteral("Cria os bancos pelo servidor Firebird em HOST e os nomeia HOST:caminho."),
                      QStringLiteral("HOST")});
    parser.addOption({QStringLiteral("address"),
                      QStringLiteral("Nomeia os bancos ENDERECO:caminho no Conf.ini e em TERMINAL (um servidor "
                                     "alcançado de outro modo, como host/porta por um repasse)."),
                      QStringLiteral("ENDERECO")});
    parser.addOption({QStringLiteral("differences"),
                      QStringLiteral("Percentual dos documentos do primeiro terminal cujo total difere da venda."),
                      QStringLiteral("P"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("audit"),
                      QStringLiteral("Planta também o que a auditoria deve achar na pasta do primeiro terminal e "
                                     "grava a resposta esperada em PASTA/audit-expected.txt.")});
    parser.addOption({QStringLiteral("store"),
                      QStringLiteral("Grava um mês de loja: CAIXA 01 a 03 ativos com 40, 35 e 25 % das vendas "
                                     "(séries 1 a 3, números a partir de 1 cada) e CAIXA 04 desativado, todos os "
                                     "documentos em xml/, com o que a auditoria contra os livros deve achar; "
                                     "grava a resposta esperada em PASTA/store-expected.txt.")});
    parser.addOption({QStringLiteral("efd"),
                      QStringLiteral("Escreve também DIR/efd.txt, o arquivo EFD ICMS/IPI do mês com as NFC-e da "
                                     "pasta xml/ (itens no regime normal, com ICMS), com cada achado da auditoria "
                                     "contra a EFD plantado uma vez; a resposta esperada em DIR/efd-expected.txt.")});
    parser.process(app);
    g_server = parser.value(QStringLiteral("server"));
    g_address = parser.value(QStringLiteral("address"));

    bool ok = false;
    const int count = parser.value(QStringLiteral("sales")).toInt(&ok);
    const QDate month = parseMonth(parser.value(QStringLiteral("month")));
    bool percentOk = false;
    const double percent = parser.value(QStringLiteral("differences")).toDouble(&percentOk);
    if (parser.isSet(QStringLiteral("audit")) && parser.isSet(QStringLiteral("store"))) {
        std::fprintf(stderr, "vexilo-demo: --audit e --store não vão juntos\n");
        return 2;
    }
    const bool efdMonth = parser.isSet(QStringLiteral("efd"));
    if (efdMonth && (parser.isSet(QStringLiteral("audit")) || parser.isSet(QStringLiteral("store")))) {
        std::fprintf(stderr, "vexilo-demo: --efd não se combina com --audit nem com --store\n");
        return 2;
    }
    setNormalRegime(efdMonth);
    if (!ok || count < 1 || !month.isValid() || !percentOk || percent < 0 || percent > 50) {
        std::fprintf(stderr,
                     "vexilo-demo: --sales, --month ou --differences inválido (--sales 1 ou mais, --month AAAA-MM, "
                     "--differences de 0 a 50)\n");
        return 2;
    }
    QDir dir(parser.value(QStringLiteral("out")));
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "vexilo-demo: não foi possível criar a pasta de saída\n");
        return 1;
    }
    dir.setPath(dir.absolutePath());

    try {
        QElapsedTimer timer;
        timer.start();
        std::mt19937_64 rng(parser.value(QStringLiteral("seed")).toULongLong());
        const Company c = company();
        const bool storeMonth = parser.isSet(QStringLiteral("store"));
        const std::vector<Terminal> terminals =
            storeMonth ? storeTerminals(count)
                       : std::vector<Terminal>{
                             {1, QStringLiteral("CAIXA 01"), QStringLiteral("frente01.fdb"), QStringLiteral("NAO"),
                              false, 1, 1, count},
                             {2, QStringLiteral("CAIXA 02"), QStringLiteral("frente02.fdb"), QString(), true, 2, 500001,
                              std::max(20, count / 20)},
                             {3, QStringLiteral("CAIXA 03"), QString(), QStringLiteral("SIM"), false, 3, 900001, 0},
                         };
        writeBackOffice(dir.filePath(QStringLiteral("keru.fdb")), c, terminals, dir);
        StorePlanting planting(c, QDir(dir.filePath(QStringLiteral("xml"))));

        int codVen = 1;
        int files = 0, sales = 0;
        for (const Terminal& t : terminals) {
            if (storeMonth && t.arquivo.isEmpty()) { // a deactivated terminal's documents, in no book
                std::vector<Sale> list = generateSales(rng, c, t, month, t.vendas, codVen);
                codVen += t.vendas;
                files += writeDocuments(QDir(dir.filePath(QStringLiteral("xml"))), c, list, false);
                planting.finish(t, list);
                out() << t.nome << ": " << list.size() << " documentos de um terminal desativado\n";
                continue;
            }
            if (t.arquivo.isEmpty())
                continue;
            std::vector<Sale> list = generateSales(rng, c, t, month, t.vendas, codVen);
            codVen += t.vendas;
            QStringList notes;
            if (storeMonth) {
                notes = planting.plant(t, list);
                if (percent > 0)
                    notes << QStringLiteral("mais %1 documentos com total diferente da venda")
                                 .arg(plantDifferences(list, percent));
            } else if (t.nreg == 1) {
                notes = plant(list, efdMonth ? 0 : percent);
                if (efdMonth) { // the EFD books the documents as they are: none planted off its items
                    for (Sale& s : list)
                        s.xmlDiferenca = Amount();
                    notes.removeIf(
                        [](const QString& n) { return n.contains(QStringLiteral("total do documento difere")); });
                    // --differences still plants its share; their C190 then do not add up to VL_DOC.
                    if (percent > 0)
                        notes << QStringLiteral("mais %1 documentos com total diferente da venda")
                                     .arg(plantDifferences(list, percent));
                }
            }
            writeFrente(dir.filePath(t.arquivo), list);
            const QString folder = t.nreg == 1 || storeMonth
                                       ? QStringLiteral("xml")
                                       : QStringLiteral("xml-caixa%1").arg(t.nreg, 2, 10, QLatin1Char('0'));
            files += writeDocuments(QDir(dir.filePath(folder)), c, list, !storeMonth || t.nreg == 1);
            if (storeMonth)
                notes << QStringLiteral("%1 cancellation events in xml/eventos/").arg(planting.finish(t, list));
            if (t.nreg == 1 && parser.isSet(QStringLiteral("audit"))) {
                regional::set(RegionalSettings::brazilianPortuguese());
                for (const QString& n : plantAudit(QDir(dir.filePath(folder)), c, list,
                                                   dir.filePath(QStringLiteral("audit-expected.txt"))))
                    out() << t.nome << ": " << n << '\n';
            }
            if (t.nreg == 1 && efdMonth) {
                regional::set(RegionalSettings::brazilianPortuguese());
                for (const QString& n :
                     writeEfd(QDir(dir.filePath(folder)), c, month, dir.filePath(QStringLiteral("efd.txt")),
                              dir.filePath(QStringLiteral("efd-expected.txt"))))
                    out() << t.nome << ": " << n << '\n';
            }
            sales += static_cast<int>(list.size());
            for (const QString& n : notes)
                out() << t.nome << ": " << n << '\n';
        }

        if (storeMonth)
            planting.writeExpected(dir.filePath(QStringLiteral("store-expected.txt")));
        regional::set(RegionalSettings::brazilianPortuguese());
        const IniFile ini(dir.filePath(QStringLiteral("Conf.ini")));
        ini.WriteString(QStringLiteral("DADOS"), QStringLiteral("Caminho_Dados"),
                        installedName(dir.filePath(QStringLiteral("keru.fdb"))));
        ini.WriteString(QStringLiteral("NFE"), QStringLiteral("CAMINHOIMP_NFCe"),
                        dir.filePath(QStringLiteral("xml")) + QLatin1Char('/'));
        ini.WriteString(QStringLiteral("NFE"), QStringLiteral("DATA_INI"), regional::formatDate(month));
        ini.WriteString(QStringLiteral("NFE"), QStringLiteral("DATA_FIN"),
                        regional::formatDate(month.addMonths(1).addDays(-1)));
        out() << "vexilo-demo: " << sales << " vendas, " << files << " documentos em " << dir.path() << " ("
              << timer.elapsed() << " ms); período " << month.toString(Qt::ISODate) << " a "
              << month.addMonths(1).addDays(-1).toString(Qt::ISODate) << '\n';
    } catch (const db::FbError& e) {
        std::fprintf(stderr, "vexilo-demo: %s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vexilo-demo: %s\n", e.what());
        return 1;
    }
    return 0;
}
