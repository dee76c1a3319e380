#include "platform/ReportEngine.h"

#include "platform/Barcode.h"
#include "platform/Errors.h"
#include "platform/ReportCheck.h"
#include "platform/ReportListTable.h"
#include "platform/Ubicaciones.h"

#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <exception>
#include <memory>
#include <mstch/mstch.hpp>
#include <utility>
#include <vector>

namespace qv {

namespace {

QString g_outputFolder;
ReportPresenter* g_presenter = nullptr;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// Plain text of a stored value: amounts with the decimal comma and no grouping or trailing zeros (1234,5),
// dates as dd/MM/yyyy with the time only when it is not midnight.
QString plainText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        QString text = QString::number(value.toDouble(), 'f', 4);
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
        if (text == QStringLiteral("-0"))
            text = QStringLiteral("0");
        return text.replace(u'.', u',');
    }
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("dd/MM/yyyy"));
        return dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    default:
        return value.toString();
    }
}

// The names of a row a template can reach. A name is never made up while rendering: a field the template's text
// does not name cannot be printed, so a row carries only the fields named (and "_plain" only when named), which
// keeps a list of many rows small.
struct RowNames
{
    std::vector<std::pair<int, std::string>> fields; // index, name
    bool plain = false;

    RowNames(const QList<ReportField>& all, const QString& templateText)
        : plain(templateText.contains(QLatin1String("_plain")))
    {
        for (int f = 0; f < all.size(); ++f)
            if (templateText.contains(all[f].name))
                fields.emplace_back(f, utf8(all[f].name));
    }
};

mstch::map rowNode(const ReportDataset& dataset, const RowNames& names, int row)
{
    mstch::map node;
    mstch::map plain;
    for (const auto& [f, name] : names.fields) {
        node[name] = utf8(dataset.displayText(row, f));
        if (names.plain)
            plain[name] = utf8(plainText(dataset.value(row, f)));
    }
    if (names.plain)
        node["_plain"] = std::move(plain);
    node["_number"] = row + 1;
    return node;
}

// A connection as the template sees it. Each name is built only when the template asks for it, so a slip that
// prints the current settlement does not expand every row of the list.
class ConnectionNode : public mstch::object
{
public:
    ConnectionNode(const ReportDataset& dataset, const QString& templateText)
        : m_dataset(dataset)
        , m_fields(dataset.fields())
        , m_names(m_fields, templateText)
    {
        register_methods(this, {{"fields", &ConnectionNode::fieldNodes},
                                {"rows", &ConnectionNode::rows},
                                {"count", &ConnectionNode::count},
                                {"empty", &ConnectionNode::empty},
                                {"first", &ConnectionNode::first},
                                {"current", &ConnectionNode::current}});
    }

private:
    mstch::node fieldNodes()
    {
        mstch::array nodes;
        for (const ReportField& field : m_fields)
            nodes.push_back(mstch::map{{"name", utf8(field.name)},
                                       {"type", std::string(QMetaType(field.type).name())},
                                       {"label", utf8(field.displayLabel)}});
        return nodes;
    }
    // Built at each use and not kept: the renderer keeps what it is given while it renders, and a second copy of
    // every row (a list and its "no rows" notice both ask) would double the memory of a long list.
    mstch::node rows()
    {
        mstch::array rows;
        rows.reserve(rowCount());
        for (int r = 0; r < rowCount(); ++r)
            rows.push_back(rowNode(m_dataset, m_names, r));
        return rows;
    }
    mstch::node count() { return rowCount(); }
    mstch::node empty() { return m_dataset.currentRow() < 0 && rowCount() == 0; }
    mstch::node first() { return row(0); }
    mstch::node current() { return row(m_dataset.currentRow()); }
    mstch::node row(int r)
    {
        // The current row is there without counting them all (a list may be long and read in windows).
        if (r < 0 || (r != m_dataset.currentRow() && r >= rowCount()))
            return false;
        return rowNode(m_dataset, m_names, r);
    }
    int rowCount()
    {
        if (!m_count)
            m_count = m_dataset.rowCount();
        return *m_count;
    }

    const ReportDataset& m_dataset;
    QList<ReportField> m_fields;
    RowNames m_names;
    std::optional<int> m_count; // asked for only when the template needs it
};

