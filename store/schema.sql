-- The add-in's own database, bronteks.db, as it ships: three tables, one settings row, six parameters.
-- The add-in never creates, alters or drops a table; it only reads and updates what is here and appends
-- to tbl_giden.

CREATE TABLE tbl_ayarlar (
    kullanici_adi   VARCHAR(50),
    parola          VARCHAR(50),
    ckey            VARCHAR(50),
    flg_kaydet      VARCHAR(1),
    kullanici_adi_i VARCHAR(50),
    parola_i        VARCHAR(50),
    flg_kaydet_i    VARCHAR(1),
    flg_gw          VARCHAR(1),
    url_nettaro     VARCHAR(255)
);

INSERT INTO tbl_ayarlar (kullanici_adi, parola, ckey, flg_kaydet, kullanici_adi_i, parola_i, flg_kaydet_i,
                         flg_gw, url_nettaro)
VALUES ('', '', '', '0', '', '', '0', '0', '');

CREATE TABLE tbl_param (
    parametre VARCHAR(50) NOT NULL PRIMARY KEY,
    deger     VARCHAR(255)
);

INSERT INTO tbl_param (parametre, deger) VALUES ('flg_teldef_kullan', '0');
INSERT INTO tbl_param (parametre, deger) VALUES ('dalvesta_teldef_yolu', '');
INSERT INTO tbl_param (parametre, deger) VALUES ('flg_interaktif_kullan', '0');
INSERT INTO tbl_param (parametre, deger) VALUES ('interaktif_kullanici', '');
INSERT INTO tbl_param (parametre, deger) VALUES ('interaktif_sifre', '');
INSERT INTO tbl_param (parametre, deger) VALUES ('interaktif_kontrol', '60');

-- tarih (when the send was made) holds "yyyy-MM-dd HH:mm:ss", so ordering the text orders the sends; gtarih
-- holds the send time as the send form writes it ("dd.MM.yyyy HH:mm:00" for a scheduled send).
CREATE TABLE tbl_giden (
    id          INTEGER PRIMARY KEY AUTOINCREMENT,
    msgid       VARCHAR(50),
    msg_tip     VARCHAR(50),
    gateway     VARCHAR(10),
    paket_boyut INTEGER,
    mesaj       MEMO,
    originator  VARCHAR(50),
    tarih       DATETIME,
    gtarih      DATETIME
);

CREATE INDEX ix_giden_gateway_tarih ON tbl_giden (gateway, tarih);
