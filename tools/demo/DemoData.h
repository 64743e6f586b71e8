#pragma once

#include "util/Amount.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <random>
#include <vector>

// The invented business of the demo installation: one company, its terminals, and a month of sales.
namespace demo {

struct Company {
    QString nome; // EMPRESA.NOME
    QString fantasia;
    QString cnpj; // 14 digits, as EMPRESA.CPF_CGC holds it
    QString ie;
    QString rua, bairro, cidade;
    int cMun = 3550308;
    int cUF = 35;
};

struct Item {
    int numero = 0;
    QString cProd, xProd, ncm, unidade, cfop;
    Amount quant, valor; // four decimals
    Amount vProd;        // trunc(quant * valor, 2)
    Amount desconto;     // the item's own discount
    Amount rateio;       // its share of the sale's discount
    bool cancelado = false;
};

struct Sale {
    int codVen = 0;
    int codCli = 1, codUsu = 1;
    QDateTime emissao; // also the authorisation time, a few seconds later
    int nfceNum = 0;   // 0: no NFC-e issued
    int serie = 1;
    QString chave;     // empty: no NFC-e issued
    QString protocolo; // empty: not authorised
    bool offline = false;
    bool cancelada = false;
    std::vector<Item> itens;
    Amount total; // sum of the items' net values
    Amount descontoVenda;
    // Planted for the demo: the document's vNF differs from the sale by this much; or no file.
    Amount xmlDiferenca;
    bool semArquivo = false;
    bool comoTxt = false; // written in the TXT layout
    QString clienteCpf;   // consumer identified on the document, or empty
};

struct Terminal {
    int nreg = 0;
    QString nome;      // TERMINAL.TERMINAL
    QString arquivo;   // file name of its database; empty for a deactivated one
    QString desativar; // "NAO", "SIM" or null (empty)
    bool nulo = false; // DESATIVAR is null
    int serie = 1;
    int primeiroNumero = 1;
    int vendas = 0;
};

struct Cliente {
    int cod;
    QString nome;
    QString cpf;
};

Company company();
std::vector<Cliente> clientes();
std::vector<QString> usuarios();

// The sales of one terminal over `month` (first day), numbered from the terminal's first number.
std::vector<Sale> generateSales(std::mt19937_64& rng, const Company& company, const Terminal& terminal, QDate month,
                                int count, int firstCodVen);

// The 44-digit access key with its check digit.
QString accessKey(const Company& company, const QDate& issued, int serie, int nNF, int tpEmis, int cNF);

} // namespace demo
