#include "platform/ReportWindows.h"

#include "platform/Calibracion.h"
#include "platform/ReportEngine.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>
#include <QTimer>

#include <exception>
#include <optional>

namespace qv {
namespace {

QWidget* windowOf(QObject* owner)
{
    return owner && owner->isWidgetType() ? static_cast<QWidget*>(owner) : nullptr;
}

// Sets the print dialog's caption while a preview is open, and notes whether the user chose to print.
class DialogTitler : public QObject
{
public:
    explicit DialogTitler(const QString& title)
        : m_title(title)
    {
        qApp->installEventFilter(this);
    }
    ~DialogTitler() override { qApp->removeEventFilter(this); }
    bool printing = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<QPrintDialog*>(watched)) {
                dialog->setWindowTitle(m_title);
                connect(
                    dialog, &QDialog::accepted, this, [this] { printing = true; }, Qt::UniqueConnection);
            }
        }
        return false;
    }

private:
    QString m_title;
};

class StatusWindow : public ReportStatus
{
public:
    StatusWindow(QWidget* parent, const QString& title, const QString& line)
        : m_dialog(parent)
        , m_line(line)
    {
        m_dialog.setWindowTitle(title);
        m_dialog.setCancelButton(nullptr);
        m_dialog.setRange(0, 0);
        m_dialog.setMinimumDuration(0);
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        m_dialog.setObjectName(QStringLiteral("EstadoDelReporte"));
    }
    void showPage(int number) override
    {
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
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(settings.jobTitle);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setFullPage(true);
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));

        QPrintPreviewDialog preview(&printer, windowOf(owner));
        preview.setWindowTitle(settings.previewTitle);
        DialogTitler titler(settings.outputOptionsTitle);
        std::exception_ptr failure;
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter* target) {
            const bool printing = titler.printing;
            titler.printing = false;
            try {
                StatusWindow status(&preview, settings.statusTitle,
                                    printing ? settings.printerStatus : settings.filerStatus);
                // The printer's own correction; a PDF saved from the preview stays true to size.
                std::optional<CalibracionAplicada> calibracion;
                if (printing && target->outputFormat() == QPrinter::NativeFormat)
                    calibracion.emplace(target, leeCalibracion(target->printerName()));
                paint(*target, [&status](int page) { status.showPage(page); });
            } catch (...) {
                failure = std::current_exception();
            }
        });
        const double zoom = settings.previewZoom / 100.0;
        QTimer::singleShot(0, &preview, [&preview, zoom] {
            if (auto* widget = preview.findChild<QPrintPreviewWidget*>()) {
                widget->setZoomMode(QPrintPreviewWidget::CustomZoom);
                widget->setZoomFactor(zoom);
            }
        });
        preview.exec();
        if (failure)
            std::rethrow_exception(failure);
    }
};

} // namespace

void installReportWindows()
{
    static ReportWindows windows;
    setReportPresenter(&windows);
}

} // namespace qv