// <meta name="qv-NAME" content="..."> carries the page settings of a report.
QString metaValue(const QString& html, const QString& name)
{
    const QRegularExpression re(QStringLiteral(R"re(<meta\s+name\s*=\s*"qv-%1"\s+content\s*=\s*"([^"]*)"\s*/?>)re")
                                    .arg(QRegularExpression::escape(name)),
                                QRegularExpression::CaseInsensitiveOption);
    // Tried only where a <meta starts: a list's text is megabytes long and the expression scans slowly.
    for (qsizetype at = html.indexOf(QLatin1StringView("<meta"), 0, Qt::CaseInsensitive); at >= 0;
         at = html.indexOf(QLatin1StringView("<meta"), at + 1, Qt::CaseInsensitive)) {
        const QRegularExpressionMatch m =
            re.match(html, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (m.hasMatch())
            return QTextDocumentFragment::fromHtml(m.captured(1)).toPlainText();
    }
    return {};
}

// Puts the dataset back as the connection promises, whatever way the run ends.
class ConnectionsGuard
{
public:
    explicit ConnectionsGuard(const QList<ReportConnection*>& connections)
    {
        try {
            for (ReportConnection* c : connections) {
                ReportDataset* ds = c->dataset();
                if (!ds)
                    continue;
                const bool wasOpen = ds->isOpen();
                m_saved.append({c, wasOpen, wasOpen ? ds->currentRow() : -1});
                if (!wasOpen) {
                    ds->open();
                    ds->setCurrentRow(ds->rowCount() > 0 ? 0 : -1);
                }
            }
        } catch (...) {
            restore(); // a dataset that failed to open must not leave the others opened
            throw;
        }
    }
    ~ConnectionsGuard() { restore(); }
    ConnectionsGuard(const ConnectionsGuard&) = delete;
    ConnectionsGuard& operator=(const ConnectionsGuard&) = delete;

private:
    void restore() noexcept
    {
        for (const Saved& s : m_saved) {
            ReportDataset* ds = s.connection->dataset();
            try {
                if (!s.wasOpen)
                    ds->close();
                else if (s.connection->restore() == ReportConnection::Restore::PositionAndOpenState &&
                         ds->currentRow() != s.row)
                    ds->setCurrentRow(s.row);
            } catch (...) {
                // Putting a list back must not hide the run's own outcome.
            }
        }
        m_saved.clear();
    }

    struct Saved
    {
        ReportConnection* connection;
        bool wasOpen;
        int row;
    };
    QList<Saved> m_saved;
};

struct PageSetup
{
    QString html;
    double marginMm = 12;
    QString header;
    QString footer;
    QHash<QString, QImage> pictures;
};

void paintReport(QPagedPaintDevice& device, const PageSetup& setup, const std::function<void(int)>& progress,
                 PintorCompartido* compartido = nullptr)
{
    const double pxPerMm = device.logicalDpiY() / 25.4;
    const double margin = setup.marginMm * pxPerMm;
    const double band = 7 * pxPerMm; // room for a header or footer line
    const double headerHeight = setup.header.isEmpty() ? 0 : band;
    const double footerHeight = setup.footer.isEmpty() ? 0 : band;
    const QSizeF body(device.width() - 2 * margin, device.height() - 2 * margin - headerHeight - footerHeight);
    if (body.width() <= 0 || body.height() <= 0)
        throw ReportError(QStringLiteral("LOS MÁRGENES DEL REPORTE NO DEJAN LUGAR EN LA PÁGINA"));

    QFont bandFont(QStringLiteral("DejaVu Sans"));
    bandFont.setPointSizeF(8);
    auto bands = [&](QPainter& painter, int page, int pages) {
        painter.setFont(QFont(bandFont, &device));
        painter.setPen(Qt::black);
        auto bandText = [&](QString text) {
            return text.replace(QStringLiteral("%P"), QString::number(pages))
                .replace(QStringLiteral("%p"), QString::number(page + 1));
        };
        if (!setup.header.isEmpty())
            painter.drawText(QRectF(margin, margin, body.width(), headerHeight), Qt::AlignLeft | Qt::AlignTop,
                             bandText(setup.header));
        if (!setup.footer.isEmpty())
            painter.drawText(QRectF(margin, device.height() - margin - footerHeight, body.width(), footerHeight),
                             Qt::AlignRight | Qt::AlignBottom, bandText(setup.footer));
    };

    if (const std::optional<ListTable> list = findListTable(setup.html)) {
        paintListTable(device, *list, QRectF(QPointF(margin, margin + headerHeight), body), bands, progress,
                       compartido);
        return;
    }

    QTextDocument document;
    // Laid out once, at the end: without a page size the document is not laid out while it is filled and while
    // the barcodes replace their images.
    document.setPageSize(QSizeF(0, 0));
    document.documentLayout()->setPaintDevice(&device);
    document.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    document.setDocumentMargin(0);
    document.setHtml(setup.html);
    for (auto p = setup.pictures.cbegin(); p != setup.pictures.cend(); ++p)
        document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("qv-picture:") + p.key()), p.value());
    BarcodeTextObject barcodes;
    barcodes.prepare(document);
    document.setPageSize(body);
    const int pages = document.pageCount();

    QPainter propio;
    QPainter& painter = abrePintor(propio, device, compartido);
    for (int page = 0; page < pages; ++page) {
        progress(page + 1);
        if ((page > 0 || (compartido && compartido->empezado)) && !device.newPage())
            throw ReportError(QStringLiteral("NO SE PUDO AGREGAR UNA PÁGINA AL REPORTE"));
        painter.save();
        painter.translate(margin, margin + headerHeight - page * body.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(QPointF(0, page * body.height()), body);
        context.palette.setColor(QPalette::Text, Qt::black);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
        bands(painter, page, pages);
    }
    cierraPintor(painter, compartido);
}

// Paints the reports of one job one after the other, each from a new page, under one painter.
void paintJob(QPagedPaintDevice& device, const QList<PageSetup>& setups, const std::function<void(int)>& progress)
{
    QPainter painter;
    abrePintor(painter, device);
    PintorCompartido compartido{&painter};
    int antes = 0;
    for (const PageSetup& setup : setups) {
        int ultima = 0;
        paintReport(
            device, setup,
            [&](int page) {
                ultima = page;
                progress(antes + page);
            },
            &compartido);
        antes += ultima;
    }
    painter.end();
}

// Everything the pages need comes from the expanded text.
PageSetup pageSetupOf(QString html)
{
    PageSetup setup;
    setup.html = std::move(html);
    bool ok = false;
    const double margin = metaValue(setup.html, QStringLiteral("margin-mm")).toDouble(&ok);
    if (ok && margin >= 0)
        setup.marginMm = margin;
    setup.header = metaValue(setup.html, QStringLiteral("header"));
    setup.footer = metaValue(setup.html, QStringLiteral("footer"));
    return setup;
}

QString freeOutputPath(const QString& folder, const QString& reportName)
{
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        throw ReportError(QStringLiteral("NO SE PUDO CREAR LA CARPETA DE SALIDA: ") + dir.absolutePath());
    const QString base = reportName.isEmpty() ? QStringLiteral("reporte") : reportName;
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? base + QStringLiteral(".pdf") : QStringLiteral("%1-%2.pdf").arg(base).arg(n);
        if (!dir.exists(name))
            return dir.absoluteFilePath(name);
    }
}

// Writes the pages to a PDF at path (the test folder's output) behind the status window; returns the path.
QString writeOutput(QObject* window, const ReportSettings& settings, const QString& path, const ReportPainter& paint)
{
    {
        QPdfWriter writer(path);
        writer.setTitle(settings.jobTitle);
        writer.setCreator(settings.jobTitle);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        std::unique_ptr<ReportStatus> status;
        if (g_presenter)
            status = g_presenter->openStatus(window, settings.statusTitle, settings.filerStatus);
        paint(writer, [&status](int page) {
            if (status)
                status->showPage(page);
        });
    }
    if (QFileInfo(path).size() == 0)
        throw ReportError(QStringLiteral("NO SE PUDO ESCRIBIR EL REPORTE: ") + path);
    return path;
}

} // namespace

