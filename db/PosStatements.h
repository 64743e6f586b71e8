#pragma once

#include <QString>

// The statements of the NFC-e reconciliation on a terminal's point-of-sale database. The NFC-e
// number and the period bounds are bound "?" parameters; tables, joins, conditions, grouping and
// order are those of the reconciliation. All of them read; none writes.
namespace statements::pos {

// Total of the sale with an NFC-e number (parameter: the number).
inline const QString VendaPorNumero =
    QStringLiteral("select total_ven from vendas where nfce_num = ? and NFCE_PROTOCOLO is not null");

// The outgoing-sales book of a period (parameters: first and last day, day.month.year). Each row is
// one sale, identified by its cod_ven; sales sharing an NFC-e number come in cod_ven order.
inline const QString LivroSaida = QStringLiteral(
    "select c.nfce_num, c.NFCE_DATA_AUT, cl.nome_cli, (total_ven)vTotal, u.nome_usu, c.cod_ven from vendas c "
    "inner join cliente cl on cl.COD_cli=c.cod_cli inner join usuario u on u.cod_usu=c.cod_usu "
    "where c.chave_nfce is not null and offline=0 and c.chave_nfce is not null and cancelada_ven = 0 "
    "and nfce_cancelada= 'N' and CAST(NFCE_DATA_AUT AS DATE) >= ? and CAST(NFCE_DATA_AUT AS DATE) <= ? "
    "and NFCE_PROTOCOLO is not null order by 1, c.cod_ven");

// The item groups per CFOP of one sale of the book (parameter: its cod_ven), so that two sales
// with one NFC-e number never share their items.
inline const QString ItensPorCfop = QStringLiteral(
    "select NFCE_NUM, (i.CFOP_VENDAS_CF_EST_V) as CFOP, "
    "sum(trunc(i.quant*i.valor,2)-i.desconto-I.RATEIO_VALORDESC) as vTotal, sum(i.desconto)desconto,"
    "sum(I.RATEIO_VALORDESC)RATEIO_VALORDESC from vendas c inner join itens_venda i on i.cod_ven=c.cod_ven "
    "where c.chave_nfce is not null and offline=0 and cancelada_ven = 0 and i.cancelado = 0 "
    "and nfce_cancelada= 'N' and c.cod_ven = ? and NFCE_PROTOCOLO is not null group by 1,2 ");

// The total of the valid sales of a period (parameters: first and last day, day.month.year).
inline const QString TotalPeriodo = QStringLiteral(
    "select sum(total_ven)vTotal from vendas c where c.chave_nfce is not null and offline=0 "
    "and c.chave_nfce is not null and cancelada_ven = 0 and nfce_cancelada= 'N'  "
    "and CAST(NFCE_DATA_AUT AS DATE) >= ? and  CAST(NFCE_DATA_AUT AS DATE) <= ? and NFCE_PROTOCOLO is not null");

// The same reads for a whole run, set-based (FbPosBook): a few statements per run instead of one or
// two per sale, so that a run over a slow link costs a few hundred round trips, not tens of thousands.

// The lookup of the NFC-e numbers from a first to a last one (parameters: the two numbers); per
// number, the sale recorded first (lowest cod_ven) comes first.
inline const QString VendasPorFaixa =
    QStringLiteral("select nfce_num, total_ven from vendas where nfce_num >= ? and nfce_num <= ? "
                   "and NFCE_PROTOCOLO is not null order by nfce_num, cod_ven");

// The lookup of a list of NFC-e numbers: "in (" followed by this many "?" (the list is always full;
// a shorter one repeats its last number).
inline constexpr int VendasPorListaSize = 64;
inline const QString VendasPorLista = []() -> QString {
    QString sql = QStringLiteral("select nfce_num, total_ven from vendas where nfce_num in (");
    for (int i = 0; i < VendasPorListaSize; ++i)
        sql += i ? QStringLiteral(",?") : QStringLiteral("?");
    return sql + QStringLiteral(") and NFCE_PROTOCOLO is not null order by nfce_num, cod_ven");
}();

// The book of the period with each sale's identity (parameters: first and last day); sales with
// one number in cod_ven order.
inline const QString LivroSaidaVendas =
    QStringLiteral("select c.cod_ven, c.nfce_num, (total_ven)vTotal, c.NFCE_DATA_AUT from vendas c "
                   "inner join cliente cl on cl.COD_cli=c.cod_cli inner join usuario u on u.cod_usu=c.cod_usu "
                   "where c.chave_nfce is not null and offline=0 and c.chave_nfce is not null and cancelada_ven = 0 "
                   "and nfce_cancelada= 'N' and CAST(NFCE_DATA_AUT AS DATE) >= ? and CAST(NFCE_DATA_AUT AS DATE) <= ? "
                   "and NFCE_PROTOCOLO is not null order by 2, 1");

// The item groups per CFOP of every valid sale of the period, by sale (parameters: first and last
// day): the item statement's tables, conditions and sums, grouped by cod_ven instead of the number.
inline const QString ItensDoPeriodo = QStringLiteral(
    "select c.cod_ven, (i.CFOP_VENDAS_CF_EST_V) as CFOP, "
    "sum(trunc(i.quant*i.valor,2)-i.desconto-I.RATEIO_VALORDESC) as vTotal, sum(i.desconto)desconto,"
    "sum(I.RATEIO_VALORDESC)RATEIO_VALORDESC from vendas c inner join itens_venda i on i.cod_ven=c.cod_ven "
    "where c.chave_nfce is not null and offline=0 and cancelada_ven = 0 and i.cancelado = 0 "
    "and nfce_cancelada= 'N' and CAST(NFCE_DATA_AUT AS DATE) >= ? and CAST(NFCE_DATA_AUT AS DATE) <= ? "
    "and NFCE_PROTOCOLO is not null group by 1,2 order by 1,2");

// The sales with their NFC-e's identity, in any state, for the whole-store run and the audit: the
// day of authorisation and the book's conditions answered by the database.
inline const QString VendasNfceCampos = QStringLiteral(
    "select c.cod_ven, c.nfce_num, c.chave_nfce, CAST(c.NFCE_DATA_AUT AS DATE) as dia_aut, c.total_ven, "
    "case when c.NFCE_PROTOCOLO is not null then 1 else 0 end as protocolo, "
    "case when c.chave_nfce is not null and c.NFCE_PROTOCOLO is not null and offline=0 and cancelada_ven = 0 "
    "and nfce_cancelada= 'N' then 1 else 0 end as valida, "
    "case when offline <> 0 then 1 else 0 end as fora_de_linha, "
    "case when cancelada_ven <> 0 or nfce_cancelada <> 'N' then 1 else 0 end as cancelada, "
    "case when cancelada_ven <> 0 then 1 else 0 end as venda_cancelada, "
    "case when nfce_cancelada <> 'N' then 1 else 0 end as nfce_cancelada_caixa "
    "from vendas c ");

// Those with an NFC-e number from a first to a last one (parameters: the two numbers).
inline const QString VendasNfcePorFaixa =
    VendasNfceCampos + QStringLiteral("where c.nfce_num >= ? and c.nfce_num <= ? order by c.nfce_num, c.cod_ven");

// Those with one of a list of NFC-e numbers: "in (" and VendasPorListaSize "?" (a shorter list
// repeats its last number).
inline const QString VendasNfcePorLista = []() -> QString {
    QString sql = VendasNfceCampos + QStringLiteral("where c.nfce_num in (");
    for (int i = 0; i < VendasPorListaSize; ++i)
        sql += i ? QStringLiteral(",?") : QStringLiteral("?");
    return sql + QStringLiteral(") order by c.nfce_num, c.cod_ven");
}();

// Those with an access key authorised in a period (parameters: first and last day), and those with
// an access key never authorised, whose period the caller tells by the key.
inline const QString VendasNfceDoPeriodo =
    VendasNfceCampos +
    QStringLiteral("where c.chave_nfce is not null and ((CAST(c.NFCE_DATA_AUT AS DATE) >= ? and "
                   "CAST(c.NFCE_DATA_AUT AS DATE) <= ?) or c.NFCE_DATA_AUT is null) order by c.cod_ven");

// The valid sales of a period (parameters: first and last day) that the period total counts and
// the book's comparison leaves out: no customer row or no user row (the book's joins), or no NFC-e
// number (no document can be theirs).
inline const QString VendasForaDoLivro =
    VendasNfceCampos +
    QStringLiteral("where c.chave_nfce is not null and offline=0 and cancelada_ven = 0 and nfce_cancelada= 'N' "
                   "and CAST(c.NFCE_DATA_AUT AS DATE) >= ? and CAST(c.NFCE_DATA_AUT AS DATE) <= ? "
                   "and c.NFCE_PROTOCOLO is not null "
                   "and (c.nfce_num is null or not exists (select 1 from cliente cl where cl.COD_cli = c.cod_cli) "
                   "or not exists (select 1 from usuario u where u.cod_usu = c.cod_usu)) order by c.cod_ven");

} // namespace statements::pos
