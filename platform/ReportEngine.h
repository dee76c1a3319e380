#pragma once

#include "platform/ReportDataset.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QPagedPaintDevice;

namespace qv {

// A named data connection: a report refers to its dataset by this name.
class ReportConnection
{
public:
    enum class Restore {
        OpenStateOnly,       // the run may leave the dataset's current row where it is (the settlements)
        PositionAndOpenState // current row and open state come back as they were
    };

    explicit ReportConnection(const QString& name, ReportDataset* dataset = nullptr,
                              Restore restore = Restore::PositionAndOpenState)
        : m_name(name)
        , m_dataset(dataset)
        , m_restore(restore)
    {}

    const QString& name() const { return m_name; }
    ReportDataset* dataset() const { return m_dataset; }
    void setDataset(ReportDataset* dataset) { m_dataset = dataset; }
    Restore restore() const { return m_restore; }

private:
    QString m_name;
    ReportDataset* m_dataset;
    Restore m_restore;
};

struct ReportSettings
{
    QString outputOptionsTitle = QStringLiteral("oPCIONES DE sALIDA");
    QString statusTitle = QStringLiteral("Estado del Reporte.");
    QString previewTitle = QStringLiteral("Quelvora");
    QString filerStatus = QStringLiteral("Generando Página %p");
    QString printerStatus = QStringLiteral("Imprimiendo Página %p");
    QString jobTitle = QStringLiteral("Quelvora");
    int previewZoom = 100; // per cent
};

// The status window of a run, open while pages are painted.
class ReportStatus
{
public:
    virtual ~ReportStatus() = default;
    virtual void showPage(int page) = 0; // from 1
};

// Paints every page of a laid-out report on the device, calling progress(n) before page n. Throws ReportError.
using ReportPainter = std::function<void(QPagedPaintDevice& device, const std::function<void(int page)>& progress)>;

// Called by a run once the report is expanded and before it goes anywhere (preview, test folder): it may check
// the pages and write copies of them through paint. What it throws ends the run before any output. paint may be
// kept and called after the run, from another thread, on a device of that thread (it touches no window).
using ReportOutputHook =
    std::function<void(const QString& reportName, const QString& html, const ReportPainter& paint)>;

// Called by a run once its output has what it needs: the test folder's file written, or the preview's pages
// painted (the clerk is looking at them).
using ReportOutputReadyHook = std::function<void(const QString& reportName)>;

// The pages of a report from its expanded text (what the output hook is given), as a run paints them.
ReportPainter reportPainter(const QString& html);

// What a run shows on screen: the window layer installs its status window and modal preview at start-up
// (platform/ReportWindows.h). Without a presenter a run shows no status and can only write to the test folder.
class ReportPresenter
{
public:
    virtual ~ReportPresenter() = default;
    // A status window over owner (which may be null); "%p" in line is the page. It closes when destroyed.
    virtual std::unique_ptr<ReportStatus> openStatus(QObject* owner, const QString& title, const QString& line) = 0;
    // The modal preview over owner, from which the user prints or saves a PDF; returns when it is closed and
    // then throws what paint threw.
    virtual void preview(QObject* owner, const ReportSettings& settings, const ReportPainter& paint) = 0;
};

// The presenter is not owned and must outlive every run; null removes it.
void setReportPresenter(ReportPresenter* presenter);

struct ReportBatch;

// Runs reports: expands a template with the connections' rows, lays it out on A4 and shows it in a modal
// preview (from which the user prints or saves a PDF), with a status window while pages are generated.
class ReportEngine
{
public:
    // window: the window the preview and the status window belong to.
    explicit ReportEngine(QObject* window = nullptr);
    ~ReportEngine();
    ReportEngine(const ReportEngine&) = delete;
    ReportEngine& operator=(const ReportEngine&) = delete;

    ReportSettings& settings() { return m_settings; }
    const ReportSettings& settings() const { return m_settings; }

    // The engine does not own the connections; they must outlive it or be removed.
    void addConnection(ReportConnection* connection);
    void removeConnection(ReportConnection* connection);

    // Expands templateText and sends the result to the destination. Returns only when the preview is closed.
    // Returns the PDF written by the test destination, otherwise an empty text. Throws ReportError, also when
    // the preview is due and no presenter is installed.
    QString run(const QString& templateText, const QString& reportName);

    // Test destination: when a folder is set (here or in QUELVORA_TEST_REPORT_DIR), every run writes
    // "<folder>/<report name>.pdf" ("-2", "-3"... when taken) instead of opening the preview.
    static void setOutputFolder(const QString& folder);
    static QString outputFolder();

    // The HTML a run would lay out, for the template's own checks.
    QString expand(const QString& templateText, const QString& reportName) const;

    // Null removes it.
    void setOutputHook(ReportOutputHook hook) { m_outputHook = std::move(hook); }
    void setOutputReadyHook(ReportOutputReadyHook hook) { m_outputReady = std::move(hook); }

    // One print job of several runs: after beginBatch() each run expands its report and passes the hook as usual,
    // but keeps its pages instead of showing them; endBatch() shows them all, in order and each report from a new
    // page, in one preview (or writes them to one PDF in the test folder, whose path it returns; name names it).
    // dropBatch() forgets the kept pages. Throws ReportError.
    void beginBatch();
    QString endBatch(const QString& name);
    void dropBatch();
    // A picture the report draws where it writes <img src="qv-picture:NAME"> (in the rich-text layout, not inside
    // rows marked qv-filas); a null picture removes it.
    void setPicture(const QString& name, const QImage& picture);

private:
    QObject* m_window;
    ReportSettings m_settings;
    QList<ReportConnection*> m_connections;
    ReportOutputHook m_outputHook;
    std::unique_ptr<ReportBatch> m_batch;
    QHash<QString, QImage> m_pictures;
    ReportOutputReadyHook m_outputReady;
};

// A report project file, read at its first run (relative to the working folder then) and kept until it is
// destroyed: a file replaced on disk afterwards is not read again.
class ReportProject
{
public:
    ReportProject(const QString& fileName, ReportEngine* engine)
        : m_fileName(fileName)
        , m_engine(engine)
    {}

    const QString& fileName() const { return m_fileName; }
    // The full path the file was read from, once loaded.
    const QString& loadedPath() const { return m_path; }

    // Loads the file on first use and runs it. Returns what ReportEngine::run returns. Throws ReportError.
    QString execute();

private:
    QString m_fileName;
    ReportEngine* m_engine;
    std::optional<QString> m_template;
    QString m_path;
};

} // namespace qv
