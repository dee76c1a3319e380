/*
 * Drives the settlement list window against a real test database and checks what its grids show,
 * what it writes back, what it copies to the entry window and what it prints. Free functions at
 * the top store settlements, employees and company data through table objects, and read the tables
 * back without going through the window. A fresh data source, output folder and copy of the report
 * templates are made before a test runs; the test then stores its rows, builds the window and acts
 * on it with keys, actions or direct calls. Rows are normally stored before the window is built,
 * since it opens its data early; tests that store later reopen or show the list again. Printed
 * results are checked by extracting text, page counts and barcodes from the PDF files.
 */
#include "database/QueryModel.h"
#include "database/QueryObject.h"
#include "database/Statements.h"
#include "database/TableObject.h"
#include "platform/CopiasPdf.h"
#include "platform/Errors.h"
#include "platform/Messages.h"
#include "platform/ReportEngine.h"
#include "settlements/ImpresionLiquidacion.h"
#include "settlements/QueryReportDataset.h"
#include "settlements/UnitCargarLiquidacion.h"
#include "settlements/UnitListarLiquidaciones.h"
#include "tests/support/Grilla.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/PdfTools.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestMain.h"
#include "tests/support/VistaPrevia.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

using qv::db::TableObject;

using namespace qvtest;

namespace {

// Default for stored settlements. The slip test sets a different code on the settlement it prints,
// so a barcode taken from another row would be noticed.
const QString kBarCode = QStringLiteral("302120120500010000000700000000907201206105");

// Tests fill this by position, as in {period, cuota, number}, so the order of the first three
// fields matters. Members left out keep the defaults, which the expected texts in the tests rely
// on.
struct Liquidacion
{
    QString periodo;
    // Amounts are texts with a decimal comma, as they are stored; the grid adds the thousands
    // point and the second decimal when it shows them.
    QString cuota = QStringLiteral("9,07");
    QString numero{}; // empty: numbered as the entry window would, the newest id + 1
    // At midnight the grid shows the date alone, 10/06/2012; with another time of day it shows the
    // time as well.
    QDateTime fecha{QDate(2012, 6, 10), QTime(0, 0)};
    QString barCode = kBarCode;
};

// The twenty values the entry window appends, in column order.
qint64 guardaLiquidacion(const Liquidacion& l)
{
    TableObject t(QStringLiteral("liquidaciones"));
    t.Open();
    t.Last();
    // The last row is taken as the newest. With id 5 there the number becomes 00000006, and in an
    // empty table, which has no current row, it is 00000001.
    const QString numero =
        !l.numero.isEmpty()
            ? l.numero
            : QStringLiteral("%1").arg(t.HasCurrentRow() ? t.FieldByName(QStringLiteral("id")).AsInteger() + 1 : 1, 8,
                                       10, QLatin1Char('0'));
    // Values go in by position, so one added or removed shifts those after it. The empty first
    // value leaves the id to be assigned. The other fixed values come back as expected texts in
    // the reuse tests, for example 8,1 for otros and 17,67 for Edit2.
    t.AppendRecord({QString(),
                    l.periodo,
                    l.cuota,
                    QStringLiteral("8,1"),
                    QStringLiteral("0,5"),
                    QStringLiteral("907"),
                    QStringLiteral("3"),
                    QStringLiteral("Río Cuarto"),
                    l.fecha,
                    QStringLiteral("1000"),
                    QStringLiteral("CC-778"),
                    QStringLiteral("17,67"),
                    QStringLiteral("OB-5521"),
                    QStringLiteral("Banco del Interior"),
                    QStringLiteral("0"),
                    QStringLiteral("1017,67"),
                    l.barCode,
                    numero,
                    QStringLiteral("0001"),
                    QStringLiteral("907")});
    t.ApplyUpdates();
    // Read after the updates are applied, while the table still stands on the new row; callers use
    // this id as the key for links and lookups.
    return t.FieldByName(QStringLiteral("id")).AsInteger();
}

// Adds employees and links each to the settlement.
void vincula(qint64 liquidacion, const QList<QPair<QString, QString>>& empleados)
{
    // Two tables are kept open together: the employee is written first because the link row needs
    // the id that employee received. An employee listed in two calls would be stored twice, as no
    // lookup is made.
    TableObject emp(QStringLiteral("Empleados"));
    TableObject links(QStringLiteral("liquidacionesEmp"));
    emp.Open();
    links.Open();
    for (const auto& [nombre, dni] : empleados) {
        emp.AppendRecord({QString(), nombre, dni});
        emp.ApplyUpdates();
        links.AppendRecord(
            {QString(), QString::number(liquidacion), emp.FieldByName(QStringLiteral("id")).AsInteger()});
        links.ApplyUpdates();
    }
}

// Edits the company row instead of appending one, so the data source must already hold it; init
// therefore calls this after creating the source. Most of these texts, accents included, are
// searched for in the printed slip.
void datosEmpresa()
{
    TableObject t(QStringLiteral("Empresa"));
    t.Open();
    t.Edit();
    t.FieldByName(QStringLiteral("RazonSocial")).setAsString(QStringLiteral("Metalúrgica Ñandú S.R.L."));
    t.FieldByName(QStringLiteral("Calle")).setAsString(QStringLiteral("Avenida Sabattini"));
    t.FieldByName(QStringLiteral("Altura")).setAsString(QStringLiteral("2450"));
    t.FieldByName(QStringLiteral("Telefono")).setAsString(QStringLiteral("0358-4630021"));
    t.FieldByName(QStringLiteral("Estabelcimiento")).setAsString(QStringLiteral("Planta Las Higueras"));
    t.ApplyUpdates();
}

// Opens a table object of its own, so the answer comes from what was written to the database and
// not from rows the window still holds. The text for a missing id can't be confused with an
// amount, which lets the delete test use it as proof that the row is gone.
QString cuotaGuardada(qint64 id)
{
    TableObject t(QStringLiteral("liquidaciones"));
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) {
        if (t.FieldByName(QStringLiteral("id")).AsInteger() == id)
            return t.FieldByName(QStringLiteral("Cuota")).AsString();
    }
    return QStringLiteral("<no existe>");
}

