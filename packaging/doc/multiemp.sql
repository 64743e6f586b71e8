-- The company-profile table of multiemp.db, the SQLite file of an installation that serves
-- several companies (/opt/keru/multiemp.db on Linux, C:\Program Files\KERU\multiemp.db on
-- Windows, or multiemp.db in the folder that VEXILO_HOME names).
--
-- Vexilo never creates this file or its table; the installation provides both, for example:
--     sqlite3 /opt/keru/multiemp.db < /usr/share/doc/vexilo/examples/multiemp.sql
-- When the file exists, start-up shows the company-profile form instead of reading
-- [DADOS] Caminho_Dados of Conf.ini. The page "Configurar" of that form adds, changes and
-- deletes rows behind the access code, so the users who run the program must be able to write
-- the file and its folder (on Debian: the members of group vexilo).

CREATE TABLE EMPRESAS (
  id        INTEGER PRIMARY KEY AUTOINCREMENT,
  cnpj      TEXT,           -- the company's CNPJ
  razao     TEXT NOT NULL,  -- company name
  fantasia  TEXT,           -- trading name
  keru_ip   TEXT NOT NULL,  -- server of the back-office database
  keru_db   TEXT NOT NULL,  -- path of the back-office database on that server
  frente_ip TEXT NOT NULL,  -- server of the NFC-e database
  frente_db TEXT            -- path of the NFC-e database on that server (required to connect)
);

-- When keru_ip or frente_ip is exactly 127.0.0.1, the form first checks that the file named by
-- keru_db or frente_db exists on this machine; any other address is taken as a remote server.
-- The back-office connection opens on keru_ip:keru_db, through the Firebird server at keru_ip.
--
-- An example row:
-- INSERT INTO EMPRESAS (cnpj, razao, fantasia, keru_ip, keru_db, frente_ip, frente_db)
--   VALUES ('12345678000195', 'Loja Exemplo Ltda', 'Loja Exemplo', '192.168.0.10',
--           'C:\KERU\DADOS\KERU.FDB', '192.168.0.10', 'C:\KERU\DADOS\FRENTE.FDB');
