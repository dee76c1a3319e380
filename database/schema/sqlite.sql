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
    masasalarial NUMERIC(19,4)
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
-- The employee import looks document numbers up as duplicates are told, through these.
CREATE INDEX IF NOT EXISTS empleados_dni_clave ON Empleados (replace(replace(replace(replace(replace(replace(replace(replace(upper(Dni), ' ', ''), '.', ''), '-', ''), char(9), ''), char(10), ''), char(11), ''), char(12), ''), char(13), ''));
CREATE INDEX IF NOT EXISTS empleados_dni_no_ascii ON Empleados (Dni) WHERE length(CAST(Dni AS BLOB)) <> length(Dni);