// Counts by walking a freshly opened table, so pending or filtered rows in the window don't
// influence the result.
int filas(const QString& tabla)
{
    TableObject t(tabla);
    t.Open();
    int n = 0;
    for (t.First(); !t.Eof(); t.Next())
        ++n;
    return n;
}

// Answers the next modal message box with the given button.
void answerNextBox(QMessageBox::StandardButton button)
{
    // Call this before the key that opens the box: that key press doesn't return until the box
    // closes, and the zero timer fires inside the box's own event loop. The button is captured by
    // value because this function has returned by then. If no message box is the active modal
    // widget, nothing is clicked.
    QTimer::singleShot(0, [button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box)
            box->button(button)->click();
    });
}

} // namespace

// The window pointer is empty until a test creates the window, so the helpers that read it must
// come after that. The helpers above the slots are ordinary methods, which Qt Test doesn't run as
// tests.
class TestListWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TLiquidacionesListadosForm> m_w;
    // Replaced in init for each test; destroying the old object removes its folder with the PDF
    // files in it.
    std::unique_ptr<QTemporaryDir> m_out;

    // Reads the display text of column 0 from the model behind the upper grid, so the result
    // reflects the filter in force and the order on screen.
    QStringList periodos() const
    {
        QStringList out;
        for (int r = 0; r < m_w->DataSource1->rowCount(); ++r)
            out << m_w->DataSource1->index(r, 0).data().toString();
        return out;
    }
    // Same reading for the lower grid, whose rows depend on the settlement current in the upper
    // one.
    QStringList empleados() const
    {
        QStringList out;
        for (int r = 0; r < m_w->DataSource2->rowCount(); ++r)
            out << m_w->DataSource2->index(r, 0).data().toString();
        return out;
    }
    // Asks the dataset for its current record rather than the grid for its selection, so comparing
    // it after a key press shows that the two moved together.
    qint64 idActual() const { return m_w->ADODataSet1->FieldByName(QStringLiteral("id")).AsInteger(); }

    // A failed check in here returns from this helper and not from the test that called it,
    // although the test is still marked as failed.
    void muestra()
    {
        m_w->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    }

    // Stored out of period order: the grid must list them as stored.
    QList<qint64> historia()
    {
        // Ids are returned in stored order, so ids[n] is row n of the unfiltered grid. The five
        // periods are picked to be told apart by filters: three contain 2012, three contain -05
        // and one contains 2011.
        QList<qint64> ids;
        for (const char* p : {"2012-05", "2011-05", "2012-11", "2013-05", "2012-01"})
            ids << guardaLiquidacion({QString::fromLatin1(p)});
        return ids;
    }

    // The templates are copied to the working directory, where the missing-file test removes them.
    // QFile::copy refuses to overwrite, hence the removal first; its result is ignored because the
    // file may not be there. QUELVORA_SOURCE_DIR must point to the source tree.
    void copiaReportes()
    {
        for (const char* name : {"boleta.rav", "Empleados.rav"}) {
            const QString n = QString::fromLatin1(name);
            QFile::remove(n);
            QVERIFY(QFile::copy(qEnvironmentVariable("QUELVORA_SOURCE_DIR") + QStringLiteral("/reports/") + n, n));
        }
    }
    // QDir::Name sorts with case, so capitals come first: Empleados.pdf stands before boleta.pdf.
    QStringList salidas() const
    {
        return QDir(m_out->path()).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    }

    // A settlement of 2012-06 covering 200 employees (a list of several pages), shown in a new list window.
    qint64 conDoscientos()
    {
        // Employee 7 becomes APELLIDO007, NOMBRE with number 20000007; the tests rebuild the same
        // names to look for them in the PDF. The links are stored before the window is built, so
        // it opens with them in place.
        const qint64 id = guardaLiquidacion({QStringLiteral("2012-06")});
        QList<QPair<QString, QString>> muchos;
        for (int i = 1; i <= 200; ++i)
            muchos.append(
                {QStringLiteral("APELLIDO%1, NOMBRE").arg(i, 3, 10, QLatin1Char('0')), QString::number(20000000 + i)});
        vincula(id, muchos);
        m_w = std::make_unique<TLiquidacionesListadosForm>();
        muestra();
        return id;
    }

