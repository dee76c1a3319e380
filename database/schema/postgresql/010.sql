-- Version 10: a document-number text of one or two characters, which no trigram serves, lies inside one of the
-- three-letter pieces of every number that holds it, or is a number too short to have any: the distinct pieces
-- are kept (only added, whatever the change: a piece no longer held costs a candidate, never a row; in order, so
-- that two sessions adding the same pieces never wait on each other) and the short numbers indexed. Needs no
-- pg_trgm.
CREATE TABLE IF NOT EXISTS empleados_dni_texto_piezas (pieza TEXT PRIMARY KEY);
CREATE OR REPLACE FUNCTION quelvora_dni_piezas() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN INSERT INTO empleados_dni_texto_piezas (pieza) SELECT DISTINCT substr(n.Dni, p, 3) FROM quelvora_dni_nuevos n CROSS JOIN LATERAL generate_series(1, length(n.Dni) - 2) p ORDER BY 1 ON CONFLICT DO NOTHING; RETURN NULL; END $$;
CREATE OR REPLACE TRIGGER empleados_dni_texto_piezas_alta AFTER INSERT ON Empleados REFERENCING NEW TABLE AS quelvora_dni_nuevos FOR EACH STATEMENT EXECUTE FUNCTION quelvora_dni_piezas();
CREATE OR REPLACE TRIGGER empleados_dni_texto_piezas_cambio AFTER UPDATE ON Empleados REFERENCING NEW TABLE AS quelvora_dni_nuevos FOR EACH STATEMENT EXECUTE FUNCTION quelvora_dni_piezas();
INSERT INTO empleados_dni_texto_piezas (pieza) SELECT DISTINCT substr(e.Dni, p, 3) FROM Empleados e CROSS JOIN LATERAL generate_series(1, length(e.Dni) - 2) p ON CONFLICT DO NOTHING;
CREATE INDEX IF NOT EXISTS empleados_dni_corto ON Empleados (id) WHERE length(Dni) < 3;
