-- Version 6: the employee name filter finds a name whatever its accents: the names with the accented letters of
-- Latin-1 read as their plain ones (the same letters as ContainsFilter's), and a trigram index of that (left out
-- where the server lacks pg_trgm).
CREATE OR REPLACE FUNCTION quelvora_pliega(texto text) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT translate(texto, 'ÀÁÂÃÄÅÇÈÉÊËÌÍÎÏÑÒÓÔÕÖÙÚÛÜÝàáâãäåçèéêëìíîïñòóôõöùúûüýÿŸ', 'AAAAAACEEEEIIIINOOOOOUUUUYaaaaaaceeeeiiiinooooouuuuyyY') $$;
-- opcional
CREATE INDEX IF NOT EXISTS empleados_nombre_plegado_trigramas ON Empleados USING gin (quelvora_pliega(Nombre) gin_trgm_ops);
