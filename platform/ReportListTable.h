#pragma once
// A long table painted row by row. Qt's rich-text layout of one table grows worse than linearly with its rows (an
// employee list of thousands takes many seconds), so a report marks the rows of such a table with
// <tbody class="qv-filas">: everything before them (up to and with the <thead>) is laid out as rich text and
// repeated at the top of each page, each row is painted directly as plain text in the columns of the heading's
// last row, and what follows the table is laid out as rich text after the last row.

#include <QString>
#include <functional>
#include <optional>

class QPagedPaintDevice;
class QPainter;
class QRectF;

namespace qv {

struct ListTable
{
    QString pageStart; // the document up to the table, shown on the first page only
    QString repeated;  // the table's opening and <thead>, shown on every page
    QString rows;      // the marked <tbody>'s content
    QString after;     // what follows the table
    QString bodyOpen;  // <html>...<body ...>, which wraps each piece
};

// The list table of a laid-out report, when it marks one.
std::optional<ListTable> findListTable(const QString& html);

// The rich-text pieces of the table as documents would read them (for checks made before painting).
QStringList listTablePieces(const ListTable& table);

// One painter over the reports of one print job (ReportEngine's batches): a report painted with it starts on a
// new page unless it is the job's first.
struct PintorCompartido
{
    QPainter* painter = nullptr;
    bool empezado = false;
};

// The painter a report paints with: the job's, or propio opened on the device with a calibrated printer's
// transformation (identity elsewhere). Throws ReportError.
QPainter& abrePintor(QPainter& propio, QPagedPaintDevice& device, PintorCompartido* compartido = nullptr);

// Ends a report painted with abrePintor: the job's painter goes on to the next report, one's own is closed.
void cierraPintor(QPainter& painter, PintorCompartido* compartido);

// Paints the report in the body rectangle of each page; bands(painter, page, pages) draws the header and footer
// lines. compartido: the job's painter, instead of one of its own. Throws ReportError.
void paintListTable(QPagedPaintDevice& device, const ListTable& table, const QRectF& body,
                    const std::function<void(QPainter& painter, int page, int pages)>& bands,
                    const std::function<void(int page)>& progress, PintorCompartido* compartido = nullptr);

} // namespace qv