struct ReportBatch
{
    QList<PageSetup> setups;
};

void ReportEngine::addConnection(ReportConnection* connection)
{
    if (connection && !m_connections.contains(connection))
        m_connections.append(connection);
}

void ReportEngine::removeConnection(ReportConnection* connection)
{
    m_connections.removeAll(connection);
}

void ReportEngine::setPicture(const QString& name, const QImage& picture)
{
    if (picture.isNull())
        m_pictures.remove(name);
    else
        m_pictures.insert(name, picture);
}

void setReportPresenter(ReportPresenter* presenter)
{
    g_presenter = presenter;
}

void ReportEngine::setOutputFolder(const QString& folder)
{
    g_outputFolder = folder;
}

QString ReportEngine::outputFolder()
{
    if (!g_outputFolder.isEmpty())
        return g_outputFolder;
    return qEnvironmentVariable("QUELVORA_TEST_REPORT_DIR");
}

QString ReportEngine::expand(const QString& templateText, const QString& reportName) const
{
    // Values are always escaped: a template that asks for raw output is refused rather than trusted.
    if (templateText.contains(QStringLiteral("{{{")) || templateText.contains(QStringLiteral("{{&")))
        throw ReportError(QStringLiteral("EL REPORTE %1 PIDE VALORES SIN ESCAPAR ({{{ o {{&)").arg(reportName));

    mstch::map root;
    for (const ReportConnection* c : m_connections)
        if (c->dataset())
            root[utf8(c->name())] = std::make_shared<ConnectionNode>(*c->dataset(), templateText);

    mstch::array copies;
    const QStringList labels = metaValue(templateText, QStringLiteral("copies")).split(u'|', Qt::SkipEmptyParts);
    for (int i = 0; i < labels.size(); ++i)
        copies.push_back(
            mstch::map{{"label", utf8(labels[i].trimmed())}, {"number", i + 1}, {"last", i + 1 == labels.size()}});
    root["copies"] = copies;

    try {
        return QString::fromStdString(mstch::render(utf8(templateText), root));
    } catch (const std::exception& e) {
        throw ReportError(QStringLiteral("ERROR EN EL REPORTE %1: %2").arg(reportName, QString::fromUtf8(e.what())));
    }
}

