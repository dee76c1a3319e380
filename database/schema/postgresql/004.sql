-- Version 4: the name and period filters find their rows through trigrams instead of reading every row. Where the
-- server lacks the extension (or the right to add it) these are left out and the filters still work, more slowly.
-- opcional
CREATE EXTENSION IF NOT EXISTS pg_trgm;
-- opcional
CREATE INDEX IF NOT EXISTS empleados_nombre_trigramas ON Empleados USING gin (Nombre gin_trgm_ops);
-- opcional
CREATE INDEX IF NOT EXISTS liquidaciones_periodo_trigramas ON liquidaciones USING gin (Periodo gin_trgm_ops);
