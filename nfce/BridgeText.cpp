/*
 * Turns finished bridges into text, either semicolon-joined lines for the command line or two CSV
 * files. The bridges are only read: lines and items come out in the order they hold, and no amount
 * is recomputed. Both CSV builders share one amount format, while the command line uses the
 * regional one.
 */
#include "nfce/BridgeText.h"

#include "util/Csv.h"
#include "util/Regional.h"

namespace bridge {

namespace {

// A whole-store bridge passed alone does not count as the store here, so all its items are
// written: no terminal rows stand beside it to repeat them.
bool isStore(const Bridge& b, std::span<const Bridge> all) {
    return all.size() > 1 && b.terminal == storeName();
}

} // namespace

QStringList cliLines(const Bridge& bridge) {
    QStringList lines;
    for (const Line& l : bridge.lines)
        lines.append(QStringList{QStringLiteral("Conciliacao"), bridge.terminal, l.code, l.description,
                                 QString::number(l.count), regional::formatPlain2(l.amount)}
                         .join(QLatin1Char(';')));
    return lines;
}

QString csvAmount(Amount value) {
    return value.toPlainString(2).replace(QLatin1Char('.'), QLatin1Char(','));
}

bool storeLine(const QString& code) {
    return code == QLatin1String("nfce-sem-terminal") || code == QLatin1String("terminal-inacessivel");
}

QByteArray linesCsv(std::span<const Bridge> bridges) {
    csv::Writer out;
    out.add({QStringLiteral("Terminal"), QStringLiteral("Linha"), QStringLiteral("Código"), QStringLiteral("Descrição"),
             QStringLiteral("Qtde"), QStringLiteral("Valor")});
    for (const Bridge& b : bridges) {
        int n = 0;
        for (const Line& l : b.lines)
            out.add({b.terminal, QString::number(++n), l.code, l.description, QString::number(l.count),
                     csvAmount(l.amount)});
    }
    return out.bytes();
}

QByteArray itemsCsv(std::span<const Bridge> bridges) {
    csv::Writer out;
    out.add({QStringLiteral("Terminal"), QStringLiteral("Código"), QStringLiteral("NFC-e"), QStringLiteral("Chave"),
             QStringLiteral("Data"), QStringLiteral("Valor")});
    for (const Bridge& b : bridges) {
        const bool store = isStore(b, bridges);
        for (const Line& l : b.lines) {
            if (store && !storeLine(l.code))
                continue;
            // An item's own terminal wins over the bridge's name, because a merged bridge holds
            // items of several terminals. A missing number or invalid date leaves its cell empty,
            // so the columns stay aligned.
            for (const Item& i : l.items)
                out.add({i.terminal.isEmpty() ? b.terminal : i.terminal, l.code,
                         i.number ? QString::number(*i.number) : QString(), i.key,
                         i.date.isValid() ? i.date.toString(QStringLiteral("dd/MM/yyyy")) : QString(),
                         csvAmount(i.amount)});
        }
    }
    return out.bytes();
}

} // namespace bridge
