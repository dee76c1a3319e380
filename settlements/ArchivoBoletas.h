#pragma once
// One print of a stored settlement beside its preview: the slip's barcodes are read back before anything else
// happens, and the slip and the employee list are kept as PDF in the archive folder:
//   <documents>/Quelvora/<period>/boleta-<slip number>-<settlement id>.pdf and empleados-<...>.pdf
// (a second settlement of a period shares the slip number under prefix 0002; the id keeps them apart).
//
//   qv::ImpresionArchivada impresion([&] { return settlementOnTheCurrentRow(); });
//   engine.setOutputHook(impresion.hook());
//   ... run the reports ...
//   impresion.pdfBoleta(); // the slip's archive file once written, empty when it could not be

#include "platform/ReportEngine.h"

#include <QString>
#include <QThread>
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
    // Waits for the copies still being written.
    ~ImpresionArchivada();
    ImpresionArchivada(const ImpresionArchivada&) = delete;
    ImpresionArchivada& operator=(const ImpresionArchivada&) = delete;

    // The engine hook: the slip report throws ReportError naming the slip when a barcode does not read back as
    // the stored digits. Each report's copy is then painted on a thread of its own while the print goes on; a
    // folder or file that cannot be written is said at once, a copy that fails later when it is waited for,
    // once per print either way, and the print goes on.
    ReportOutputHook hook();

    // The copy's file once written, empty when it could not be; both wait for the copy.
    QString pdfBoleta();
    QString pdfEmpleados();
    // Waits for both copies.
    void termina();

private:
    struct Resultado
    {
        bool escrito = false;
        QString motivo;
    };
    struct Copia
    {
        QString ruta;
        std::unique_ptr<QThread> hilo;        // a Qt thread: the text layout starts timers, which want one
        std::shared_ptr<Resultado> resultado; // none until the copy's painting starts
        // The file once its copy is waited for and written; empty otherwise.
        QString escrita() const { return !hilo && resultado && resultado->escrito ? ruta : QString(); }
    };

    void archiva(const QString& ruta, const ReportPainter& paint, Copia& copia);
    void espera(Copia& copia);
    void avisa(const QString& motivo);

    const std::optional<BoletaImpresa>& boleta();

    Fuente m_fuente;
    std::optional<std::optional<BoletaImpresa>> m_boleta;
    Copia m_boletaPdf;
    Copia m_empleadosPdf;
    bool m_avisado = false;
};

} // namespace qv
