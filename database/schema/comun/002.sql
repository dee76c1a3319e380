-- Version 2: two settlements never share a new slip number, whoever saves them at the same time.
-- invariante: SELECT numero, COUNT(*) FROM liquidaciones WHERE numeropref = '0001' GROUP BY numero HAVING COUNT(*) > 1 ORDER BY numero
CREATE UNIQUE INDEX IF NOT EXISTS liquidaciones_numero_unico ON liquidaciones (numero) WHERE numeropref = '0001';
