-- Version 5: an employee is linked to a settlement once.
-- invariante: SELECT liquidacion, empleado, COUNT(*) FROM liquidacionesEmp GROUP BY liquidacion, empleado HAVING COUNT(*) > 1 ORDER BY liquidacion, empleado
CREATE UNIQUE INDEX IF NOT EXISTS liquidacionesEmp_unico ON liquidacionesEmp (liquidacion, empleado);
