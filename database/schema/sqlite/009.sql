-- Version 9: the employee import looks the file's document numbers up as duplicates are told (without points,
-- hyphens or spaces, in capitals), through an index of that form of the numbers written in ASCII, and reads the few
-- written with other characters through an index of their own.
CREATE INDEX IF NOT EXISTS empleados_dni_clave ON Empleados (replace(replace(replace(replace(replace(replace(replace(replace(upper(Dni), ' ', ''), '.', ''), '-', ''), char(9), ''), char(10), ''), char(11), ''), char(12), ''), char(13), ''));
CREATE INDEX IF NOT EXISTS empleados_dni_no_ascii ON Empleados (Dni) WHERE length(CAST(Dni AS BLOB)) <> length(Dni);
