-- Version 9: the employee import looks the file's document numbers up as duplicates are told (without points,
-- hyphens or spaces, in capitals), through an index of that form of the numbers written in ASCII, and finds the few
-- written with other characters through an index of that mark.
CREATE INDEX IF NOT EXISTS empleados_dni_clave ON Empleados ((replace(replace(replace(replace(replace(replace(replace(replace(upper(Dni), ' ', ''), '.', ''), '-', ''), chr(9), ''), chr(10), ''), chr(11), ''), chr(12), ''), chr(13), '')));
CREATE INDEX IF NOT EXISTS empleados_dni_no_ascii ON Empleados ((octet_length(Dni) <> length(Dni)));
