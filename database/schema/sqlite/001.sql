-- Version 1: the first schema. Tables and indexes already there are kept as they are.
CREATE TABLE IF NOT EXISTS Empresa (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    RazonSocial VARCHAR(200),
    Pais VARCHAR(200),
    Provincia VARCHAR(200),
    Ciudad VARCHAR(200),
    Calle VARCHAR(200),
    Altura VARCHAR(200),
    Telefono VARCHAR(50),
    Estabelcimiento VARCHAR(200),
    convenio VARCHAR(50)
);
CREATE TABLE IF NOT EXISTS Empleados (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    Nombre VARCHAR(200),
    Dni VARCHAR(50)
);
CREATE TABLE IF NOT EXISTS liquidaciones (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    Periodo VARCHAR(50),
    Cuota NUMERIC(19,4),
    Otros NUMERIC(19,4),
    Otros2 NUMERIC(19,4),
    totaltrabajado NUMERIC(18,0),
    totalempleados INTEGER,
    lugar VARCHAR(50),
    fecha TIMESTAMP,
    efectivo NUMERIC(19,4),
    chequecasanum VARCHAR(50),
    chequecasamonto NUMERIC(19,4),
    chequenum VARCHAR(50),
    chequebco VARCHAR(50),
    chequemonto NUMERIC(19,4),
    totales NUMERIC(19,4),
    barCode VARCHAR(50),
    numero VARCHAR(8),
    numeropref VARCHAR(4),
    masasalarial NUMERIC(19,4)
);
CREATE INDEX IF NOT EXISTS liquidaciones_periodo ON liquidaciones (Periodo, id);
CREATE TABLE IF NOT EXISTS liquidacionesEmp (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    liquidacion INTEGER,
    empleado INTEGER
);
CREATE INDEX IF NOT EXISTS liquidacionesEmp_liquidacion ON liquidacionesEmp (liquidacion, id);
