#pragma once
// One print of a stored settlement beside its preview: the slip's barcodes are read back before anything else
// happens, and the slip and the employee list are kept as PDF in the archive folder:
//   <documents>/Quelvora/<period>/boleta-<slip number>-<settlement id>.pdf and empleados-<...>.pdf
// (a second settlement of a period shares the slip number under prefix 0002; the id keeps them apart).
//
//   qv::ImpresionArchivada impresion([&] { return settlementOnTheCurrentRow(); });
//   engine.setOutputHook(impresion.hook());
//   ... run the reports ...
//   impresion.pdfBoleta(); // the slip's archive file, empty when it could not be written

#include "platform/ReportEngine.h"

#include <QString>
#include <functional>
#include <optional>

namespace qv {

struct BoletaImpresa
{
    QString periodo;
    QString numero; // numeropref followed by numero: twelve digits
    QString id;     // the settlement's key
    QString codigo; // the 42 stored digits of its barcode
};

inline const QString kReporteBoleta = QStringLiteral("boleta");
inline const QString kReporteEmpleados = QStringLiteral("Empleados");

QString archivoBoleta(const BoletaImpresa& b);
QString archivoEmpleados(const BoletaImpresa& b);

class ImpresionArchivada
{
public:
    // The settlement being printed, asked for once the first report has opened its datasets; none when the
    // list stands on no settlement (a blank slip is neither checked nor kept).
    using Fuente = std::function<std::optional<BoletaImpresa>()>;
    explicit ImpresionArchivada(Fuente fuente)
        : m_fuente(std::move(fuente))
    {}

    // The engine hook: the slip report throws ReportError naming the slip when a barcode does not read back as
    // the stored digits; both reports are then written to the archive. A folder that cannot be written is said
    // once per print, and the print goes on.
    ReportOutputHook hook();

    QString pdfBoleta() const { return m_pdfBoleta; }
    QString pdfEmpleados() const { return m_pdfEmpleados; }

private:
    void archiva(const QString& ruta, const ReportPainter& paint, QString& escrito);

    const std::optional<BoletaImpresa>& boleta();

    Fuente m_fuente;
    std::optional<std::optional<BoletaImpresa>> m_boleta;
    QString m_pdfBoleta;
    QString m_pdfEmpleados;
    bool m_avisado = false;
};

} // namespace qv
