// Grabs, for the README, the settlement list with several rows selected and its context menu open (one of them
// annulled), and the first page of that annulled settlement's reprinted slip.
#include "database/Liquidaciones.h"
#include "database/QueryModel.h"
#include "database/TableObject.h"
#include "platform/ReportEngine.h"
#include "settlements/UnitListarLiquidaciones.h"
#include "tests/support/PdfTools.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QTableView>
#include <cstdio>

namespace {

// Fills a SQLite data source with four settlements, annuls the second, and drives the list window
// and its print path to produce two PNG files. guarda stores one settlement and returns its id;
// main keeps only the March one, because both the annulment and the reprint address that row by
// id. The rows and the mark are stored before the form is built, and the report files and output
// folder are in place before anything prints. main returns 2 when a path is missing and 1 when
// either picture cannot be written.
qint64 guarda(const QString& periodo, const QString& cuota, const QString& total, const QString& numero,
              const QString& codigo, const QDate& vence)
{
    qv::Liquidacion l;
    l.Periodo = periodo;
    l.Cuota = cuota;
    l.Otros = QStringLiteral("0");
    l.Otros2 = QStringLiteral("0");
    l.totaltrabajado = QStringLiteral("160");
    l.totalempleados = QStringLiteral("2");
    l.lugar = QStringLiteral("CABA");
    l.fecha = QDateTime(vence, QTime(0, 0));
    l.efectivo = total;
    l.totales = total;
    l.barCode = codigo;
    l.numero = numero;
    l.numeropref = QStringLiteral("0001");
    l.masasalarial = QString::number(cuota.toDouble() * 100);
    return qv::db::insertaLiquidacion(l);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: capture_anular_y_varias <multiseleccion.png> <boleta-anulada.png>\n");
        return 2;
    }
    const QString multiseleccion = QString::fromLocal8Bit(argv[1]);
    const QString anulada = QString::fromLocal8Bit(argv[2]);
    qputenv("QUELVORA_TEST_ENGINE", "sqlite");
    // Declared before app, so it is destroyed after it and outlives the form.
    qvtest::IsolatedEnvironment environment;
    QApplication app(argc, argv);
    QFont font = QApplication::font(); // as the program sets it
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Sans Serif")});
    font.setPointSize(8);
    QApplication::setFont(font);
    qvtest::makeDataSource(qv::db::Engine::SQLite, QStringLiteral("3021"));
    {
        // Edits the row the table stands on after Open instead of appending one. ApplyUpdates
        // comes last so that it covers all five fields.
        qv::db::TableObject t(QStringLiteral("Empresa"));
        t.Open();
        t.Edit();
        t.FieldByName(QStringLiteral("RazonSocial")).setAsString(QStringLiteral("METALÚRGICA DEL SUR S.A."));
        t.FieldByName(QStringLiteral("Calle")).setAsString(QStringLiteral("SOBREMONTE"));
        t.FieldByName(QStringLiteral("Altura")).setAsString(QStringLiteral("1234"));
        t.FieldByName(QStringLiteral("Ciudad")).setAsString(QStringLiteral("RÍO CUARTO"));
        t.FieldByName(QStringLiteral("Provincia")).setAsString(QStringLiteral("CÓRDOBA"));
        t.ApplyUpdates();
    }
    guarda(QStringLiteral("2012-02"), QStringLiteral("8"), QStringLiteral("8"), QStringLiteral("00000001"),
           QStringLiteral("302120120200010000000100000000800201204105"), QDate(2012, 4, 10));
    const qint64 marzo =
        guarda(QStringLiteral("2012-03"), QStringLiteral("12,5"), QStringLiteral("12,81"), QStringLiteral("00000002"),
               QStringLiteral("302120120300010000000200000001281201205105"), QDate(2012, 5, 10));
    guarda(QStringLiteral("2012-04"), QStringLiteral("1234,5"), QStringLiteral("1242,5"), QStringLiteral("00000003"),
           QStringLiteral("302120120400010000000300000124250201206105"), QDate(2012, 6, 10));
    guarda(QStringLiteral("2012-05"), QStringLiteral("15"), QStringLiteral("15"), QStringLiteral("00000004"),
           QStringLiteral("302120120500010000000400000001500201207105"), QDate(2012, 7, 10));
    // A blank reason, or a settlement already annulled, is refused with qv::Refusal, so the text
    // is required and the call can succeed only once for this id.
    qv::db::anulaLiquidacion(marzo, QStringLiteral("Período liquidado dos veces"), QStringLiteral("administracion"));

    for (const char* name : {"boleta.rav", "Empleados.rav"}) {
        const QString n = QString::fromLatin1(name);
        // QFile::copy does not overwrite, so a report file left by an earlier run has to go first
        // or it would stay in use.
        QFile::remove(n);
        QFile::copy(qEnvironmentVariable("QUELVORA_SOURCE_DIR") + QStringLiteral("/reports/") + n, n);
    }
    const QString salida = QDir::current().filePath(QStringLiteral("salida"));
    qv::ReportEngine::setOutputFolder(salida);

    TLiquidacionesListadosForm form;
    form.resize(894, 399);
    form.show();
    QApplication::processEvents();
    // Select adds to the selection without clearing it, and Rows widens the column 0 index to the
    // whole row, so after fila 0, 1 and 2 all three rows are selected together.
    for (int fila = 0; fila < 3; ++fila)
        form.DBGrid1->selectionModel()->select(form.DataSource1->index(fila, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QApplication::processEvents();
    // The context menu as the right click on the selection opens it, drawn where it opens.
    const QPoint donde = form.DBGrid1->visualRect(form.DataSource1->index(2, 1)).center();
    // popup returns at once, where exec would block until the menu closed. It also emits
    // aboutToShow, when the entries are chosen by the number of selected rows, so the selection
    // must be complete by now.
    form.rvp->popup(form.DBGrid1->viewport()->mapToGlobal(donde));
    QApplication::processEvents();
    QImage imagen = form.grab().toImage();
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&imagen);
        // The menu is a window of its own, so form.grab() does not include it. Its position is in
        // screen coordinates: with the form's origin at (100, 50) and the menu at (340, 170), it
        // is drawn at (240, 120).
        p.drawPixmap(form.mapFromGlobal(form.rvp->pos()), form.rvp->grab());
    }
    form.rvp->hide();
    if (!imagen.save(multiseleccion))
        return 1;

    // The annulled slip, reprinted.
    form.Impresion().imprime(marzo);
    const QString pdf = QDir(salida).filePath(QStringLiteral("boleta.pdf"));
    const QString base = QDir::current().filePath(QStringLiteral("anulada"));
    // -f 1 and -l 1 limit the output to the first page, and -singlefile keeps a page number out of
    // the name, so the result is exactly base plus .png, the name copied below.
    qvtest::runTool(QStringLiteral("pdftoppm"),
                    {QStringLiteral("-r"), QStringLiteral("110"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                     QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), pdf, base});
    QFile::remove(anulada);
    return QFile::copy(base + QStringLiteral(".png"), anulada) ? 0 : 1;
}
