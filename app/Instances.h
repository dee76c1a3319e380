#pragma once

// The single application-wide window instances, created once at start-up in this order and kept until exit.
class TPrincipalForm;
class TconfiguraEmpresaForm;
class TCargaEmpleadosForm;
class TListarEmpleadosForm;
class TeditarEmpleadosForm;
class TLiquidacionCargarForm;
class TvinculaEmpleadosForm;
class TLiquidacionesListadosForm;
class TEmailForm;

extern TPrincipalForm* PrincipalForm;
extern TconfiguraEmpresaForm* configuraEmpresaForm;
extern TCargaEmpleadosForm* CargaEmpleadosForm;
extern TListarEmpleadosForm* ListarEmpleadosForm;
extern TeditarEmpleadosForm* editarEmpleadosForm;
extern TLiquidacionCargarForm* LiquidacionCargarForm;
extern TvinculaEmpleadosForm* vinculaEmpleadosForm;
extern TLiquidacionesListadosForm* LiquidacionesListadosForm;
extern TEmailForm* EmailForm;
