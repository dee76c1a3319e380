-- Version 8: a settlement can be annulled: when, by which account and why. The row and its links stay; an annulled
-- slip is reprinted marked ANULADA and without its barcode.
ALTER TABLE liquidaciones ADD COLUMN AnuladaEl TIMESTAMP;
ALTER TABLE liquidaciones ADD COLUMN AnuladaPor VARCHAR(100);
ALTER TABLE liquidaciones ADD COLUMN AnuladaMotivo VARCHAR(200);
-- The list reads the annulled ones on every show: few rows, found without reading the others.
CREATE INDEX IF NOT EXISTS liquidaciones_anuladas ON liquidaciones (id) WHERE AnuladaEl IS NOT NULL;