private slots:
    // A skip raised in initTestCase passes over the whole class, so without the database engine no
    // test gets as far as init.
    void initTestCase() { QV_SKIP_UNLESS_ENGINE(qvtest::testEngine()); }

    // Runs before each test function and each data row. The data source comes first because the
    // company data is written into it, and the output folder must exist before the report engine
    // is pointed at it.
    void init()
    {
        qvtest::makeDataSource(qvtest::testEngine(), QStringLiteral("3021"));
        datosEmpresa();
        m_out = std::make_unique<QTemporaryDir>();
        QVERIFY(m_out->isValid());
        // With an output folder set, reports go straight to PDF files that salidas can list; the
        // preview test clears this setting to take the other path.
        qv::ReportEngine::setOutputFolder(m_out->path());
        copiaReportes();
    }

    void cleanup()
    {
        // The window goes first because its datasets are open on the data source closed next. This
        // also runs after a failed test, so the following one starts without a window.
        m_w.reset();
        qv::db::closeDataSource();
    }

    void gridShowsSettlementsInStoredOrderWithListFormats()
    {
        historia();
        // The number is given explicitly so that the slip number shown in the grid is known
        // beforehand.
        Liquidacion conHora{QStringLiteral("2014-02"), QStringLiteral("1234,5"), QStringLiteral("00000007")};
        conHora.fecha = QDateTime(QDate(2014, 3, 10), QTime(14, 30));
        guardaLiquidacion(conHora);
        m_w = std::make_unique<TLiquidacionesListadosForm>();
        QVERIFY(m_w->ADODataSet3->Active()); // the employer record opens with the window
        muestra();

        QCOMPARE(m_w->windowTitle(), QStringLiteral("Listado de Liquidaciones."));
        qvtest::verificaCabecera(m_w->DBGrid1);
        qvtest::verificaCabecera(m_w->DBGrid2);
        // A failed check inside the header helper only leaves that helper, so the test has to stop
        // itself here.
        if (QTest::currentTestFailed())
            return;
        QStringList titulos;
        for (int c = 0; c < m_w->DataSource1->columnCount(); ++c)
            titulos << m_w->DataSource1->headerData(c, Qt::Horizontal).toString();
        // Titles in column order; the cell checks below use the same positions, for example 5 for
        // the Cuota column and 15 for the date.
        QCOMPARE(titulos, (QStringList{"Periodo", "Nº Boleta.", "Monto Total.", "Empleados.", "Total.Trabajado.",
                                       "Cuota.", "Otros.", "Otros2", "Cheque.Giro.Nº", "Cheque.Giro.Monto",
                                       "Cheque.Giro.Nº", "Cheque.Giro.Banco", "Cheque.Giro.Monto", "Efectivo.",
                                       "Lugar.", "Fecha.", "Masa Salarial."}));
        // 80 pixels in the design font; at least that, and wide enough for the 12 digits in the font used here.
        QVERIFY(m_w->DBGrid1->columnWidth(1) >= 80);
        QVERIFY(m_w->DBGrid1->columnWidth(1) >
                m_w->DBGrid1->fontMetrics().horizontalAdvance(QStringLiteral("000100000007")) + 4);
        QCOMPARE(m_w->DataSource2->headerData(1, Qt::Horizontal).toString(), QStringLiteral("D.N.I."));

        QCOMPARE(periodos(), (QStringList{"2012-05", "2011-05", "2012-11", "2013-05", "2012-01", "2014-02"}));
        QCOMPARE(m_w->ADODataSet1->currentRow(), 0); // the oldest
        auto cell = [&](int row, int col) { return m_w->DataSource1->index(row, col).data().toString(); };
        // The slip number joins two stored columns, 0001 and 00000007.
        QCOMPARE(cell(5, 1), QStringLiteral("000100000007"));
        // Stored as 1234,5: the grid adds the thousands point and fills up to two decimals.
        QCOMPARE(cell(5, 5), QStringLiteral("1.234,50"));
        // Stored as 0,5: this format drops the zero before the comma.
        QCOMPARE(cell(5, 7), QStringLiteral(",50"));
        QCOMPARE(cell(5, 4), QStringLiteral("907"));
        QCOMPARE(cell(5, 15), QStringLiteral("10/03/2014 14:30:00"));
        QCOMPARE(cell(0, 15), QStringLiteral("10/06/2012"));
    }

    // Expected periods are in stored order, as filtering must not sort them.
    void filterKeepsPeriodsContainingTypedText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("year") << "2012" << QStringList{"2012-05", "2012-11", "2012-01"};
        QTest::newRow("month") << "-05" << QStringList{"2012-05", "2011-05", "2013-05"};
        QTest::newRow("no match") << "2099" << QStringList{};
        // A quote is an ordinary character to the filter: it matches no period and must not cause
        // an error message.
        QTest::newRow("quote") << "2012'" << QStringList{};
        // Taken literally too; as a pattern it would have matched all five periods.
        QTest::newRow("like wildcard") << "%" << QStringList{};
    }

    void filterKeepsPeriodsContainingTypedText()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        historia();
        m_w = std::make_unique<TLiquidacionesListadosForm>();
        muestra();
        // Collects messages shown from here on; the last check requires that filtering and erasing
        // raised none.
        qvtest::MessageRecorder messages;

        QTest::keyClicks(m_w->Edit1, typed);
        QCOMPARE(periodos(), expected);
        // After filtering, the first remaining row becomes current; with nothing left the grid has
        // no current index, which reads as row -1.
        QCOMPARE(m_w->DBGrid1->currentIndex().row(), expected.isEmpty() ? -1 : 0);

        // Erasing: the filter stays until the release of the key that empties the field.
        for (int i = 0; i < typed.size() - 1; ++i)
            QTest::keyClick(m_w->Edit1, Qt::Key_Backspace);
        // For 2012 three Backspaces leave the text 2, still filtering. For the one-character case
        // the loop doesn't run and the typed filter is simply still there.
        QVERIFY(m_w->ADODataSet1->Filtered());
        QTest::keyPress(m_w->Edit1, Qt::Key_Backspace);
        QVERIFY(m_w->Edit1->text().isEmpty());
        QVERIFY(m_w->ADODataSet1->Filtered()); // pressed, not yet released
        QTest::keyRelease(m_w->Edit1, Qt::Key_Backspace);
        QCOMPARE(periodos().size(), 5);
        QVERIFY(messages.records.isEmpty());
    }

    // Key releases in the field trigger the filter, but cursor and modifier keys leave the text as
    // it was. Filtering again for them would send the list back to row 0, losing the row the user
    // had chosen.
    void keyThatKeepsTheTextKeepsTheRow()
    {
        historia();
        m_w = std::make_unique<TLiquidacionesListadosForm>();
        muestra();
        QTest::keyClicks(m_w->Edit1, QStringLiteral("2012"));
        // Row 2 is the last of the three periods containing 2012, well away from the row 0 that a
        // new filter would select.
        m_w->ADODataSet1->setCurrentRow(2);
        QTest::keyClick(m_w->Edit1, Qt::Key_Left);
        QTest::keyClick(m_w->Edit1, Qt::Key_Shift);
        QCOMPARE(m_w->ADODataSet1->currentRow(), 2);
        QCOMPARE(periodos().size(), 3);
    }

    // The settlements at rows 0 and 2 have employees and the one at row 1 has none, so moving down
    // and up passes through filled, empty and filled lower grids.
    void lowerGridFollowsTheSelectedSettlement()
    {
        const QList<qint64> ids = historia();
        vincula(ids[0], {{"GÓMEZ, ANA MARÍA", "20111222"}, {"PÉREZ, JUAN", "30444555"}});
        vincula(ids[2], {{"ÑÁÑEZ, LUCÍA", "F1234567"}});
        m_w = std::make_unique<TLiquidacionesListadosForm>();
        muestra();

        QCOMPARE(empleados(), (QStringList{"GÓMEZ, ANA MARÍA", "PÉREZ, JUAN"}));
        QCOMPARE(m_w->DataSource2->index(1, 1).data().toString(), QStringLiteral("30444555"));
        m_w->DBGrid1->setFocus();
        QTest::keyClick(m_w->DBGrid1, Qt::Key_Down);
        QCOMPARE(idActual(), ids[1]);
        QCOMPARE(empleados(), QStringList{}); // no links: empty lower grid
        QTest::keyClick(m_w->DBGrid1, Qt::Key_Down);
        QCOMPARE(empleados(), QStringList{"ÑÁÑEZ, LUCÍA"});
        // Two steps up, from row 2 past the empty row 1 to row 0, whose two employees must be
        // back.
        QTest::keyClick(m_w->DBGrid1, Qt::Key_Up);
        QTest::keyClick(m_w->DBGrid1, Qt::Key_Up);
        QCOMPARE(empleados().size(), 2);
    }

    // The window object survives close, so its filter does too; it is the next show that clears
    // the field and the filter. The settlement stored in between has period 2014-01, which doesn't
    // contain -05, so the filtered count stays at 3 after reopening.
    void showingAgainLiftsTheFilter()
    {
        historia();
        m_w = std::make_unique<TLiquidacionesListadosForm>();
        muestra();
        QTest::keyClicks(m_w->Edit1, QStringLiteral("-05"));
        m_w->close();
        QVERIFY(m_w->ADODataSet1->Filtered()); // closing keeps it, for the save that reopens the list
        QCOMPARE(m_w->ADODataSet1->RecordCount(), 3);
        const qint64 nueva = guardaLiquidacion({QStringLiteral("2014-01")});
        m_w->ADODataSet1->Close();
        m_w->ADODataSet1->Open();
        QCOMPARE(m_w->ADODataSet1->RecordCount(), 3); // still filtered after reopening

        muestra();
        QVERIFY(m_w->Edit1->text().isEmpty());
        QVERIFY(!m_w->ADODataSet1->Filtered());
        QCOMPARE(periodos().size(), 6); // the settlement stored meanwhile included
        QCOMPARE(m_w->ADODataSet1->currentRow(), 0);
        QVERIFY(m_w->PosicionaEnLiquidacion(nueva));
        // The new settlement was stored last, after five others, so it stands on row 5.
        QCOMPARE(m_w->ADODataSet1->currentRow(), 5);
    }

    void positionOnSettlementLiftsAHidingFilter()
    {
        const QList<qint64> ids = historia();
        vincula(ids[2], {{"ÑÁÑEZ, LUCÍA", "F1234567"}});
        m_w = std::make_unique<TLiquidacionesListadosForm>();
        muestra();
        QTest::keyClicks(m_w->Edit1, QStringLiteral("2012"));

        // ids[2] is 2012-11, which contains the typed 2012, so positioning can leave the filter
        // alone.
        QVERIFY(m_w->PosicionaEnLiquidacion(ids[2])); // visible under the filter: the filter stays
        QVERIFY(m_w->ADODataSet1->Filtered());
        QCOMPARE(idActual(), ids[2]);
        QCOMPARE(empleados(), QStringList{"ÑÁÑEZ, LUCÍA"});

        QVERIFY(m_w->PosicionaEnLiquidacion(ids[3])); // 2013-05: hidden, so the filter goes
        QVERIFY(!m_w->ADODataSet1->Filtered());
        QVERIFY(m_w->Edit1->text().isEmpty());
        QCOMPARE(idActual(), ids[3]);
        // With the filter gone, the grid row equals the position in ids again.
        QCOMPARE(m_w->DBGrid1->currentIndex().row(), 3);

        // An unknown key reports false and must leave the current settlement where it was.
        QVERIFY(!m_w->PosicionaEnLiquidacion(999999));
        QCOMPARE(idActual(), ids[3]);
    }

    void gridEditsAreWrittenAtOnceAndBadValuesRefused()
    {
        const QList<qint64> ids = historia();
        m_w = std::make_unique<TLiquidacionesListadosForm>();
        muestra();
        qvtest::MessageRecorder messages;
        // Types into a cell as a user would: make it current, open its editor, replace the text,
        // press Return. The editor must open with the unformatted text, which is compared with the
        // model's edit role. Checks that fail in here return from the lambda alone.
        auto escribe = [&](int row, int col, const QString& text) {
            const QModelIndex idx = m_w->DataSource1->index(row, col);
            m_w->DBGrid1->setCurrentIndex(idx);
            m_w->DBGrid1->edit(idx);
            // The view creates its editor as a child of the viewport, so it is found there by
            // type.
            auto* editor = m_w->DBGrid1->viewport()->findChild<QLineEdit*>();
            QVERIFY(editor);
            QCOMPARE(editor->text(), m_w->DataSource1->index(row, col).data(Qt::EditRole).toString());
            editor->selectAll();
            QTest::keyClicks(editor, text);
            QTest::keyClick(editor, Qt::Key_Return);
            QCoreApplication::processEvents(); // the delegate commits on a queued call
            // Closed editors are deleted later through a posted event. Delivering it now makes
            // sure that the next call's search finds its own editor and not the old one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };

        // The typed text is stored as 99,5 while the grid shows 99,50, so table and display are
        // checked separately.
        escribe(1, 5, QStringLiteral("99,5"));
        QVERIFY(messages.records.isEmpty());
        QCOMPARE(cuotaGuardada(ids[1]), QStringLiteral("99,5"));
        QCOMPARE(m_w->DataSource1->index(1, 5).data().toString(), QStringLiteral("99,50"));

        escribe(1, 5, QStringLiteral("1.234,5")); // a thousands point is not an amount the column takes
        // One error is reported, and both the table and the grid keep the earlier amount. The row
        // count at the end shows that the refused edit left no extra row.
        QCOMPARE(messages.records.size(), 1);
        QCOMPARE(messages.records[0].kind, qv::MessageKind::ErrorReport);
        QCOMPARE(cuotaGuardada(ids[1]), QStringLiteral("99,5"));
        QCOMPARE(m_w->DataSource1->index(1, 5).data().toString(), QStringLiteral("99,50"));
        QCOMPARE(m_w->ADODataSet1->RecordCount(), 5);
    }

    void gridDeletesAfterConfirmationAndAppends()
    {
        const QList<qint64> ids = historia();
        m_w = std::make_unique<TLiquidacionesListadosForm>();
        muestra();
        m_w->DBGrid1->setCurrentIndex(m_w->DataSource1->index(1, 0));

        // The answer is queued before the key press, which blocks while the confirmation is open.
        // Cancel must leave the five rows in place; Ok then removes the row of 2011-05.
        answerNextBox(QMessageBox::Cancel);
        QTest::keyClick(m_w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(filas(QStringLiteral("liquidaciones")), 5);

        answerNextBox(QMessageBox::Ok);
        QTest::keyClick(m_w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(filas(QStringLiteral("liquidaciones")), 4);
        QCOMPARE(cuotaGuardada(ids[1]), QStringLiteral("<no existe>"));
        QCOMPARE(periodos(), (QStringList{"2012-05", "2012-11", "2013-05", "2012-01"}));

        // Insert appends an empty row at the end and stores it at once: the table goes from four
        // rows to five and the new one is current at row 4.
        QTest::keyClick(m_w->DBGrid1, Qt::Key_Insert);
        QCOMPARE(filas(QStringLiteral("liquidaciones")), 5);
        QCOMPARE(m_w->DBGrid1->currentIndex().row(), 4);

        // The lower grid joins two tables: it has no row of its own to write, so nothing happens there.
        vincula(ids[0], {{"PÉREZ, JUAN", "30444555"}});
        // The window is already visible, so its show handler is called directly to reload the data
        // with the link just stored. That puts the list on row 0, which is ids[0].
        m_w->FormShow();
        m_w->DBGrid2->setCurrentIndex(m_w->DataSource2->index(0, 0));
        // No answer is queued, since no confirmation is expected here.
        QTest::keyClick(m_w->DBGrid2, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(filas(QStringLiteral("liquidacionesEmp")), 1);
    }

    // The list runs modally through exec, so the steps are put in a zero timer that fires inside
    // its event loop.
    void reuseCopiesPlainTextsBesideTheModalList()
    {
        // Stored first so that the settlement to be reused is on row 1, and copying the default
        // row would give wrong texts.
        guardaLiquidacion({QStringLiteral("2011-01")});
        Liquidacion l{QStringLiteral("2012-06"), QStringLiteral("1234,5")};
        l.fecha = QDateTime(QDate(2012, 7, 9), QTime(0, 0));
        guardaLiquidacion(l);
        TLiquidacionCargarForm carga;
        m_w = std::make_unique<TLiquidacionesListadosForm>();
        m_w->setVentanaDeCarga(&carga);
        qvtest::MessageRecorder messages;

        bool ran = false;
        QTimer::singleShot(0, [&] {
            m_w->DBGrid1->setCurrentIndex(m_w->DataSource1->index(1, 0));
            m_w->Reutilizar1->trigger();
            // Proves that the steps ran inside exec; without it, a list that closed by itself at
            // once would skip them unnoticed.
            ran = true;
            QVERIFY(carga.isVisible());
            QVERIFY(!carga.isModal());
            QVERIFY(m_w->isVisible());
            // A key typed into the entry window reaches it although the list is modal.
            carga.lugar->setFocus();
            // Sent to the window handle and not to the field: on that route Qt drops keys meant
            // for a window blocked by a modal one, whereas a key sent directly to the widget would
            // arrive regardless. End moves the cursor so that the x is appended, giving Río
            // Cuartox below.
            QTest::keyClick(carga.windowHandle(), Qt::Key_End);
            QTest::keyClick(carga.windowHandle(), Qt::Key_X);
            m_w->reject();
        });
        m_w->exec();
        QVERIFY(ran);
        QVERIFY2(messages.records.isEmpty(), qPrintable(messages.texts().join(u'|')));
        QVERIFY(carga.isVisible()); // stays open after the list closes

        // Copied fields hold the stored texts, 1234,5 and not the grid's 1.234,50. The last three
        // aren't taken from the settlement: their 0 comes from the entry window being shown, as
        // the next test confirms by having it open beforehand.
        const QList<QPair<QLineEdit*, QString>> esperados = {{carga.periodo, "2012-06"},
                                                             {carga.cuota, "1234,5"},
                                                             {carga.otros, "8,1"},
                                                             {carga.otros2, "0,5"},
                                                             {carga.totaltrabajado, "907"},
                                                             {carga.totalempleados, "3"},
                                                             {carga.efectivo, "1000"},
                                                             {carga.Edit1, "CC-778"},
                                                             {carga.Edit2, "17,67"},
                                                             {carga.Edit4, "OB-5521"},
                                                             {carga.Edit3, "Banco del Interior"},
                                                             {carga.Edit5, "0"},
                                                             {carga.lugar, "Río Cuartox"},
                                                             {carga.masasalarial, "0"},
                                                             {carga.totales, "0"},
                                                             {carga.Edit7, "0"}};
        for (const auto& [campo, texto] : esperados)
            QVERIFY2(campo->text() == texto, qPrintable(campo->objectName() + u'=' + campo->text()));
        QCOMPARE(carga.fecha->date(), QDate(2012, 7, 9));
        carga.hide();
    }

    // The entry window is visible before the reuse, so showing it again has no effect and the
    // three fields filled by hand must survive, while the copied ones are replaced.
    void reuseOverAnOpenEntryWindowKeepsItsOtherFields()
    {
        guardaLiquidacion({QStringLiteral("2012-06"), QStringLiteral("1234,5")});
        TLiquidacionCargarForm carga;
        carga.show();
        carga.masasalarial->setText(QStringLiteral("777"));
        carga.totales->setText(QStringLiteral("55"));
        carga.Edit7->setText(QStringLiteral("56"));
        m_w = std::make_unique<TLiquidacionesListadosForm>();
        m_w->setVentanaDeCarga(&carga);
        muestra();

        m_w->Reutilizar1->trigger();
        QCOMPARE(carga.cuota->text(), QStringLiteral("1234,5"));
        QCOMPARE(carga.periodo->text(), QStringLiteral("2012-06"));
        QCOMPARE(carga.masasalarial->text(), QStringLiteral("777")); // no show handler ran
        QCOMPARE(carga.totales->text(), QStringLiteral("55"));
        QCOMPARE(carga.Edit7->text(), QStringLiteral("56"));
        carga.hide();
    }

    // With an empty table there is no current settlement to read; the reuse must still go through
    // without a message and blank the copied fields.
    void reuseWithoutSettlementsGivesEmptyTextsAndTheZeroDate()
    {
        TLiquidacionCargarForm carga;
        m_w = std::make_unique<TLiquidacionesListadosForm>();
        m_w->setVentanaDeCarga(&carga);
        muestra();
        qvtest::MessageRecorder messages;

        m_w->Reutilizar1->trigger();
        QVERIFY(messages.records.isEmpty());
        for (QLineEdit* campo :
             {carga.periodo, carga.cuota, carga.otros, carga.otros2, carga.totaltrabajado, carga.totalempleados,
              carga.efectivo, carga.Edit1, carga.Edit2, carga.Edit4, carga.Edit3, carga.Edit5, carga.lugar})
            QVERIFY2(campo->text().isEmpty(), qPrintable(campo->objectName()));
        // An absent date reads as day zero of the date count, 30 December 1899.
        QCOMPARE(carga.fecha->date(), QDate(1899, 12, 30));
        // Not blank like the copied fields: the entry window was hidden, so showing it set this
        // one to 0.
        QCOMPARE(carga.masasalarial->text(), QStringLiteral("0"));
        carga.hide();
    }

    void printsSlipAndEmployeeListOfTheSelectedSettlement()
    {
        const QList<qint64> ids = historia();
        // Number and barcode are both specific to this settlement, so finding them in the PDF
        // shows that the right row was printed.
        Liquidacion elegida{QStringLiteral("2012-06"), QStringLiteral("1234,5"), QStringLiteral("00000042")};
        elegida.barCode = QStringLiteral("302120120600010000004200000000907201206105");
        const qint64 id = guardaLiquidacion(elegida);
        vincula(id, {{"GÓMEZ, ANA MARÍA", "20111222"}, {"PÉREZ, JUAN", "30444555"}, {"ÑÁÑEZ, LUCÍA", "F1234567"}});
        // An employee of another settlement, who must not turn up in the printed list.
        vincula(ids[0], {{"OTRO, EMPLEADO", "11111111"}});
        m_w = std::make_unique<TLiquidacionesListadosForm>();
        muestra();
        // The chosen settlement was stored last, so the list has to leave its starting row 0 to
        // reach it.
        QVERIFY(m_w->PosicionaEnLiquidacion(id));
        qvtest::MessageRecorder messages;

        m_w->ImprimirBoleta1->trigger();
        QVERIFY2(messages.records.isEmpty(), qPrintable(messages.texts().join(u'|')));
        QCOMPARE(salidas(), (QStringList{"Empleados.pdf", "boleta.pdf"}));
        QCOMPARE(idActual(), id); // the list stays where its user left it

        const QString boleta = m_out->filePath(QStringLiteral("boleta.pdf"));
        // The three copies of the slip share this one page; their barcodes are read from its image
        // further down.
        QCOMPARE(pdfPages(boleta), 1);
        const QString texto = pdfText(boleta);
        for (const QString& esperado :
             {QStringLiteral("Metalúrgica Ñandú S.R.L."), QStringLiteral("Avenida Sabattini"),
              QStringLiteral("Planta Las Higueras"), QStringLiteral("0358-4630021"), QStringLiteral("000100000042"),
              QStringLiteral("2012-06"), QStringLiteral("1.234,50"), QStringLiteral("Banco del Interior"),
              QStringLiteral("10/06/2012"), QStringLiteral("Río Cuarto"), elegida.barCode})
            QVERIFY2(texto.contains(esperado), qPrintable(esperado));
        // The slip must not carry another settlement's number: ids[0] was stored first as 00000001
        // and would be printed as 000100000001.
        TableObject otra(QStringLiteral("liquidaciones"));
        otra.Open();
        QVERIFY(otra.LocateKey(ids[0]));
        QVERIFY(!texto.contains(QStringLiteral("0001") + otra.FieldByName(QStringLiteral("numero")).AsString()));

        // Every copy's barcode, as a bank's scanner reads the printed page.
        QCOMPARE(barcodesPerCopy(renderFirstPage(boleta)), QStringList(3, elegida.barCode));

        const QString lista = pdfText(m_out->filePath(QStringLiteral("Empleados.pdf")));
        for (const char* esperado :
             {"GÓMEZ, ANA MARÍA", "20111222", "PÉREZ, JUAN", "30444555", "ÑÁÑEZ, LUCÍA", "F1234567", "000100000042"})
            QVERIFY2(lista.contains(QString::fromUtf8(esperado)), esperado);
        QVERIFY(!lista.contains(QStringLiteral("OTRO, EMPLEADO")));
    }

    void longEmployeeListRunsOverNumberedPages()
    {
        conDoscientos();
        m_w->ImprimirBoleta1Click();

        const QString pdf = m_out->filePath(QStringLiteral("Empleados.pdf"));
        // The total is taken from the PDF itself and then expected in the text of the pages, so a
        // wrong page count in the footer fails the loop below.
        const int pages = pdfPages(pdf);
        QVERIFY(pages > 1);
        const QString texto = pdfText(pdf);
        // Looking up each name also shows that no row is lost where one page ends and the next
        // begins.
        for (int i = 1; i <= 200; ++i)
            QVERIFY(texto.contains(QStringLiteral("APELLIDO%1, NOMBRE").arg(i, 3, 10, QLatin1Char('0'))));
        for (int p = 1; p <= pages; ++p)
            QVERIFY(texto.contains(QStringLiteral("Página %1 de %2").arg(p).arg(pages)));
    }

    // Through the preview, as a clerk prints: each archive copy is painted on its own thread while the preview
    // shows its pages, and the print ends with both copies whole on disk.
    void printThroughThePreviewKeepsBothCopies()
    {
        const qint64 id = conDoscientos();
        QVERIFY(m_w->PosicionaEnLiquidacion(id));
        // Both the engine's folder and the environment variable have to be out of the way for the
        // print to go through the preview instead of straight to a file.
        qv::ReportEngine::setOutputFolder(QString());
        const QByteArray testDir = qgetenv("QUELVORA_TEST_REPORT_DIR");
        qunsetenv("QUELVORA_TEST_REPORT_DIR");
        // Runs on leaving the test by whatever path, including a failed check, so later tests
        // print to the folder again. A variable that was unset or empty is left unset.
        const auto restaura = qScopeGuard([&] {
            qv::ReportEngine::setOutputFolder(m_out->path());
            if (!testDir.isEmpty())
                qputenv("QUELVORA_TEST_REPORT_DIR", testDir);
        });
        QStringList previews;
        QTimer poll;
        // Previews are modal, so a timer has to deal with them while the print call is blocked;
        // the callback notes how many pages the preview shows. The timer is stopped once the print
        // returns.
        qvtest::cierraVistasPrevias(poll, [&](QPrintPreviewDialog&, QPrintPreviewWidget& widget) {
            previews << QString::number(widget.pageCount());
            return true;
        });
        qvtest::MessageRecorder messages;

        m_w->ImprimirBoleta1Click();
        poll.stop();
        QVERIFY2(messages.records.isEmpty(), qPrintable(messages.texts().join(u'|')));
        // One preview for the slip, of a single page, followed by one for the employee list.
        QCOMPARE(previews.size(), 2);
        QCOMPARE(previews[0], QStringLiteral("1"));
        const int pages = previews[1].toInt();
        QVERIFY(pages > 1);
        QVERIFY(salidas().isEmpty()); // nothing went to the test folder

        const QString carpeta =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Quelvora/2012-06/");
        const QString boleta = m_w->pdfBoletaImpresa();
        // The path is known before the file is complete, so the PDF files may be read only after
        // this wait.
        qv::esperaCopiasPdf(); // written in the background
        QVERIFY2(boleta.startsWith(carpeta + QStringLiteral("boleta-")), qPrintable(boleta));
        QVERIFY(pdfText(boleta).contains(QStringLiteral("2012-06")));
        // The settlement id ends the file name and the part before it varies, hence the wildcard:
        // id 7 would match empleados-*-7.pdf.
        const QStringList listas = QDir(carpeta).entryList({QStringLiteral("empleados-*-%1.pdf").arg(id)}, QDir::Files);
        QCOMPARE(listas.size(), 1);
        // The archive copy must have as many pages as the preview showed, and the last employee's
        // name shows that it was written through to the end.
        QCOMPARE(pdfPages(carpeta + listas[0]), pages);
        QVERIFY(pdfText(carpeta + listas[0]).contains(QStringLiteral("APELLIDO200, NOMBRE")));
    }

    // The print reads the settlement by key instead of standing the list on it: the reports must still see what a
    // query object over the list's statement shows, field by field, row by row, with and without a period filter.
    void printedSettlementIsSeenAsTheListShowsIt_data()
    {
        QTest::addColumn<QString>("filtro");
        QTest::addColumn<int>("elegida");
        // The number is an index into the stored periods: 2 is 2012-11, 3 is 2013-05 and 0 is
        // 2012-05. A filter of 2011 therefore hides row 3 and has to be lifted, while 2012 keeps
        // row 2 in view.
        QTest::newRow("no filter") << QString() << 2;
        QTest::newRow("filter showing it") << QStringLiteral("2012") << 2;
        QTest::newRow("filter hiding it") << QStringLiteral("2011") << 3;
        QTest::newRow("the oldest") << QString() << 0;
    }
    // Builds two datasets for the same settlement, one over a query object filtered and positioned
    // like the list, the other from a single read by key, and compares them. Field definitions
    // come first, then the current row, then the remaining rows.
    void printedSettlementIsSeenAsTheListShowsIt()
    {
        QFETCH(QString, filtro);
        QFETCH(int, elegida);
        QList<qint64> ids = historia();
        Liquidacion conHora{QStringLiteral("2014-02"), QStringLiteral("1234,5"), QStringLiteral("00000007")};
        // A time of day and a null barcode put the less common display cases among the rows
        // compared.
        conHora.fecha = QDateTime(QDate(2014, 3, 10), QTime(14, 30));
        conHora.barCode.clear(); // a null text
        ids << guardaLiquidacion(conHora);
        const qint64 id = ids[elegida];
        const QHash<QString, QString> titulos{{QStringLiteral("totales"), QStringLiteral("Monto Total.")},
                                              {QStringLiteral("Expr1017"), QStringLiteral("Nº Boleta.")}};

        qv::db::QueryObject lista(qv::db::statements::settlements(), QStringLiteral("id"));
        if (!filtro.isEmpty())
            lista.setFilter(QStringLiteral("Periodo"), filtro);
        lista.Open();
        // A negative row means the filter hides the key. Once the filter is cleared the row is
        // looked up again, because positions change with the filter.
        if (lista.rowOfKey(id) < 0)
            lista.clearFilter(); // as the list window lifts a filter that hides it
        lista.setCurrentRow(lista.rowOfKey(id));
        const qv::QueryReportDataset esperado(&lista, titulos, QStringLiteral("liquidaciones"));

        qv::db::LiquidacionListada leida;
        QVERIFY(qv::db::leeLiquidacionListada(id, &leida));
        QCOMPARE(leida.registro.id, id);
        qv::LiquidacionesDelListado impreso(titulos, qv::db::kDataSourceName);
        impreso.situa(leida, filtro);

        const QList<qv::ReportField> campos = esperado.fields();
        // Checked before the loop, which indexes both lists with the same counter.
        QCOMPARE(impreso.fields().size(), campos.size());
        for (int f = 0; f < campos.size(); ++f) {
            QCOMPARE(impreso.fields()[f].name, campos[f].name);
            QCOMPARE(impreso.fields()[f].type, campos[f].type);
            QCOMPARE(impreso.fields()[f].displayLabel, campos[f].displayLabel);
        }
        QCOMPARE(impreso.currentRow(), esperado.currentRow());
        const int actual = esperado.currentRow();
        // The current row is compared by display text and by typed value; the later loop over the
        // rows compares texts alone.
        for (int f = 0; f < campos.size(); ++f) {
            QCOMPARE(impreso.displayText(actual, f), esperado.displayText(actual, f));
            QCOMPARE(impreso.value(actual, f), esperado.value(actual, f));
        }
        QCOMPARE(impreso.rowCount(), esperado.rowCount());
        for (int r = 0; r < esperado.rowCount(); ++r)
            for (int f = 0; f < campos.size(); ++f)
                QCOMPARE(impreso.displayText(r, f), esperado.displayText(r, f));

        // The last settlement stored has the newest id, so the next number belongs to no row and
        // the read must return false.
        QVERIFY(!qv::db::leeLiquidacionListada(ids.last() + 1, &leida));
    }

    // The slip is printed before the employee list. Without the slip template nothing is produced,
    // while without the list template the finished boleta.pdf remains.
    void missingReportFile_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QStringList>("produced");
        QTest::newRow("slip") << "boleta.rav" << QStringList{};
        QTest::newRow("employee list") << "Empleados.rav" << QStringList{"boleta.pdf"};
    }

    void missingReportFile()
    {
        QFETCH(QString, missing);
        QFETCH(QStringList, produced);
        guardaLiquidacion({QStringLiteral("2012-06")});
        // Removed from the working directory, where init placed it; the next init copies it again.
        QVERIFY(QFile::remove(missing));
        m_w = std::make_unique<TLiquidacionesListadosForm>();
        muestra();
        qvtest::MessageRecorder messages;

        // Started from the action, the error ends as one message naming the full path of the
        // missing template.
        m_w->ImprimirBoleta1->trigger();
        QCOMPARE(messages.records.size(), 1);
        QCOMPARE(messages.records[0].kind, qv::MessageKind::ErrorReport);
        QVERIFY2(messages.records[0].text.contains(QDir::current().absoluteFilePath(missing)),
                 qPrintable(messages.records[0].text));
        QCOMPARE(salidas(), produced);

        // Called directly, as the save does, the error reaches the caller.
        QVERIFY_THROWS_EXCEPTION(qv::ReportError, m_w->ImprimirBoleta1Click());
    }
};

// The include that follows brings in the meta-object code, needed here because a Q_OBJECT class is
// declared in a source file and not in a header.
QV_TEST_MAIN(TestListWindow)
#include "test_list_window.moc"
