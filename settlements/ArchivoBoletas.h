#pragma once
// One print of a stored settlement beside its preview: the slip's barcodes are read back before anything else
// happens, and the slip and the employee list are kept as PDF in the archive folder:
//   <documents>/Quelvora/<period>/boleta-<slip number>-<settlement id>.pdf and empleados-<...>.pdf
// (a second settlement of a period shares the slip number under prefix 0002; the id keeps them apart).
// The copies are written in the background (platform/CopiasPdf.h) once the print has what it needs.
//
//   qv::ImpresionArchivada impresion([&] { return settlementOnTheCurrentRow(); });
//   engine.setOutputHook(impresion.hook());
//   engine.setOutputReadyHook(impresion.salidaLista());
//   ... run the reports ...
//   impresion.rutaBoleta(); // where the slip's copy is being written, empty when it could not be started
//   impresion.pdfBoleta();  // the slip's archive file once written (waits for it), empty when it could not be

#include "platform/ArchivoPdf.h"
#include "platform/CopiasPdf.h"
#include "platform/ReportEngine.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

struct BoletaImpresa
{
    QString periodo;
    QString numero;       // numeropref followed by numero: twelve digits
    QString id;           // the settlement's key
    QString codigo;       // the 42 stored digits of its barcode
    bool anulada = false; // printed marked ANULADA: the page must carry no barcode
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
    explicit ImpresionArchivada(Fuente fuente);
    // Hands over the copies not yet handed over; waits for none. A copy that fails afterwards is said then.
    ~ImpresionArchivada();
    ImpresionArchivada(const ImpresionArchivada&) = delete;
    ImpresionArchivada& operator=(const ImpresionArchivada&) = delete;

    // The engine hook: the slip report throws ReportError naming the slip when a barcode does not read back as
    // the stored digits. Each report's copy is then prepared (a folder or file that cannot be written is said at
    // once, once per print, and the print goes on) and kept until its output is ready.
    ReportOutputHook hook();
    // The engine's ready hook: the report's copy goes to the background archive, to be written while the clerk
    // looks at the preview. A copy whose report never says it is ready goes when it is waited for or at the end.
    ReportOutputReadyHook salidaLista();

    // Where the slip's copy is being written; empty when none could be started.
    QString rutaBoleta() const { return m_boletaPdf.ruta; }

    // The copy's file once written, empty when it could not be; both wait for the copy (a failure is said once).
    QString pdfBoleta();
    QString pdfEmpleados();
    // Waits for both copies.
    void termina();

private:
    struct Copia
    {
        QString ruta;
        // Prepared, until its report's output is ready.
        std::unique_ptr<PdfAtomico> archivo;
        QString html;
        ReportPainter pinta;
        std::shared_ptr<CopiaPdf> enCurso; // handed over
        bool esperada = false;
        bool escrita = false;
    };

    void archiva(const QString& ruta, const QString& html, const ReportPainter& paint, Copia& copia);
    void entrega(Copia& copia);
    void espera(Copia& copia);
    void avisa(const QString& motivo);

    const std::optional<BoletaImpresa>& boleta();

    Fuente m_fuente;
    std::optional<std::optional<BoletaImpresa>> m_boleta;
    Copia m_boletaPdf;
    Copia m_empleadosPdf;
    std::shared_ptr<bool> m_avisado = std::make_shared<bool>(false);
};

} // namespace qv
