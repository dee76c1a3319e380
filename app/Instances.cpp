/*
 * Defines the application-wide window pointers; each one starts null, so code that runs before a
 * window is created must not dereference its pointer.
 */
#include "app/Instances.h"

TPrincipalForm* PrincipalForm = nullptr;
TconfiguraEmpresaForm* configuraEmpresaForm = nullptr;
TCargaEmpleadosForm* CargaEmpleadosForm = nullptr;
TListarEmpleadosForm* ListarEmpleadosForm = nullptr;
TeditarEmpleadosForm* editarEmpleadosForm = nullptr;
TLiquidacionCargarForm* LiquidacionCargarForm = nullptr;
TvinculaEmpleadosForm* vinculaEmpleadosForm = nullptr;
TLiquidacionesListadosForm* LiquidacionesListadosForm = nullptr;
TEmailForm* EmailForm = nullptr;
