/*
 * Builds the demo business in memory: a fixed company, customers and users, and a random month of
 * sales for one terminal. generateSales draws and sorts the issue times, fills each sale with
 * makeItem, shares out a sale discount with apportion, sums the total, and only then settles the
 * number, key and protocol. All randomness comes from the caller's generator, so adding, removing
 * or moving a draw changes everything generated after it. Amounts are raw ten-thousandths, cut
 * down to whole cents wherever a product or percentage is taken.
 */
#include "tools/demo/DemoData.h"

#include <algorithm>

namespace demo {

namespace {

struct Product {
    const char* codigo;
    const char* descricao; // UTF-8
    const char* ncm;
    const char* unidade;
    const char* cfop;
    // For example, 259000 is 25.90.
    std::int64_t preco; // ten-thousandths
    bool pesado;        // sold by weight
};

// CFOP 5102 resale, 5101 own production, 5405 tax paid earlier in the chain, others now and then.
const Product kProducts[] = {
    {"7891000100103", "Arroz Tipo 1 Camil 5kg", "10063021", "UN", "5102", 259000, false},
    {"7896006711117", "Feijão Carioca Kicaldo 1kg", "07133319", "UN", "5102", 84900, false},
    {"7891910000197", "Açúcar Refinado União 1kg", "17019900", "UN", "5102", 49900, false},
    {"7896089012345", "Café Torrado e Moído Pilão 500g", "09012100", "UN", "5102", 189900, false},
    {"7891000053508", "Leite Condensado Moça 395g", "04029900", "UN", "5102", 72900, false},
    {"7894900011517", "Refrigerante Guaraná Antárctica 2L", "22021000", "UN", "5405", 95000, false},
    {"7894900010015", "Refrigerante Coca-Cola 2L", "22021000", "UN", "5405", 119000, false},
    {"7891149103102", "Cerveja Skol Lata 350ml", "22030000", "UN", "5405", 38900, false},
    {"7896045104482", "Água Mineral Crystal 1,5L", "22011000", "UN", "5405", 29900, false},
    {"7891024134702", "Sabão em Pó Omo 1,6kg", "34022000", "UN", "5405", 249000, false},
    {"7891035800504", "Óleo de Soja Soya 900ml", "15079011", "UN", "5102", 74900, false},
    {"7896004000558", "Macarrão Espaguete Renata 500g", "19021900", "UN", "5102", 42900, false},
    {"7891080400018", "Margarina Qualy 500g", "15171000", "UN", "5102", 89900, false},
    {"2000001000007", "Pão Francês", "19059090", "KG", "5101", 169000, true},
    {"2000002000004", "Bolo de Fubá Caseiro", "19059090", "UN", "5101", 159000, false},
    {"2000003000001", "Queijo Muçarela Fatiado", "04061010", "KG", "5102", 489000, true},
    {"2000004000008", "Presunto Cozido Sadia", "16024900", "KG", "5102", 399000, true},
    {"2000005000005", "Banana Nanica", "08039000", "KG", "5102", 59900, true},
    {"2000006000002", "Maçã Gala", "08081000", "KG", "5102", 99900, true},
    {"2000007000009", "Tomate Italiano", "07020000", "KG", "5102", 79900, true},
    {"7891150056206", "Sabonete Lux Suave 85g", "34011190", "UN", "5405", 24900, false},
    {"7891528038186", "Papel Higiênico Neve 12 rolos", "48181000", "UN", "5405", 219000, false},
    {"7896183201074", "Sacola Retornável Ecológica", "42022220", "UN", "5949", 39900, false},
    {"7896183201081", "Vale-Presente Loja", "49070090", "UN", "5949", 500000, false},
    {"7891000055502", "Nescau Achocolatado 400g", "18069000", "UN", "5102", 89900, false},
    {"7896102502534", "Biscoito Recheado Trakinas", "19053100", "UN", "5102", 34900, false},
};
// Follows the table's length, so rows can be added freely. Their order matters, though: makeItem
// favours the rows near the top.
constexpr int kProductCount = static_cast<int>(sizeof kProducts / sizeof kProducts[0]);

// A customer's code is the position here plus one. The first entry is the unnamed consumer, whom
// generateSales picks for most sales and who has no CPF.
const char* const kClientes[] = {
    "Consumidor Final",     "João da Conceição",       "Maria José Gonçalves",  "Antônio Araújo Lima",
    "Luís Fernando Simões", "Ângela Patrícia Brandão", "José Inácio Magalhães", "Beatriz Câmara Peçanha",
    "Sebastião Guimarães",  "Lúcia Helena Brás",
};

const char* const kUsuarios[] = {"Operadora Conceição", "Operador Estêvão", "Gerente Cláudio"};

// Both ends are included, and lo must not exceed hi.
int rand(std::mt19937_64& rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}
// The draw lies from 0 up to but not including 1, so p is the share of calls that answer true.
bool chance(std::mt19937_64& rng, double p) {
    return std::uniform_real_distribution<double>(0, 1)(rng) < p;
}

// trunc(quant * valor, 2), both with four decimals.
Amount lineValue(Amount quant, Amount valor) {
    // Dividing by 1000000 drops everything below a cent, and multiplying by 100 returns to four
    // decimals. For 1.234 kg at 16.90 the raw values 12340 and 169000 give 2085460000, then 2085,
    // then 208500, which is 20.85.
    const std::int64_t p = quant.raw() * valor.raw(); // eight decimals
    return Amount::fromRaw(p / 1000000 * 100);
}

// The row is the absolute value of a normal draw with deviation 9, cut to an integer and held at
// the last row: 4.7 gives row 4 and 31 gives row 25. Only the description needs decoding as UTF-8.
Item makeItem(std::mt19937_64& rng, int numero) {
    // Cheap everyday goods come up more often than the rest.
    const Product& p =
        kProducts[std::min(kProductCount - 1, static_cast<int>(std::abs(std::normal_distribution<double>(0, 9)(rng))))];
    Item it;
    it.numero = numero;
    it.cProd = QString::fromLatin1(p.codigo);
    it.xProd = QString::fromUtf8(p.descricao);
    it.ncm = QString::fromLatin1(p.ncm);
    it.unidade = QString::fromLatin1(p.unidade);
    it.cfop = QString::fromLatin1(p.cfop);
    it.valor = Amount::fromRaw(p.preco);
    // Weighed goods get 0.120 to 2.500 in steps of a thousandth. Others are a single unit in about
    // 80% of cases and otherwise 2 to 6.
    it.quant = p.pesado ? Amount::fromRaw(rand(rng, 120, 2500) * 10)
                        : Amount::fromUnits(rand(rng, 1, 100) <= 80 ? 1 : rand(rng, 2, 6));
    it.vProd = lineValue(it.quant, it.valor);
    // The last division and multiplication cut the result to cents: 7% of 20.85 is 14595 raw,
    // which becomes 14500, or 1.45.
    if (chance(rng, 0.12)) // the item's own discount: up to 10%, in cents
        it.desconto = Amount::fromRaw(it.vProd.raw() * rand(rng, 1, 10) / 100 / 100 * 100);
    // A cancelled item stays in the sale's list, so sums over the items must skip it.
    it.cancelado = chance(rng, 0.02);
    return it;
}

// Shares the sale discount over the items in proportion to their values; the last one takes the rest.
void apportion(Sale& s) {
    // Only items not cancelled take part, at their value less their own discount. A base of zero
    // returns early, which avoids a division by zero below and also guarantees that last points to
    // an item.
    Amount base;
    for (const Item& it : s.itens)
        if (!it.cancelado)
            base += it.vProd - it.desconto;
    if (base.isZero() || s.descontoVenda.isZero())
        return;
    Amount given;
    Item* last = nullptr;
    for (Item& it : s.itens) {
        if (it.cancelado)
            continue;
        // Multiplies before dividing to keep precision, then cuts to cents. Three items of 10.00
        // sharing a discount of 1.00 get 3333 raw each, cut to 0.33.
        const std::int64_t share = (it.vProd - it.desconto).raw() * s.descontoVenda.raw() / base.raw() / 100 * 100;
        it.rateio = Amount::fromRaw(share);
        given += it.rateio;
        last = &it;
    }
    // Cutting down means the shares never exceed the discount, so the rest is zero or more. In the
    // example 0.99 was given and the last item rises to 0.34, making the shares add up exactly to
    // the sale's discount.
    last->rateio += s.descontoVenda - given;
}

// Returns text because leading zeros must be kept and the number may be too long for an int.
QString digits(std::mt19937_64& rng, int n) {
    QString s;
    for (int i = 0; i < n; ++i)
        s += QChar(u'0' + rand(rng, 0, 9));
    return s;
}

} // namespace

// The city and state codes keep the defaults from the struct. The CNPJ must have exactly 14
// digits, because accessKey inserts it without padding.
Company company() {
    Company c;
    c.nome = QStringLiteral("Supermercado São João Ltda");
    c.fantasia = QStringLiteral("Mercado São João");
    c.cnpj = QStringLiteral("12345678000195");
    c.ie = QStringLiteral("111222333444");
    c.rua = QStringLiteral("Avenida Conceição");
    c.bairro = QStringLiteral("Jardim Paulistânia");
    c.cidade = QStringLiteral("São Paulo");
    return c;
}

std::vector<Cliente> clientes() {
    std::vector<Cliente> out;
    int cod = 1;
    for (const char* nome : kClientes) {
        // Codes start at 1 and follow the list order, which generateSales relies on to find a
        // customer by code minus one. Code 2 gets 10002469134: the base is large enough to keep 11
        // digits and too large for a 32-bit integer.
        out.push_back({cod, QString::fromUtf8(nome),
                       cod == 1 ? QString() : QStringLiteral("%1").arg(10000000000LL + cod * 1234567LL)});
        ++cod;
    }
    return out;
}

std::vector<QString> usuarios() {
    std::vector<QString> out;
    for (const char* nome : kUsuarios)
        out.push_back(QString::fromUtf8(nome));
    return out;
}

QString accessKey(const Company& company, const QDate& issued, int serie, int nNF, int tpEmis, int cNF) {
    // The fixed widths are 2, 2, 2, 14, 2, 3, 9 and 1, which make 35, and the eight digits of cNF
    // bring the key to 43. Padding never shortens a value, so a series over 999 or a number over
    // nine digits would make the key too long.
    QString key = QStringLiteral("%1%2%3%4%5%6%7%8")
                      .arg(company.cUF, 2, 10, QLatin1Char('0'))
                      .arg(issued.year() % 100, 2, 10, QLatin1Char('0'))
                      .arg(issued.month(), 2, 10, QLatin1Char('0'))
                      .arg(company.cnpj)
                      .arg(65, 2, 10, QLatin1Char('0'))
                      .arg(serie, 3, 10, QLatin1Char('0'))
                      .arg(nNF, 9, 10, QLatin1Char('0'))
                      .arg(tpEmis) +
                  QStringLiteral("%1").arg(cNF, 8, 10, QLatin1Char('0'));
    // Weights run from 2 to 9 and start again at 2, counted from the right. A remainder of 4 gives
    // digit 7; remainders 0 and 1 give 0, since 11 minus either would have two digits.
    int weight = 2, sum = 0;
    for (qsizetype i = key.size() - 1; i >= 0; --i) {
        sum += (key[i].unicode() - u'0') * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    const int rest = sum % 11;
    return key + QString::number(rest < 2 ? 0 : 11 - rest);
}

std::vector<Sale> generateSales(std::mt19937_64& rng, const Company& company, const Terminal& terminal, QDate month,
                                int count, int firstCodVen) {
    // Issue times spread over the month's opening hours, in order.
    std::vector<qint64> times;
    // Each time is a day offset plus a second between 08:00:00 and 21:59:59, counted from the
    // first of the month. Sorting them makes sale codes and NFC-e numbers rise with time.
    const int days = month.daysInMonth();
    for (int i = 0; i < count; ++i)
        times.push_back(static_cast<qint64>(rand(rng, 0, days - 1)) * 86400 + rand(rng, 8 * 3600, 21 * 3600 + 3599));
    std::sort(times.begin(), times.end());

    const int nClientes = static_cast<int>(clientes().size());
    const int nUsuarios = static_cast<int>(usuarios().size());
    std::vector<Sale> sales;
    sales.reserve(static_cast<size_t>(count));
    int numero = terminal.primeiroNumero;
    for (int i = 0; i < count; ++i) {
        Sale s;
        s.codVen = firstCodVen + i;
        s.serie = terminal.serie;
        s.emissao = QDateTime(month, QTime(0, 0)).addSecs(times[static_cast<size_t>(i)]);
        s.codCli = chance(rng, 0.8) ? 1 : rand(rng, 2, nClientes);
        s.codUsu = rand(rng, 1, nUsuarios);
        // Sales have about six items, and the lower bound replaces a zero or negative draw with
        // one.
        const int nItens = std::max(1, static_cast<int>(std::lround(std::normal_distribution<double>(6, 2.5)(rng))));
        for (int n = 1; n <= nItens; ++n)
            s.itens.push_back(makeItem(rng, n));
        // At least one item must remain valid, or the sale would have nothing to add up and no
        // document to describe.
        if (std::all_of(s.itens.begin(), s.itens.end(), [](const Item& it) { return it.cancelado; }))
            s.itens.front().cancelado = false;
        if (chance(rng, 0.06)) {
            Amount bruto;
            for (const Item& it : s.itens)
                if (!it.cancelado)
                    bruto += it.vProd - it.desconto;
            // Takes 2% to 8% of the net value, cut to cents. The shares must be set before the
            // total is summed below, because the total subtracts each item's rateio.
            s.descontoVenda = Amount::fromRaw(bruto.raw() * rand(rng, 2, 8) / 100 / 100 * 100);
            apportion(s);
        }
        for (const Item& it : s.itens)
            if (!it.cancelado)
                s.total += it.vProd - it.desconto - it.rateio;
        s.clienteCpf = s.codCli == 1 ? QString() : clientes()[static_cast<size_t>(s.codCli - 1)].cpf;

        // A few sales get no NFC-e at all (the printer was down and nobody issued it).
        if (chance(rng, 0.004)) {
            sales.push_back(std::move(s));
            continue;
        }
        s.nfceNum = numero++;
        s.offline = chance(rng, 0.02);
        s.cancelada = chance(rng, 0.01);
        // Only the year and month of the date enter the key, so the first of the month serves for
        // each sale. The random part starts at 10000000 and therefore always has eight digits.
        s.chave = accessKey(company, month, s.serie, s.nfceNum, s.offline ? 9 : 1, rand(rng, 10000000, 99999999));
        // A rejected sale has already taken its number, so the numbering shows a hole where its
        // document would be.
        if (!chance(rng, 0.005)) // rejected now and then: key but no protocol, no file
            s.protocolo = QStringLiteral("1352%1").arg(digits(rng, 11));
        sales.push_back(std::move(s));
    }
    return sales;
}

} // namespace demo
