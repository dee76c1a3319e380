/*
 * Composes the subject and the body lines of the settlement mail from records already read; it
 * reads no data and checks no value.
 */
#include "settlements/Resumen.h"

namespace qv {

ResumenMensaje ArmaResumenLiquidacion(const Empresa& e, const Liquidacion& l, const QString& periodo,
                                      const QList<Empleado>& empleados)
{
    const QString m = QStringLiteral("          "); // every label line starts with ten spaces
    ResumenMensaje r;
    // The subject takes the period passed in, while the body prints the one in the record, so the
    // two can differ if the caller passes another text.
    r.asunto = e.RazonSocial + QStringLiteral(" Periodo: ") + periodo;
    // Labels and separators are printed even around empty values: with no Altura the address ends
    // in "; ; ". The slip number joins numeropref and numero with nothing between, so "0001" and
    // "00000012" read 000100000012. Both TOTALES lines print the same field, as the record keeps
    // one total for the figures and the payment.
    r.lineas = QStringList{
        m + QStringLiteral("EMPLEADOR: ") + e.RazonSocial,
        m + QStringLiteral("DIRECCIÓN: ") + e.Provincia + QStringLiteral("; ") + e.Ciudad + QStringLiteral("; ") +
            e.Calle + QStringLiteral("; ") + e.Altura + QStringLiteral("; "),
        m + QStringLiteral("ESTABLECIMIENTO: ") + e.Estabelcimiento + QStringLiteral(";    TELEFONO: ") + e.Telefono +
            QStringLiteral("; "),
        QString(),
        QString(),
        m + QStringLiteral("PERIODO ABONADO: ") + l.Periodo,
        m + QStringLiteral("BOLETA NÚMERO: ") + l.numeropref + l.numero,
        m + QStringLiteral("TOTAL TRABAJADO: ") + l.totaltrabajado,
        m + QStringLiteral("CANTIDAD DE EMPLEADOS: ") + l.totalempleados,
        m + QStringLiteral("MASA SALARIAL: ") + l.masasalarial,
        QString(),
        QString(),
        m + QStringLiteral("CUOTA SOCIAL 1%: ") + l.Cuota,
        m + QStringLiteral("OTROS: ") + l.Otros,
        m + QStringLiteral("OTROS 2: ") + l.Otros2,
        m + QStringLiteral("TOTALES: ") + l.totales,
        QString(),
        QString(),
        m + QStringLiteral("DETALLES DEL PAGO"),
        QString(),
        m + QStringLiteral("EFECTIVO: ") + l.efectivo,
        m + QStringLiteral("CHEQUE GIRO Nº: ") + l.chequecasanum + QStringLiteral(" CARGO DE LA CASA;   MONTO: ") +
            l.chequecasamonto,
        m + QStringLiteral("CHEQUE GIRO Nº: ") + l.chequenum + QStringLiteral("  BANCO: ") + l.chequebco +
            QStringLiteral("   MONTO: ") + l.chequemonto,
        m + QStringLiteral("TOTALES: ") + l.totales,
        QString(),
        QString(),
        m + QStringLiteral("EMPLEADOS"),
        QString(),
    };
    // With no employees the body simply ends at the blank line under EMPLEADOS.
    for (const Empleado& emp : empleados)
        r.lineas << m + emp.Nombre + QStringLiteral(" D.N.I: ") + emp.Dni;
    return r;
}

} // namespace qv
