/*
 * Hands out SQL scripts as text and runs none of them. The two Firebird databases have their
 * scripts written here as raw literals, several statements to a text, each ended by a semicolon;
 * the SQLite one is converted from a constant in the generated header.
 */
#include "db/Schemas.h"

#include "db/ProfileSchema.h" // generated from packaging/doc/multiemp.sql

namespace db::schemas {

// Names are unquoted, so Firebird folds them to upper case and the mixed spelling makes no
// difference to queries.
QString backOffice() {
    return QStringLiteral(R"(
create table EMPRESA (
  CODIGO integer not null primary key,
  NOME varchar(40),
  FANTASIA varchar(40),
  CPF_CGC varchar(18),
  INSC_EST varchar(18),
  ENDERECO varchar(60),
  BAIRRO varchar(30),
  CIDADE varchar(30),
  UF char(2));
create table TERMINAL (
  NREG integer not null primary key,
  TERMINAL varchar(10),
  ENDERECO varchar(80),
  DESATIVAR varchar(3));
)");
}

QString pointOfSale() {
    return QStringLiteral(R"(
create table cliente (
  cod_cli integer not null,
  nome_cli varchar(60),
  cpf_cnpj varchar(18));
create table usuario (
  cod_usu integer not null primary key,
  nome_usu varchar(40));
create table vendas (
  cod_ven integer not null primary key,
  data_ven date,
  hora_ven time,
  cod_cli integer,
  cod_usu integer,
  desconto_ven numeric(15,4) default 0,
  total_ven numeric(15,4),
  nfce_num integer,
  nfce_serie integer,
  chave_nfce varchar(44),
  NFCE_PROTOCOLO varchar(20),
  NFCE_DATA_AUT timestamp,
  offline smallint default 0,
  cancelada_ven smallint default 0,
  nfce_cancelada char(1) default 'N');
create table itens_venda (
  cod_item integer not null primary key,
  cod_ven integer not null,
  item smallint,
  cod_pro varchar(14),
  descricao varchar(60),
  CFOP_VENDAS_CF_EST_V varchar(4),
  quant numeric(15,4),
  valor numeric(15,4),
  desconto numeric(15,4) default 0,
  RATEIO_VALORDESC numeric(15,4) default 0,
  cancelado smallint default 0);
)");
}

// Each index names a table and column of pointOfSale(), so that script must have run first;
// renaming a column there means changing it here too.
QString pointOfSaleIndexes() {
    return QStringLiteral(R"(
create index ix_vendas_nfce_num on vendas (nfce_num);
create index ix_vendas_data_aut on vendas (NFCE_DATA_AUT);
create index ix_itens_venda_cod_ven on itens_venda (cod_ven);
)");
}

// Decoded as UTF-8 so that accented letters in the SQL comments survive.
QString profileFile() {
    return QString::fromUtf8(kProfileSchemaSql);
}

} // namespace db::schemas
