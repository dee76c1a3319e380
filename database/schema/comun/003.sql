-- Version 3: linking looks an employee up by the exact name typed.
CREATE INDEX IF NOT EXISTS empleados_nombre ON Empleados (Nombre, id);