QString ReportEngine::run(const QString& templateText, const QString& reportName)
{
    ConnectionsGuard guard(m_connections);

    PageSetup setup = pageSetupOf(expand(templateText, reportName));
    setup.pictures = m_pictures;

    // The hook's painter holds its own copy of the pages: a copy may still be written after this run ends.
    if (m_outputHook)
        m_outputHook(reportName, setup.html,
                     [kept = std::make_shared<const PageSetup>(setup)](QPagedPaintDevice& device,
                                                                       const std::function<void(int)>& progress) {
                         paintReport(device, *kept, progress);
                     });

    if (m_batch) {
        m_batch->setups.append(setup);
        return {};
    }

    const QString folder = outputFolder();
    if (!folder.isEmpty()) {
        const QString path = writeOutput(m_window, m_settings, freeOutputPath(folder, reportName),
                                         [&setup](QPagedPaintDevice& device, const std::function<void(int)>& progress) {
                                             paintReport(device, setup, progress);
                                         });
        if (m_outputReady)
            m_outputReady(reportName);
        return path;
    }

    // The document is laid out once before the preview opens, so a bad barcode fails here and not inside it.
    {
        const std::optional<ListTable> list = findListTable(setup.html);
        for (const QString& piece : list ? listTablePieces(*list) : QStringList{setup.html}) {
            QTextDocument check;
            check.setHtml(piece);
            BarcodeTextObject barcodes;
            barcodes.prepare(check);
        }
    }

    if (!g_presenter)
        throw ReportError(QStringLiteral("NO HAY DÓNDE MOSTRAR LA VISTA PREVIA DEL REPORTE %1").arg(reportName));
    // The preview has its pages once it has painted them the first time.
    bool ready = false;
    g_presenter->preview(m_window, m_settings,
                         [&](QPagedPaintDevice& device, const std::function<void(int)>& progress) {
                             paintReport(device, setup, progress);
                             if (!std::exchange(ready, true) && m_outputReady)
                                 m_outputReady(reportName);
                         });
    return {};
}

ReportEngine::ReportEngine(QObject* window)
    : m_window(window)
{}

ReportEngine::~ReportEngine() = default;

void ReportEngine::beginBatch()
{
    m_batch = std::make_unique<ReportBatch>();
}

void ReportEngine::dropBatch()
{
    m_batch.reset();
}

QString ReportEngine::endBatch(const QString& name)
{
    const std::unique_ptr<ReportBatch> batch = std::move(m_batch);
    if (!batch || batch->setups.isEmpty())
        return {};
    const QList<PageSetup>& setups = batch->setups;
    const QString folder = outputFolder();
    if (!folder.isEmpty()) {
        return writeOutput(m_window, m_settings, freeOutputPath(folder, name),
                           [&setups](QPagedPaintDevice& device, const std::function<void(int)>& progress) {
                               paintJob(device, setups, progress);
                           });
    }
    if (!g_presenter)
        throw ReportError(QStringLiteral("NO HAY DÓNDE MOSTRAR LA VISTA PREVIA DEL REPORTE %1").arg(name));
    g_presenter->preview(m_window, m_settings,
                         [&setups](QPagedPaintDevice& device, const std::function<void(int)>& progress) {
                             paintJob(device, setups, progress);
                         });
    return {};
}

ReportPainter reportPainter(const QString& html)
{
    return [setup = std::make_shared<const PageSetup>(pageSetupOf(html))](QPagedPaintDevice& device,
                                                                          const std::function<void(int)>& progress) {
        paintReport(device, *setup, progress);
    };
}

QString ReportProject::execute()
{
    if (!m_template) {
        const QString path = ubicaArchivo(m_fileName);
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile())
            throw ReportError(QStringLiteral("NO EXISTE EL ARCHIVO DE REPORTE: ") + QDir::toNativeSeparators(path));
        m_template = readReportFile(path, m_fileName);
        m_path = path;
    }
    if (!m_engine)
        throw ReportError(QStringLiteral("EL REPORTE %1 NO TIENE MOTOR ASIGNADO").arg(m_fileName));
    return m_engine->run(*m_template, QFileInfo(m_fileName).completeBaseName());
}

} // namespace qv
