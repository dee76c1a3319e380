/*
 * Connects the report engine to the screen by registering a presenter that opens progress windows
 * and runs the print preview. While the preview is open, each request to paint a target goes
 * through a callback that opens a status window, applies the printer's calibration if there is
 * one, and reports each page number back to that window.
 */
#include "platform/ReportWindows.h"

#include "platform/Calibracion.h"
#include "platform/ModuloImpresion.h"
#include "platform/ReportEngine.h"

#include <QCoreApplication>
#include <QPagedPaintDevice>
#include <QProgressDialog>

#include <exception>
#include <optional>

namespace qv {
namespace {

QWidget* windowOf(QObject* owner)
{
    // A null or non-widget owner gives null, so the dialog opens without a parent; the type check
    // is what makes the cast valid.
    return owner && owner->isWidgetType() ? static_cast<QWidget*>(owner) : nullptr;
}

class StatusWindow : public ReportStatus
{
public:
    StatusWindow(QWidget* parent, const QString& title, const QString& line)
        : m_dialog(parent)
        , m_line(line)
    {
        m_dialog.setWindowTitle(title);
        m_dialog.setCancelButton(nullptr);
        // An empty range shows a busy bar, since no page total is passed here.
        m_dialog.setRange(0, 0);
        m_dialog.setMinimumDuration(0);
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        m_dialog.setObjectName(QStringLiteral("EstadoDelReporte"));
    }
    void showPage(int number) override
    {
        // The replacement works on a copy, so m_line keeps its %p for the next page.
        m_dialog.setLabelText(QString(m_line).replace(QStringLiteral("%p"), QString::number(number)));
        if (!m_dialog.isVisible())
            m_dialog.show();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

private:
    QProgressDialog m_dialog;
    QString m_line;
};

class ReportWindows : public ReportPresenter
{
public:
    std::unique_ptr<ReportStatus> openStatus(QObject* owner, const QString& title, const QString& line) override
    {
        return std::make_unique<StatusWindow>(windowOf(owner), title, line);
    }

    void preview(QObject* owner, const ReportSettings& settings, const ReportPainter& paint) override
    {
        const std::exception_ptr failure = moduloImpresion().vistaPrevia(
            windowOf(owner), settings,
            [&](QPagedPaintDevice& target, bool aImpresora, const QString& impresora, QWidget* ventana) {
                StatusWindow status(ventana, settings.statusTitle,
                                    aImpresora ? settings.printerStatus : settings.filerStatus);
                // The printer's own correction; a PDF saved from the preview stays true to size.
                std::optional<CalibracionAplicada> calibracion;
                if (aImpresora)
                    calibracion.emplace(&target, leeCalibracion(impresora));
                paint(target, [&status](int page) { status.showPage(page); });
            });
        // A failure comes back as a value and is thrown again here, for the caller of preview.
        if (failure)
            std::rethrow_exception(failure);
    }
};

} // namespace

void installReportWindows()
{
    // Static, because the engine is given only a pointer to it.
    static ReportWindows windows;
    setReportPresenter(&windows);
}

} // namespace qv
