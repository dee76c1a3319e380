-- Quelvora schema for SQLite (behind the ODBC driver "SQLite3"), as the program of today makes it; older
-- databases are brought to it by the numbered scripts beside this file (sqlite/, comun/).
-- Column order is binding: rows are appended by position.
CREATE TABLE Empresa (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    RazonSocial VARCHAR(200),
    Pais VARCHAR(200),
    Provincia VARCHAR(200),
    Ciudad VARCHAR(200),
    Calle VARCHAR(200),
    Altura VARCHAR(200),
    Telefono VARCHAR(50),
    Estabelcimiento VARCHAR(200),
    convenio VARCHAR(50)
);
CREATE TABLE Empleados (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    Nombre VARCHAR(200),
    Dni VARCHAR(50)
);
CREATE TABLE liquidaciones (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    Periodo VARCHAR(50),
    Cuota NUMERIC(19,4),
    Otros NUMERIC(19,4),
    Otros2 NUMERIC(19,4),
    totaltrabajado NUMERIC(18,0),
    totalempleados INTEGER,
    lugar VARCHAR(50),
    fecha TIMESTAMP,
    efectivo NUMERIC(19,4),
    chequecasanum VARCHAR(50),
    chequecasamonto NUMERIC(19,4),
    chequenum VARCHAR(50),
    chequebco VARCHAR(50),
    chequemonto NUMERIC(19,4),
    totales NUMERIC(19,4),
    barCode VARCHAR(50),
    numero VARCHAR(8),
    numeropref VARCHAR(4),
    masasalarial NUMERIC(19,4),
    AnuladaEl TIMESTAMP,
    AnuladaPor VARCHAR(100),
    AnuladaMotivo VARCHAR(200)
);
CREATE INDEX liquidaciones_periodo ON liquidaciones (Periodo, id);
CREATE TABLE liquidacionesEmp (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    liquidacion INTEGER,
    empleado INTEGER
);
CREATE INDEX liquidacionesEmp_liquidacion ON liquidacionesEmp (liquidacion, id);
-- Two settlements never share a new slip number, whoever saves them at the same time.
-- invariante: SELECT numero, COUNT(*) FROM liquidaciones WHERE numeropref = '0001' GROUP BY numero HAVING COUNT(*) > 1 ORDER BY numero
CREATE UNIQUE INDEX IF NOT EXISTS liquidaciones_numero_unico ON liquidaciones (numero) WHERE numeropref = '0001';
-- Linking looks an employee up by the exact name typed.
CREATE INDEX IF NOT EXISTS empleados_nombre ON Empleados (Nombre, id);
-- The name and period filters find their rows through trigram indexes (FTS5 tables that hold no copy of
-- the texts and follow every change of their table through triggers, whoever writes), filled from the rows there.
CREATE VIRTUAL TABLE IF NOT EXISTS empleados_texto USING fts5(Nombre, content='Empleados', content_rowid='id', tokenize='trigram');
CREATE TRIGGER IF NOT EXISTS empleados_texto_alta AFTER INSERT ON Empleados BEGIN INSERT INTO empleados_texto (rowid, Nombre) VALUES (new.id, new.Nombre); END;
CREATE TRIGGER IF NOT EXISTS empleados_texto_baja AFTER DELETE ON Empleados BEGIN INSERT INTO empleados_texto (empleados_texto, rowid, Nombre) VALUES ('delete', old.id, old.Nombre); END;
CREATE TRIGGER IF NOT EXISTS empleados_texto_cambio AFTER UPDATE OF id, Nombre ON Empleados BEGIN INSERT INTO empleados_texto (empleados_texto, rowid, Nombre) VALUES ('delete', old.id, old.Nombre); INSERT INTO empleados_texto (rowid, Nombre) VALUES (new.id, new.Nombre); END;
CREATE VIRTUAL TABLE IF NOT EXISTS liquidaciones_texto USING fts5(Periodo, content='liquidaciones', content_rowid='id', tokenize='trigram');
CREATE TRIGGER IF NOT EXISTS liquidaciones_texto_alta AFTER INSERT ON liquidaciones BEGIN INSERT INTO liquidaciones_texto (rowid, Periodo) VALUES (new.id, new.Periodo); END;
CREATE TRIGGER IF NOT EXISTS liquidaciones_texto_baja AFTER DELETE ON liquidaciones BEGIN INSERT INTO liquidaciones_texto (liquidaciones_texto, rowid, Periodo) VALUES ('delete', old.id, old.Periodo); END;
CREATE TRIGGER IF NOT EXISTS liquidaciones_texto_cambio AFTER UPDATE OF id, Periodo ON liquidaciones BEGIN INSERT INTO liquidaciones_texto (liquidaciones_texto, rowid, Periodo) VALUES ('delete', old.id, old.Periodo); INSERT INTO liquidaciones_texto (rowid, Periodo) VALUES (new.id, new.Periodo); END;
-- An employee is linked to a settlement once.
-- invariante: SELECT liquidacion, empleado, COUNT(*) FROM liquidacionesEmp GROUP BY liquidacion, empleado HAVING COUNT(*) > 1 ORDER BY liquidacion, empleado
CREATE UNIQUE INDEX IF NOT EXISTS liquidacionesEmp_unico ON liquidacionesEmp (liquidacion, empleado);
-- The employee name filter finds a name whatever its accents (a trigram index of the names without them).
CREATE VIRTUAL TABLE IF NOT EXISTS empleados_plegado USING fts5(Nombre, tokenize='trigram');
CREATE TRIGGER IF NOT EXISTS empleados_plegado_alta AFTER INSERT ON Empleados BEGIN INSERT INTO empleados_plegado (rowid, Nombre) SELECT k, replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(x, 'ë', 'e'), 'ì', 'i'), 'í', 'i'), 'î', 'i'), 'ï', 'i'), 'ñ', 'n'), 'ò', 'o'), 'ó', 'o'), 'ô', 'o'), 'õ', 'o'), 'ö', 'o'), 'ù', 'u'), 'ú', 'u'), 'û', 'u'), 'ü', 'u'), 'ý', 'y'), 'ÿ', 'y'), 'Ÿ', 'Y') FROM (SELECT k, replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(x, 'Ô', 'O'), 'Õ', 'O'), 'Ö', 'O'), 'Ù', 'U'), 'Ú', 'U'), 'Û', 'U'), 'Ü', 'U'), 'Ý', 'Y'), 'à', 'a'), 'á', 'a'), 'â', 'a'), 'ã', 'a'), 'ä', 'a'), 'å', 'a'), 'ç', 'c'), 'è', 'e'), 'é', 'e'), 'ê', 'e') AS x FROM (SELECT new.id AS k, replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(new.Nombre, 'À', 'A'), 'Á', 'A'), 'Â', 'A'), 'Ã', 'A'), 'Ä', 'A'), 'Å', 'A'), 'Ç', 'C'), 'È', 'E'), 'É', 'E'), 'Ê', 'E'), 'Ë', 'E'), 'Ì', 'I'), 'Í', 'I'), 'Î', 'I'), 'Ï', 'I'), 'Ñ', 'N'), 'Ò', 'O'), 'Ó', 'O') AS x)); END;
CREATE TRIGGER IF NOT EXISTS empleados_plegado_baja AFTER DELETE ON Empleados BEGIN DELETE FROM empleados_plegado WHERE rowid = old.id; END;
CREATE TRIGGER IF NOT EXISTS empleados_plegado_cambio AFTER UPDATE OF id, Nombre ON Empleados BEGIN DELETE FROM empleados_plegado WHERE rowid = old.id; INSERT INTO empleados_plegado (rowid, Nombre) SELECT k, replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(x, 'ë', 'e'), 'ì', 'i'), 'í', 'i'), 'î', 'i'), 'ï', 'i'), 'ñ', 'n'), 'ò', 'o'), 'ó', 'o'), 'ô', 'o'), 'õ', 'o'), 'ö', 'o'), 'ù', 'u'), 'ú', 'u'), 'û', 'u'), 'ü', 'u'), 'ý', 'y'), 'ÿ', 'y'), 'Ÿ', 'Y') FROM (SELECT k, replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(x, 'Ô', 'O'), 'Õ', 'O'), 'Ö', 'O'), 'Ù', 'U'), 'Ú', 'U'), 'Û', 'U'), 'Ü', 'U'), 'Ý', 'Y'), 'à', 'a'), 'á', 'a'), 'â', 'a'), 'ã', 'a'), 'ä', 'a'), 'å', 'a'), 'ç', 'c'), 'è', 'e'), 'é', 'e'), 'ê', 'e') AS x FROM (SELECT new.id AS k, replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(new.Nombre, 'À', 'A'), 'Á', 'A'), 'Â', 'A'), 'Ã', 'A'), 'Ä', 'A'), 'Å', 'A'), 'Ç', 'C'), 'È', 'E'), 'É', 'E'), 'Ê', 'E'), 'Ë', 'E'), 'Ì', 'I'), 'Í', 'I'), 'Î', 'I'), 'Ï', 'I'), 'Ñ', 'N'), 'Ò', 'O'), 'Ó', 'O') AS x)); END;
-- The document-number filter finds its rows through a trigram index as the name filter does.
CREATE VIRTUAL TABLE IF NOT EXISTS empleados_dni_texto USING fts5(Dni, content='Empleados', content_rowid='id', tokenize='trigram');
CREATE TRIGGER IF NOT EXISTS empleados_dni_texto_alta AFTER INSERT ON Empleados BEGIN INSERT INTO empleados_dni_texto (rowid, Dni) VALUES (new.id, new.Dni); END;
CREATE TRIGGER IF NOT EXISTS empleados_dni_texto_baja AFTER DELETE ON Empleados BEGIN INSERT INTO empleados_dni_texto (empleados_dni_texto, rowid, Dni) VALUES ('delete', old.id, old.Dni); END;
CREATE TRIGGER IF NOT EXISTS empleados_dni_texto_cambio AFTER UPDATE OF id, Dni ON Empleados BEGIN INSERT INTO empleados_dni_texto (empleados_dni_texto, rowid, Dni) VALUES ('delete', old.id, old.Dni); INSERT INTO empleados_dni_texto (rowid, Dni) VALUES (new.id, new.Dni); END;
-- Texts of one or two characters: the distinct pieces of the numbers, and the numbers too short to have any.
CREATE TABLE IF NOT EXISTS empleados_dni_texto_piezas (pieza TEXT PRIMARY KEY) WITHOUT ROWID;
CREATE TRIGGER IF NOT EXISTS empleados_dni_texto_piezas_alta AFTER INSERT ON Empleados BEGIN INSERT OR IGNORE INTO empleados_dni_texto_piezas (pieza) SELECT substr(new.Dni, n, 3) FROM (SELECT 1 AS n UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9 UNION ALL SELECT 10 UNION ALL SELECT 11 UNION ALL SELECT 12 UNION ALL SELECT 13 UNION ALL SELECT 14 UNION ALL SELECT 15 UNION ALL SELECT 16 UNION ALL SELECT 17 UNION ALL SELECT 18 UNION ALL SELECT 19 UNION ALL SELECT 20 UNION ALL SELECT 21 UNION ALL SELECT 22 UNION ALL SELECT 23 UNION ALL SELECT 24 UNION ALL SELECT 25 UNION ALL SELECT 26 UNION ALL SELECT 27 UNION ALL SELECT 28 UNION ALL SELECT 29 UNION ALL SELECT 30 UNION ALL SELECT 31 UNION ALL SELECT 32 UNION ALL SELECT 33 UNION ALL SELECT 34 UNION ALL SELECT 35 UNION ALL SELECT 36 UNION ALL SELECT 37 UNION ALL SELECT 38 UNION ALL SELECT 39 UNION ALL SELECT 40 UNION ALL SELECT 41 UNION ALL SELECT 42 UNION ALL SELECT 43 UNION ALL SELECT 44 UNION ALL SELECT 45 UNION ALL SELECT 46 UNION ALL SELECT 47 UNION ALL SELECT 48) WHERE n <= length(new.Dni) - 2; END;
CREATE TRIGGER IF NOT EXISTS empleados_dni_texto_piezas_cambio AFTER UPDATE OF Dni ON Empleados BEGIN INSERT OR IGNORE INTO empleados_dni_texto_piezas (pieza) SELECT substr(new.Dni, n, 3) FROM (SELECT 1 AS n UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9 UNION ALL SELECT 10 UNION ALL SELECT 11 UNION ALL SELECT 12 UNION ALL SELECT 13 UNION ALL SELECT 14 UNION ALL SELECT 15 UNION ALL SELECT 16 UNION ALL SELECT 17 UNION ALL SELECT 18 UNION ALL SELECT 19 UNION ALL SELECT 20 UNION ALL SELECT 21 UNION ALL SELECT 22 UNION ALL SELECT 23 UNION ALL SELECT 24 UNION ALL SELECT 25 UNION ALL SELECT 26 UNION ALL SELECT 27 UNION ALL SELECT 28 UNION ALL SELECT 29 UNION ALL SELECT 30 UNION ALL SELECT 31 UNION ALL SELECT 32 UNION ALL SELECT 33 UNION ALL SELECT 34 UNION ALL SELECT 35 UNION ALL SELECT 36 UNION ALL SELECT 37 UNION ALL SELECT 38 UNION ALL SELECT 39 UNION ALL SELECT 40 UNION ALL SELECT 41 UNION ALL SELECT 42 UNION ALL SELECT 43 UNION ALL SELECT 44 UNION ALL SELECT 45 UNION ALL SELECT 46 UNION ALL SELECT 47 UNION ALL SELECT 48) WHERE n <= length(new.Dni) - 2; END;
CREATE INDEX IF NOT EXISTS empleados_dni_corto ON Empleados (id) WHERE length(Dni) < 3;
-- A settlement can be annulled (the AnuladaEl, AnuladaPor and AnuladaMotivo columns); the list reads the annulled
-- ones on every show, found without reading the others.
CREATE INDEX IF NOT EXISTS liquidaciones_anuladas ON liquidaciones (id) WHERE AnuladaEl IS NOT NULL;
-- The employee import looks document numbers up as duplicates are told, through these.
CREATE INDEX IF NOT EXISTS empleados_dni_clave ON Empleados (replace(replace(replace(replace(replace(replace(replace(replace(upper(Dni), ' ', ''), '.', ''), '-', ''), char(9), ''), char(10), ''), char(11), ''), char(12), ''), char(13), ''));
CREATE INDEX IF NOT EXISTS empleados_dni_no_ascii ON Empleados (Dni) WHERE length(CAST(Dni AS BLOB)) <> length(Dni);
