-- Version 7: the document-number filter finds its rows through a trigram index as the name filter does (an FTS5
-- table that holds no copy of the numbers and follows every change of Empleados through triggers), filled from the
-- rows there.
CREATE VIRTUAL TABLE IF NOT EXISTS empleados_dni_texto USING fts5(Dni, content='Empleados', content_rowid='id', tokenize='trigram');
CREATE TRIGGER IF NOT EXISTS empleados_dni_texto_alta AFTER INSERT ON Empleados BEGIN INSERT INTO empleados_dni_texto (rowid, Dni) VALUES (new.id, new.Dni); END;
CREATE TRIGGER IF NOT EXISTS empleados_dni_texto_baja AFTER DELETE ON Empleados BEGIN INSERT INTO empleados_dni_texto (empleados_dni_texto, rowid, Dni) VALUES ('delete', old.id, old.Dni); END;
CREATE TRIGGER IF NOT EXISTS empleados_dni_texto_cambio AFTER UPDATE OF id, Dni ON Empleados BEGIN INSERT INTO empleados_dni_texto (empleados_dni_texto, rowid, Dni) VALUES ('delete', old.id, old.Dni); INSERT INTO empleados_dni_texto (rowid, Dni) VALUES (new.id, new.Dni); END;
INSERT INTO empleados_dni_texto (empleados_dni_texto) VALUES ('rebuild');
