// vexilo-cli audit: its lines, its files and its exit status.
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

const QString kMonth = QStringLiteral(VEXILO_TEST_FIXTURES "/audit/month");

using CliRun = testsupport::ProgramRun;

CliRun audit(const QStringList& args) {
    return testsupport::runProgram(QStringLiteral(VEXILO_CLI), QStringList{QStringLiteral("audit")} + args, QString(),
                                   QStringLiteral("C.UTF-8"), 120000);
}

QList<QByteArray> lines(const QByteArray& text) {
    QList<QByteArray> out = text.split('\n');
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

} // namespace

TEST(CliAudit, FindingsThenDaysThenCounts) {
    const CliRun r = audit({kMonth});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, QByteArray());
    const QList<QByteArray> all = lines(r.out);
    ASSERT_EQ(all.size(), 24 + 6 + 11);

    // One line per finding, nine fields, ordered by issuer, model, series, number, code.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(all[i].count(';'), 8) << all[i].toStdString();
    EXPECT_EQ(all[0], "info;not-a-document;;;;;;cadastro.xml;XML sem documento, evento ou inutilização de numeração.");
    EXPECT_EQ(all[2], "info;model-55;11222333000181;55;1;1;35260311222333000181550010000000011100000010;"
                      "nfe-001-modelo55.xml;NF-e (modelo 55) na pasta das NFC-e.");
    EXPECT_EQ(all[4], "info;cancelled;11222333000181;65;1;3;35260311222333000181650010000000031100000034;nfce-003.xml;"
                      "Cancelada por evento registrado (eventos.zip!cancelamentos/canc-003.xml).");
    EXPECT_EQ(all[6], "error;gap;11222333000181;65;1;7;;;Número 7 sem documento e sem inutilização.");

    // Then one line per day, then the counts.
    EXPECT_EQ(all[24], "day;27/02/2026;1;5,55;0;0,00;0;0,00");
    EXPECT_EQ(all[28], "day;05/03/2026;8;139,80;1;4,40;1;1,75");
    EXPECT_EQ(all.mid(30), (QList<QByteArray>{"files=31", "documents=21", "authorised=15", "cancelled=3", "denied=1",
                                              "pending=2", "events=4", "voided=3", "error=12", "warning=4", "info=8"}));
}

TEST(CliAudit, PeriodAndFiles) {
    QTemporaryDir out;
    const CliRun r = audit({kMonth, QStringLiteral("--from"), QStringLiteral("01/03/2026"), QStringLiteral("--to"),
                            QStringLiteral("31/03/2026"), QStringLiteral("--out"), out.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("info;outside-period;11222333000181;65;1;22;"));
    EXPECT_FALSE(r.out.contains("day;27/02/2026"));

    QFile findings(QDir(out.path()).filePath(QStringLiteral("findings.csv")));
    ASSERT_TRUE(findings.open(QIODevice::ReadOnly));
    const QByteArray csv = findings.readAll();
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"
                               "Gravidade;Código;CNPJ;Modelo;Série;Número;Chave;Arquivo;Mensagem\r\n"));
    const QList<QByteArray> rows = csv.mid(3).split('\n');
    EXPECT_EQ(rows.size(), 1 + 25 + 1); // heading, findings, nothing after the last line end
    EXPECT_EQ(rows[1], "info;not-a-document;;;;;;cadastro.xml;XML sem documento, evento ou inutilização de "
                       "numeração.\r");

    QFile days(QDir(out.path()).filePath(QStringLiteral("days.csv")));
    ASSERT_TRUE(days.open(QIODevice::ReadOnly));
    EXPECT_EQ(days.readAll(), QByteArray("\xEF\xBB\xBF"
                                         "Dia;Autorizadas;Total autorizadas;Canceladas;Total canceladas;Pendentes;"
                                         "Total pendentes\r\n"
                                         "02/03/2026;1;10,00;1;20,50;0;0,00\r\n"
                                         "03/03/2026;1;5,50;1;7,25;0;0,00\r\n"
                                         "04/03/2026;3;6,00;0;0,00;1;12,00\r\n"
                                         "05/03/2026;8;139,80;1;4,40;1;1,75\r\n"
                                         "06/03/2026;1;3,30;0;0,00;0;0,00\r\n"));
}

TEST(CliAudit, WrongArgumentsExitWithTwo) {
    const QStringList cases[] = {
        {},
        {kMonth + QStringLiteral("/nfce-001.xml")},
        {QStringLiteral("/no/such/folder")},
        {kMonth, QStringLiteral("--from"), QStringLiteral("01/03/2026")},
        {kMonth, QStringLiteral("--from"), QStringLiteral("31/02/2026"), QStringLiteral("--to"),
         QStringLiteral("31/03/2026")},
        {kMonth, QStringLiteral("--from"), QStringLiteral("10/03/2026"), QStringLiteral("--to"),
         QStringLiteral("01/03/2026")},
        {kMonth, QStringLiteral("--out")},
        {kMonth, QStringLiteral("--out"), QStringLiteral("/no/such/folder")},
        {kMonth, QStringLiteral("--terminals"), QStringLiteral("CAIXA 01")},
        {kMonth, QStringLiteral("--terminal")},
    };
    for (const QStringList& args : cases) {
        const CliRun r = audit(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.contains("usage: vexilo-cli audit")) << args.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(CliAudit, AgainstTheEfdFile) {
    const QString efd = QStringLiteral(VEXILO_TEST_FIXTURES "/efd");
    QTemporaryDir out;
    const CliRun r = audit({efd + QStringLiteral("/month"), QStringLiteral("--efd"),
                            efd + QStringLiteral("/efd-com-achados.txt"), QStringLiteral("--out"), out.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QByteArray> all = lines(r.out);
    int efdFindings = 0;
    for (const QByteArray& l : all)
        if (l.split(';').value(1).startsWith("efd-"))
            ++efdFindings;
    EXPECT_EQ(efdFindings, 12);
    // Day lines end with the EFD's count and value; the EFD counts come last.
    EXPECT_TRUE(all.contains("day;02/03/2026;2;33,50;0;0,00;0;0,00;3;49,00"));
    EXPECT_EQ(all.mid(all.size() - 4),
              (QList<QByteArray>{"EFD_C100_65=12", "EFD_regulares=9", "EFD_canceladas=3", "EFD_VL_DOC=117,00"}));
    QFile findings(QDir(out.path()).filePath(QStringLiteral("findings.csv")));
    ASSERT_TRUE(findings.open(QIODevice::ReadOnly));
    int efdRows = 0;
    for (const QByteArray& l : findings.readAll().split('\n'))
        if (l.split(';').value(1).startsWith("efd-"))
            ++efdRows;
    EXPECT_EQ(efdRows, 12);
    QFile days(QDir(out.path()).filePath(QStringLiteral("days.csv")));
    ASSERT_TRUE(days.open(QIODevice::ReadOnly));
    EXPECT_TRUE(days.readAll().contains("Total pendentes;NFC-e na EFD;Total na EFD\r\n"));

    const CliRun missing =
        audit({efd + QStringLiteral("/month"), QStringLiteral("--efd"), out.path() + QStringLiteral("/nada.txt")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains("--efd: o arquivo EFD")) << missing.err.toStdString();
}
