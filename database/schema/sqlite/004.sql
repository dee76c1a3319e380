-- Version 4: the name and period filters find their rows through trigram indexes (FTS5 tables that hold no copy of
-- the texts and follow every change of their table through triggers, whoever writes), filled from the rows there.
CREATE VIRTUAL TABLE IF NOT EXISTS empleados_texto USING fts5(Nombre, content='Empleados', content_rowid='id', tokenize='trigram');
CREATE TRIGGER IF NOT EXISTS empleados_texto_alta AFTER INSERT ON Empleados BEGIN INSERT INTO empleados_texto (rowid, Nombre) VALUES (new.id, new.Nombre); END;
CREATE TRIGGER IF NOT EXISTS empleados_texto_baja AFTER DELETE ON Empleados BEGIN INSERT INTO empleados_texto (empleados_texto, rowid, Nombre) VALUES ('delete', old.id, old.Nombre); END;
CREATE TRIGGER IF NOT EXISTS empleados_texto_cambio AFTER UPDATE OF id, Nombre ON Empleados BEGIN INSERT INTO empleados_texto (empleados_texto, rowid, Nombre) VALUES ('delete', old.id, old.Nombre); INSERT INTO empleados_texto (rowid, Nombre) VALUES (new.id, new.Nombre); END;
INSERT INTO empleados_texto (empleados_texto) VALUES ('rebuild');
CREATE VIRTUAL TABLE IF NOT EXISTS liquidaciones_texto USING fts5(Periodo, content='liquidaciones', content_rowid='id', tokenize='trigram');
CREATE TRIGGER IF NOT EXISTS liquidaciones_texto_alta AFTER INSERT ON liquidaciones BEGIN INSERT INTO liquidaciones_texto (rowid, Periodo) VALUES (new.id, new.Periodo); END;
CREATE TRIGGER IF NOT EXISTS liquidaciones_texto_baja AFTER DELETE ON liquidaciones BEGIN INSERT INTO liquidaciones_texto (liquidaciones_texto, rowid, Periodo) VALUES ('delete', old.id, old.Periodo); END;
CREATE TRIGGER IF NOT EXISTS liquidaciones_texto_cambio AFTER UPDATE OF id, Periodo ON liquidaciones BEGIN INSERT INTO liquidaciones_texto (liquidaciones_texto, rowid, Periodo) VALUES ('delete', old.id, old.Periodo); INSERT INTO liquidaciones_texto (rowid, Periodo) VALUES (new.id, new.Periodo); END;
INSERT INTO liquidaciones_texto (liquidaciones_texto) VALUES ('rebuild');
