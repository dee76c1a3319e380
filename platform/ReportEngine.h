#pragma once

#include "platform/ReportDataset.h"

#include <QList>
#include <QString>
#include <optional>

class QWidget;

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
    int printerScaleX = 100;
    int printerScaleY = 100;
    double printerUnitsFactor = 1.0;
};

// Runs reports: expands a template with the connections' rows, lays it out on A4 and shows it in a modal
// preview (from which the user prints or saves a PDF), with a status window while pages are generated.
class ReportEngine
{
public:
    explicit ReportEngine(QWidget* window = nullptr)
        : m_window(window)
    {}
    ReportEngine(const ReportEngine&) = delete;
    ReportEngine& operator=(const ReportEngine&) = delete;

    ReportSettings& settings() { return m_settings; }
    const ReportSettings& settings() const { return m_settings; }
    void setWindow(QWidget* window) { m_window = window; }

    // The engine does not own the connections; they must outlive it or be removed.
    void addConnection(ReportConnection* connection);
    void removeConnection(ReportConnection* connection);
    ReportConnection* connection(const QString& name) const;

    // Expands templateText and sends the result to the destination. Returns only when the preview is closed.
    // Returns the PDF written by the test destination, otherwise an empty text. Throws ReportError.
    QString run(const QString& templateText, const QString& reportName);

    // Test destination: when a folder is set (here or in QUELVORA_TEST_REPORT_DIR), every run writes
    // "<folder>/<report name>.pdf" ("-2", "-3"... when taken) instead of opening the preview.
    static void setOutputFolder(const QString& folder);
    static QString outputFolder();

    // The HTML a run would lay out, for the template's own checks.
    QString expand(const QString& templateText, const QString& reportName) const;

private:
    QWidget* m_window;
    ReportSettings m_settings;
    QList<ReportConnection*> m_connections;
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
    bool isLoaded() const { return m_template.has_value(); }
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
