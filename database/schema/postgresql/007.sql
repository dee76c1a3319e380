-- Version 7: the document-number filter finds its rows through trigrams as the name filter does. Where the server
-- lacks pg_trgm this is left out and the filter still works, more slowly.
-- opcional
CREATE INDEX IF NOT EXISTS empleados_dni_trigramas ON Empleados USING gin (Dni gin_trgm_ops);
