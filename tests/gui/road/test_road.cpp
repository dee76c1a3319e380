// From "Guardar." in the entry window to its reset: links, list window, slip and employee-list PDFs, the summary
// mail at a real SMTP server on loopback, all through the windows created as at start-up.

#include "app/Instances.h"
#include "app/Startup.h"
#include "app/UnitPrincipal.h"
#include "database/Liquidaciones.h"
#include "database/QueryModel.h"
#include "database/QueryObject.h"
#include "database/TableObject.h"
#include "mail/UnitEmailForm.h"
#include "people/UnitVinculaEmpleados.h"
#include "platform/CopiasPdf.h"
#include "platform/ReportEngine.h"
#include "settlements/Cifras.h"
#include "settlements/UnitCargarLiquidacion.h"
#include "settlements/UnitListarLiquidaciones.h"
#include "tests/mail/ServidorSmtp.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/PdfTools.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestMain.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>

using qvtest::barcodesPerCopy;
using qvtest::MessageRecorder;
using qvtest::pdfText;
using qvtest::renderFirstPage;
using qvtest::ServidorSmtp;

namespace {

// Runs in parallel with kDnis: index i is the same person in both lists. initTestCase stores the
// three in this order, and the tests compare links, mail lines and the printed list against it, so
// a change here needs the matching change in kDnis.
const QStringList kEmpleados{QStringLiteral("GOMEZ, ANA"), QStringLiteral("PEREZ, JUAN"),
                             QStringLiteral("NúñEZ, LUCíA")};
const QStringList kDnis{QStringLiteral("20111222"), QStringLiteral("20333444"), QStringLiteral("27555666")};
const QString kMismos = QStringLiteral("*los mismos*"); // an answer that presses "Vincular los mismos..."

// Puts text into a field through key events, so the window's own handlers run as they do for a
// clerk. Events are processed after the focus change to let the field that loses the focus finish
// its work. Selecting the old text then makes the first key replace it; otherwise "3" typed into a
// default "0" would be added to it.
void type(QLineEdit* field, const QString& text)
{
    field->setFocus();
    QApplication::processEvents();
    field->selectAll();
    QTest::keyClicks(field, text);
}

// A copy of the stored columns the tests compare with PDFs and mails, still valid after the table
// it came from is gone. An id of 0 means that no row was found.
struct Settlement
{
    qint64 id = 0;
    QString periodo, totales, barCode, slip, totalempleados;
};

// Reads the last row of the table through a dataset of its own, so it shows what was really stored
// and not what a window holds. It is meant to be called straight after a save, before another
// settlement is added. An empty table gives a Settlement with id 0 and empty strings.
Settlement lastSettlement()
{
    qv::db::TableObject t(QStringLiteral("liquidaciones"));
    t.Open();
    t.Last();
    Settlement s;
    if (!t.HasCurrentRow())
        return s;
    s.id = t.FieldByName(QStringLiteral("id")).AsInteger();
    s.periodo = t.FieldByName(QStringLiteral("Periodo")).AsString();
    s.totales = t.FieldByName(QStringLiteral("totales")).AsString();
    s.barCode = t.FieldByName(QStringLiteral("barCode")).AsString();
    // The slip number is two columns joined: the prefix first, then the number.
    // reuseRoadMovesTheListGrid relies on this when it takes the first four characters as the
    // prefix.
    s.slip =
        t.FieldByName(QStringLiteral("numeropref")).AsString() + t.FieldByName(QStringLiteral("numero")).AsString();
    s.totalempleados = t.FieldByName(QStringLiteral("totalempleados")).AsString();
    return s;
}

// Employee names linked to a settlement, in the order the links were written.
QStringList linksOf(qint64 liquidacion)
{
    // Goes through the links once and searches the employees from the start for each matching
    // link. The result therefore follows the link rows, not the employee table, and a link whose
    // employee does not exist adds no name, which shortens the list and fails the comparison.
    qv::db::TableObject links(QStringLiteral("liquidacionesEmp"));
    qv::db::TableObject empleados(QStringLiteral("Empleados"));
    links.Open();
    empleados.Open();
    QStringList names;
    for (links.First(); !links.Eof(); links.Next()) {
        if (links.FieldByName(QStringLiteral("liquidacion")).AsInteger() != liquidacion)
            continue;
        const int empleado = links.FieldByName(QStringLiteral("empleado")).AsInteger();
        for (empleados.First(); !empleados.Eof(); empleados.Next()) {
            if (empleados.FieldByName(QStringLiteral("id")).AsInteger() == empleado)
                names << empleados.FieldByName(QStringLiteral("Nombre")).AsString();
        }
    }
    return names;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and they share one database, one
// set of windows and one archive. Later tests build on earlier ones: the first puts boleta.rav in
// place, the settlements of 2012-04 to 2012-06 are used again by the list tests, and
// listSendsSeveralSummaries expects the April slip to be gone because listSendsTheSummaryAgain
// deleted it. A test moved or run alone can fail for that reason.
class TestRoad : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServidorSmtp> smtp;
    // Records the messages the program would show and answers its questions, so no message box has
    // to be closed by hand. The tests read both the texts and their order from it.
    std::unique_ptr<MessageRecorder> rec;
    // Where the report engine writes what it prints. It is emptied before each test and is
    // separate from the archive under the documents folder, which keeps its files from test to
    // test.
    QString pdfFolder;
    // Works the linking window from a timer. The click on "Guardar." does not return until the
    // linking is over, so the test's own code cannot reach that window while it is open.
    QTimer answerer;
    QStringList answers; // per pass of the linking window: a name to link, kMismos, or "" to close it without a link
    QStringList progressSeen; // Label2 of each pass

    // Lists printed reports by the start of their file name; an empty prefix gives every PDF in
    // the folder. Callers use value(0) for the latest one, which is an empty string when nothing
    // was printed.
    QStringList pdfs(const QString& prefix) const
    {
        QStringList out;
        for (const QString& f : QDir(pdfFolder).entryList({prefix + QStringLiteral("*.pdf")}, QDir::Files, QDir::Time))
            out << QDir(pdfFolder).filePath(f);
        return out; // newest first
    }
    // Empties the output folder so that a test counts its own prints and not those of the test
    // before. The archive is left alone, since later tests read slips stored by earlier ones.
    void clearPdfs() const
    {
        for (const QString& f : QDir(pdfFolder).entryList({QStringLiteral("*")}, QDir::Files))
            QFile::remove(QDir(pdfFolder).filePath(f));
    }
    // Places a report definition in the working directory, where the program looks for it. The old
    // file has to go first because QFile::copy does not overwrite. A failed QVERIFY here leaves
    // this helper and marks the test as failed, but the caller goes on.
    void copyReport(const QString& name) const
    {
        QFile::remove(name);
        QVERIFY(QFile::copy(qEnvironmentVariable("QUELVORA_SOURCE_DIR") + QStringLiteral("/reports/") + name, name));
    }

    // Types one settlement into the open entry window as a clerk would and presses "Guardar.".
    void enterAndSave(const QString& periodo, const QString& empleados)
    {
        // The date and the payroll are fixed, so the total depends on the period alone: 2012-03
        // gives 9,87 and 2012-04 gives 9,07. Other dates or amounts would change the figures that
        // the tests expect in the window, the bar code and the mail.
        TLiquidacionCargarForm* f = LiquidacionCargarForm;
        f->fecha->setDate(QDate(2012, 6, 10));
        type(f->periodo, periodo);
        type(f->masasalarial, QStringLiteral("800"));
        type(f->totalempleados, empleados);
        // The total is read before this field takes the focus, so it must already be up to date
        // once the fields above have been typed.
        type(f->efectivo, f->totales->text()); // the clerk pays the figures total in cash
        f->Edit3->setFocus();                  // leaving efectivo computes the payment total
        QApplication::processEvents();
        // Checks that both totals agree before saving. If they differ, the helper returns without
        // pressing the button, and what the test reads afterwards is an older settlement.
        QCOMPARE(f->Edit7->text(), f->totales->text());
        // The whole road runs inside this click: storing, linking windows, printing and mailing.
        // That is why the tests can check the results on the next line without waiting; just the
        // archive copies may still be in the writing.
        QTest::mouseClick(f->guardar, Qt::LeftButton);
    }

    // The state of the entry window after a road that reached its end. A road that stops halfway
    // keeps the saved settlement in the window instead, as withoutSlipReportNothingIsMailed
    // checks.
    void expectDefaults()
    {
        TLiquidacionCargarForm* f = LiquidacionCargarForm;
        QCOMPARE(f->periodo->text(), PeriodoPorDefecto(QDate::currentDate()));
        QCOMPARE(f->masasalarial->text(), QStringLiteral("0"));
        QCOMPARE(f->efectivo->text(), QStringLiteral("0"));
        QCOMPARE(f->totalempleados->text(), QStringLiteral("0"));
        QCOMPARE(f->fecha->date(), QDate::currentDate());
    }

    // The archive has one folder per period, for example Quelvora/2012-04 under the documents
    // folder. Several settlements of a period share it, which is why the file names carry both the
    // slip number and the id.
    static QString archiveFolder(const QString& periodo)
    {
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Quelvora/") +
               periodo;
    }

    // The mailed slip as a bank clerk would open it: poppler's text and zbar's reading of each copy.
    void expectSlipAttachment(const QJsonObject& msg, const Settlement& s)
    {
        const QJsonArray parts = msg[QStringLiteral("attachments")].toArray();
        QCOMPARE(parts.size(), 1);
        const QJsonObject part = parts[0].toObject();
        QCOMPARE(part[QStringLiteral("content_type")].toString(), QStringLiteral("application/pdf"));
        const QString name = QStringLiteral("boleta-%1-%2.pdf").arg(s.slip).arg(s.id);
        QCOMPARE(part[QStringLiteral("filename")].toString(), name);
        // The received copy goes under a name that does not start with "boleta", so pdfs("boleta")
        // does not count it as a print. The next init() removes it with the rest of the folder.
        const QString received = QDir(pdfFolder).filePath(QStringLiteral("recibida.pdf"));
        QFile f(received);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromBase64(part[QStringLiteral("base64")].toString().toLatin1()));
        // Closing writes out what is still buffered; the PDF tools open the file by its name and
        // would otherwise find it incomplete.
        f.close();
        QVERIFY(pdfText(received).contains(s.slip));
        // The list holds the same code three times, one entry for each copy on the page, so a copy
        // that cannot be read or that differs fails the comparison.
        QCOMPARE(barcodesPerCopy(renderFirstPage(received)), QStringList(3, s.barCode));
        // The same file as the archive keeps.
        QFile archived(archiveFolder(s.periodo) + u'/' + name);
        // The archive file must be complete at this point. A test that has just saved a settlement
        // therefore calls qv::esperaCopiasPdf() before it comes here.
        QVERIFY(archived.open(QIODevice::ReadOnly));
        QCOMPARE(archived.readAll(), QByteArray::fromBase64(part[QStringLiteral("base64")].toString().toLatin1()));
    }

    // Splitting at line ends leaves one empty element after the last of them, and exactly that one
    // is dropped. A body that itself ends in an empty line keeps it: "a", an empty line and the
    // final line end give two lines, which roadWithoutEmployees depends on.
    QStringList mailBody(const QJsonObject& msg) const
    {
        QStringList lines = msg[QStringLiteral("body")].toString().split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast(); // the final line end
        return lines;
    }

private slots:
    // Builds the world the tests share, and the order matters. Company and employees are stored
    // before the windows are created, because the list window reads the company at its creation.
    // The output folder, the mail settings and the recorder are also in place before a window
    // could need them. Without the database engine the whole run is skipped.
    void initTestCase()
    {
        const qv::db::Engine engine = qvtest::testEngine();
        QV_SKIP_UNLESS_ENGINE(engine);
        qvtest::makeDataSource(engine, QStringLiteral("3021"));
        {
            // The inner block ends the life of both datasets before the windows open their own.
            // Edit() changes the row the table stands on after Open(), so the data source must
            // already come with a company row.
            qv::db::TableObject empresa(QStringLiteral("Empresa"));
            empresa.Open();
            empresa.Edit();
            empresa.FieldByName(QStringLiteral("RazonSocial")).setAsString(QStringLiteral("METALÚRGICA DEL SUR S.A."));
            empresa.FieldByName(QStringLiteral("Provincia")).setAsString(QStringLiteral("CÓRDOBA"));
            empresa.FieldByName(QStringLiteral("Ciudad")).setAsString(QStringLiteral("RÍO CUARTO"));
            empresa.FieldByName(QStringLiteral("Calle")).setAsString(QStringLiteral("SOBREMONTE"));
            empresa.FieldByName(QStringLiteral("Altura")).setAsString(QStringLiteral("1234"));
            empresa.FieldByName(QStringLiteral("Telefono")).setAsString(QStringLiteral("0358-462-0000"));
            empresa.FieldByName(QStringLiteral("Estabelcimiento")).setAsString(QStringLiteral("PLANTA 2"));
            empresa.ApplyUpdates();
            qv::db::TableObject empleados(QStringLiteral("Empleados"));
            empleados.Open();
            for (int i = 0; i < kEmpleados.size(); ++i)
                empleados.AppendRecord({QString(), kEmpleados[i], kDnis[i]});
            empleados.ApplyUpdates();
        }

        copyReport(QStringLiteral("Empleados.rav")); // boleta.rav comes in after the first test
        pdfFolder = QDir::current().filePath(QStringLiteral("pdf"));
        QDir().mkpath(pdfFolder);
        qv::ReportEngine::setOutputFolder(pdfFolder);

        smtp = std::make_unique<ServidorSmtp>(ServidorSmtp::Modo::Plano);
        QVERIFY2(smtp->listo(), qPrintable(smtp->error()));
        // The settings name the port the loopback server really got and a single recipient. They
        // are read again for each send, which lets listSendsSeveralSummaries change them in the
        // middle of a batch.
        qvtest::escribeSender(qvtest::lineasSender(smtp->port(), {QStringLiteral("aportes@quelvora.test")}));

        rec = std::make_unique<MessageRecorder>();
        // Several tests store a second settlement of a period on purpose.
        rec->answerQuestions([](const QString&) { return true; });
        qv::app::createWindows();

        // Answers the linking window whenever it is the modal window on screen.
        answerer.setInterval(20);
        // Each tick answers at most one pass of the linking window. The timer keeps firing while
        // that window is modal, because the window runs an event loop of its own inside the click
        // that opened it.
        connect(&answerer, &QTimer::timeout, this, [this] {
            TvinculaEmpleadosForm* v = vinculaEmpleadosForm;
            // Does nothing unless the linking window itself is the active modal one, so an answer
            // is never used up while another window, or none, is in front.
            if (QApplication::activeModalWidget() != v || !v->isVisible())
                return;
            // Noted before the answer is given, so that a pass closed without a link is recorded
            // too.
            progressSeen << v->Label2->text();
            // When the answers run out the window is closed without a link. A road that opens more
            // windows than expected then ends and fails on progressSeen, instead of waiting
            // forever.
            const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
            if (answer.isEmpty()) {
                v->reject();
                return;
            }
            if (answer == kMismos) {
                v->mismos->click();
                return;
            }
            v->empleado->setEditText(answer);
            v->Vincular->click();
        });
        answerer.start();

        LiquidacionCargarForm->show();
        // The window has to be active, not just visible: setFocus() takes effect in an active
        // window, and the fields compute their figures on focus changes.
        QVERIFY(QTest::qWaitForWindowActive(LiquidacionCargarForm));
    }

    // Runs before each test and clears what a single road leaves behind: messages, mails, prints,
    // passes and answers. The database, the archive and the contents of the windows stay, as later
    // tests build on them.
    void init()
    {
        rec->clear();
        smtp->clear();
        clearPdfs();
        progressSeen.clear();
        answers.clear();
    }

    void cleanupTestCase()
    {
        // The timer goes first because its handler uses the linking window, which is destroyed
        // next.
        answerer.stop();
        // This slot also runs when initTestCase was skipped or failed early, and then there are no
        // windows to destroy.
        if (PrincipalForm)
            qv::app::destroyWindows();
        rec.reset();
        qv::ReportEngine::setOutputFolder(QString());
    }

    // Runs first: the slip's report file has never been found, so nothing of it is kept yet.
    void withoutSlipReportNothingIsMailed()
    {
        // Both conditions hold in the first test alone: the report file is copied in at the end of
        // this test, and later tests show the list window.
        QVERIFY(!QFile::exists(QStringLiteral("boleta.rav")));
        QVERIFY(!LiquidacionesListadosForm->isVisible()); // the list window was never opened
        enterAndSave(QStringLiteral("2012-03"), QStringLiteral("0"));

        const Settlement s = lastSettlement();
        QCOMPARE(s.periodo, QStringLiteral("2012-03")); // what was stored stays stored
        // The confirmation comes first and the error second: the settlement is stored before
        // printing is tried, and the failed print does not undo it.
        QCOMPARE(rec->records.size(), 2);
        QCOMPARE(rec->records[0].text, QStringLiteral("LIQUIDACIÓN REGISTRADA CORRECTAMENTE"));
        QCOMPARE(rec->records[1].kind, qv::MessageKind::ErrorReport);
        QVERIFY2(rec->records[1].text.contains(QDir::current().filePath(QStringLiteral("boleta.rav"))),
                 qPrintable(rec->records[1].text));
        QVERIFY(smtp->mensajes().isEmpty());
        QVERIFY(pdfs(QString()).isEmpty()); // not even the employee list
        // The entry window keeps the saved settlement; the list's datasets were opened for it.
        QCOMPARE(LiquidacionCargarForm->periodo->text(), QStringLiteral("2012-03"));
        // From 1 April to 10 June 2012 there are 29 + 31 + 10 = 70 days. The same payroll one
        // period later gives 9,07, so this value also shows that the period typed was the one
        // used.
        QCOMPARE(LiquidacionCargarForm->efectivo->text(), QStringLiteral("9,87")); // 70 days of interest
        QVERIFY(LiquidacionesListadosForm->ADODataSet1->Active());
        // The cast gives both sides the same type, which QCOMPARE requires.
        QCOMPARE(LiquidacionesListadosForm->ADODataSet1->FieldByName(QStringLiteral("id")).AsInteger(), int(s.id));

        // Leaves things ready for the tests that follow: the report is now in place, and
        // FormShow() puts the entry window back to its defaults, which the interrupted road did
        // not do.
        copyReport(QStringLiteral("boleta.rav"));
        LiquidacionCargarForm->FormShow();
    }

    void roadWithThreeEmployees()
    {
        // One name for each pass, in list order, so the links must come out in that order as well.
        answers = kEmpleados;
        enterAndSave(QStringLiteral("2012-04"), QStringLiteral("3"));

        QCOMPARE(progressSeen, (QStringList{"1 de 3", "2 de 3", "3 de 3"}));
        const Settlement s = lastSettlement();
        QCOMPARE(s.periodo, QStringLiteral("2012-04"));
        QCOMPARE(s.totales, QStringLiteral("9,07"));
        QCOMPARE(s.totalempleados, QStringLiteral("3"));
        QCOMPARE(s.barCode.size(), 42);
        // The code opens with the company's 3021, the period as 201204 and then the slip number.
        // From offset 22 come eleven digits of amount, 00000000907 for 9,07, and the payment date
        // as 20120610. That makes 41 of the 42 digits.
        QVERIFY2(s.barCode.startsWith(QStringLiteral("3021201204") + s.slip), qPrintable(s.barCode));
        QVERIFY2(s.barCode.mid(22).startsWith(QStringLiteral("0000000090720120610")), qPrintable(s.barCode));
        QCOMPARE(linksOf(s.id), kEmpleados);

        const QStringList slips = pdfs(QStringLiteral("boleta"));
        const QStringList lists = pdfs(QStringLiteral("Empleados"));
        QCOMPARE(slips.size(), 1);
        QCOMPARE(lists.size(), 1);
        // Every copy of the slip (bank, organisation, employer) reads as the stored 42 digits.
        QCOMPARE(barcodesPerCopy(renderFirstPage(slips[0])), QStringList(3, s.barCode));
        const QString list = pdfText(lists[0]);
        for (int i = 0; i < kEmpleados.size(); ++i) {
            QVERIFY2(list.contains(kEmpleados[i]), qPrintable(list));
            QVERIFY2(list.contains(kDnis[i]), qPrintable(list));
        }

        const auto msgs = smtp->mensajes();
        QCOMPARE(msgs.size(), 1);
        QCOMPARE(msgs[0][QStringLiteral("subject")].toString(),
                 QStringLiteral("METALÚRGICA DEL SUR S.A. Periodo: 2012-04"));
        const QStringList body = mailBody(msgs[0]);
        // A complete mail has 28 fixed lines and one more for each linked employee: 28 + 3 = 31.
        // The other tests count the same way, with 28 for no employees and 30 for two.
        QCOMPARE(body.size(), 31);
        QCOMPARE(body[0], QStringLiteral("          EMPLEADOR: METALÚRGICA DEL SUR S.A."));
        QCOMPARE(body[6], QStringLiteral("          BOLETA NÚMERO: ") + s.slip);
        QCOMPARE(body[15], QStringLiteral("          TOTALES: 9,07"));
        QCOMPARE(body[20], QStringLiteral("          EFECTIVO: 9,07"));
        // The employees start at index 28, right after the fixed lines, in the order of their
        // links.
        for (int i = 0; i < kEmpleados.size(); ++i)
            QCOMPARE(body[28 + i],
                     QStringLiteral("          ") + kEmpleados[i] + QStringLiteral(" D.N.I: ") + kDnis[i]);

        // The order of the messages is the order of the road: stored, linked three times, mailed.
        // An extra message, such as a failed archive copy, would show up here.
        QCOMPARE(rec->texts(), (QStringList{"LIQUIDACIÓN REGISTRADA CORRECTAMENTE", "EMPLEADO VINCULADO CORRECTAMENTE",
                                            "EMPLEADO VINCULADO CORRECTAMENTE", "EMPLEADO VINCULADO CORRECTAMENTE",
                                            "Informacion enviada correctamente"}));
        expectDefaults();
        QCOMPARE(LiquidacionCargarForm->Label16->text(), s.slip);

        // The road kept both reports in the archive and mailed the slip with the summary.
        qv::esperaCopiasPdf(); // written in the background
        // Sorted by name, so the slip comes before the employee list. The names carry slip number
        // and id, which ties each file to one settlement.
        QCOMPARE(QDir(archiveFolder(s.periodo)).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("boleta-%1-%2.pdf").arg(s.slip).arg(s.id),
                              QStringLiteral("empleados-%1-%2.pdf").arg(s.slip).arg(s.id)}));
        expectSlipAttachment(msgs[0], s);
    }

    // "Imprimir Boleta." on a stored settlement writes its archive files again, in place.
    void reprintRewritesTheArchive()
    {
        const Settlement s = lastSettlement();
        const QString slip = archiveFolder(s.periodo) + QStringLiteral("/boleta-%1-%2.pdf").arg(s.slip).arg(s.id);
        // The archived slip is deleted first; finding it again below proves that the reprint wrote
        // it.
        QVERIFY(QFile::remove(slip));
        // The menu action works on the settlement the list stands on, so the list has to be moved
        // there before it is triggered.
        QVERIFY(LiquidacionesListadosForm->PosicionaEnLiquidacion(s.id));
        LiquidacionesListadosForm->ImprimirBoleta1->trigger();
        QVERIFY(rec->records.isEmpty());
        QCOMPARE(LiquidacionesListadosForm->pdfBoletaImpresa(), slip);
        qv::esperaCopiasPdf(); // written in the background
        QCOMPARE(barcodesPerCopy(renderFirstPage(pdfs(QStringLiteral("boleta")).value(0))), QStringList(3, s.barCode));
        QVERIFY(pdfText(slip).contains(s.slip));
        // Still two files: the reprint builds the same names from slip and id, so it replaces the
        // old copies and adds none.
        QCOMPARE(QDir(archiveFolder(s.periodo)).entryList(QDir::Files).size(), 2);
        QVERIFY(smtp->mensajes().isEmpty()); // a reprint mails nothing
    }

    // Without a writable documents folder the slip still prints and the mail goes, saying it carries no PDF.
    void unwritableArchiveMailsWithoutThePdf()
    {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString blocked = documents + QStringLiteral("/Quelvora/2012-07");
        QDir().mkpath(QFileInfo(blocked).path());
        {
            // A plain file with the folder's name keeps that folder from being created. The inner
            // block closes the file before the road runs.
            QFile file(blocked); // a file where the period's folder should be
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        enterAndSave(QStringLiteral("2012-07"), QStringLiteral("0"));
        // Removed before the first check, because a failed check leaves the test at once and the
        // file would stay. listFilterHidingTheNewSettlement saves another settlement of 2012-07
        // and needs that folder.
        QFile::remove(blocked);

        QCOMPARE(pdfs(QStringLiteral("boleta")).size(), 1);
        const QStringList texts = rec->texts();
        // Stored, copy failed, mail sent: the failed copy is reported but does not stop the road.
        QCOMPARE(texts.size(), 3);
        QVERIFY2(texts[1].startsWith(QStringLiteral("NO SE PUDO GUARDAR LA COPIA EN PDF DE LA BOLETA ")),
                 qPrintable(texts[1]));
        QCOMPARE(texts[2], QStringLiteral("Informacion enviada correctamente"));
        const auto msgs = smtp->mensajes();
        QCOMPARE(msgs.size(), 1);
        QVERIFY(msgs[0][QStringLiteral("attachments")].toArray().isEmpty());
        const QStringList body = mailBody(msgs[0]);
        // The 28 fixed lines and the note that the PDF is not attached, which stands last.
        QCOMPARE(body.size(), 29);
        QCOMPARE(body.last(),
                 QStringLiteral("          LA BOLETA EN PDF NO SE PUDO GENERAR: ESTE CORREO VA SIN ELLA."));
    }

    void roadWithoutEmployees()
    {
        enterAndSave(QStringLiteral("2012-05"), QStringLiteral("0"));
        // With a total of 0 employees there is nothing to link, so the road goes from the
        // confirmation straight to printing and mailing. The employee list is still printed,
        // without names.
        QVERIFY(progressSeen.isEmpty()); // no linking window
        const Settlement s = lastSettlement();
        QVERIFY(linksOf(s.id).isEmpty());
        const QString list = pdfText(pdfs(QStringLiteral("Empleados")).value(0));
        for (const QString& name : kEmpleados)
            QVERIFY(!list.contains(name));
        const auto msgs = smtp->mensajes();
        QCOMPARE(msgs.size(), 1);
        const QStringList body = mailBody(msgs[0]);
        // Just the fixed part is left. Its last line is empty, the separator before the employees,
        // and mailBody() keeps it.
        QCOMPARE(body.size(), 28);
        QCOMPARE(body.last(), QString());
        expectDefaults();
    }

    void linkingWindowClosedWithoutLinking()
    {
        // The empty second answer closes that window without a link. Closing gives up one pass and
        // not the rest: the third window still opens, and the settlement ends with two links out
        // of three. listMarksAndFinishesAShortSettlement needs it left like this.
        answers = QStringList{kEmpleados[1], QString(), kEmpleados[0]};
        enterAndSave(QStringLiteral("2012-06"), QStringLiteral("3"));
        QCOMPARE(progressSeen, (QStringList{"1 de 3", "2 de 3", "3 de 3"}));
        const Settlement s = lastSettlement();
        QCOMPARE(linksOf(s.id), (QStringList{kEmpleados[1], kEmpleados[0]}));
        QCOMPARE(pdfs(QStringLiteral("boleta")).size(), 1);
        const auto msgs = smtp->mensajes();
        QCOMPARE(msgs.size(), 1);
        QCOMPARE(mailBody(msgs[0]).size(), 30);
        expectDefaults();
    }

    // A period filter left in the list window must not make the road print and mail another settlement.
    void listFilterHidingTheNewSettlement()
    {
        TLiquidacionesListadosForm* lista = LiquidacionesListadosForm;
        lista->show();
        QVERIFY(QTest::qWaitForWindowExposed(lista));
        // Typing a period narrows the list to it. One settlement of 2012-04 exists, so one row
        // remains, and a new one of 2012-07 would not be among the rows shown.
        QTest::keyClicks(lista->Edit1, QStringLiteral("2012-04"));
        QCOMPARE(lista->ADODataSet1->RecordCount(), 1);
        lista->hide();
        // The list window had taken the activation; without giving it back, the focus changes in
        // enterAndSave() would have no effect.
        LiquidacionCargarForm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(LiquidacionCargarForm));

        enterAndSave(QStringLiteral("2012-07"), QStringLiteral("0"));
        const Settlement s = lastSettlement();
        QCOMPARE(s.periodo, QStringLiteral("2012-07"));
        // The road clears the filter so that the list can stand on the new row; slip and mail are
        // then made from that row. The bar code and the mail lines below check that they belong to
        // the new settlement.
        QCOMPARE(lista->Edit1->text(), QString());
        QVERIFY(!lista->ADODataSet1->Filtered());
        QCOMPARE(lista->ADODataSet1->FieldByName(QStringLiteral("id")).AsInteger(), int(s.id));
        QCOMPARE(barcodesPerCopy(renderFirstPage(pdfs(QStringLiteral("boleta")).value(0))), QStringList(3, s.barCode));
        const auto msgs = smtp->mensajes();
        QCOMPARE(msgs.size(), 1);
        QCOMPARE(mailBody(msgs[0])[5], QStringLiteral("          PERIODO ABONADO: 2012-07"));
        QCOMPARE(mailBody(msgs[0])[6], QStringLiteral("          BOLETA NÚMERO: ") + s.slip);
    }

    // "Reutilizar." shows the entry window beside the list; saving the copy moves the list's grid onto it.
    void reuseRoadMovesTheListGrid()
    {
        TLiquidacionesListadosForm* lista = LiquidacionesListadosForm;
        // Hidden first, so that its being visible further down can be the work of "Reutilizar."
        // alone.
        LiquidacionCargarForm->hide();
        lista->show();
        lista->FormShow();
        QVERIFY(QTest::qWaitForWindowExposed(lista));
        lista->ADODataSet1->First(); // the oldest settlement
        const QString copied = lista->ADODataSet1->FieldByName(QStringLiteral("Periodo")).AsString();
        lista->Reutilizar1Click();
        QVERIFY(LiquidacionCargarForm->isVisible());
        QVERIFY(!LiquidacionCargarForm->isModal());
        QCOMPARE(LiquidacionCargarForm->periodo->text(), copied);

        // The copied figures keep the defaults "0" in both totals, so they agree and the copy saves as it is.
        QTest::mouseClick(LiquidacionCargarForm->guardar, Qt::LeftButton);
        const Settlement s = lastSettlement();
        QCOMPARE(s.periodo, copied);
        // The prefix counts the settlements of a period: 2012-03 was stored by the first test, so
        // the copy gets 0002.
        QCOMPARE(s.slip.left(4), QStringLiteral("0002")); // a second settlement of that period
        QCOMPARE(lista->ADODataSet1->FieldByName(QStringLiteral("id")).AsInteger(), int(s.id));
        const QModelIndex current = lista->DBGrid1->currentIndex();
        QVERIFY(current.isValid());
        // The grid's current row and the dataset's must be the same, or the clerk would see one
        // settlement marked while the actions work on another.
        QCOMPARE(current.row(), lista->ADODataSet1->currentRow());
        QCOMPARE(smtp->mensajes().size(), 1);
        expectDefaults();
    }

    // Company data changed after every window was created (another clerk, or the company window): the slip of the
    // next save shows the employer as stored at that moment, not as the list window read it at its creation.
    void slipShowsTheEmployerAsStoredNow()
    {
        // Writes through a dataset of its own, as another clerk's program would, so the open
        // windows are not told about the change.
        const auto empleador = [](const QString& nombre, const QString& planta) {
            qv::db::TableObject empresa(QStringLiteral("Empresa"));
            empresa.Open();
            empresa.Edit();
            empresa.FieldByName(QStringLiteral("RazonSocial")).setAsString(nombre);
            empresa.FieldByName(QStringLiteral("Estabelcimiento")).setAsString(planta);
            empresa.ApplyUpdates();
        };
        empleador(QStringLiteral("FUNDICIÓN DEL NORTE S.R.L."), QStringLiteral("PLANTA 9"));
        enterAndSave(QStringLiteral("2012-09"), QStringLiteral("0"));
        const QString slip = pdfText(pdfs(QStringLiteral("boleta")).value(0));
        // The slip's text is taken and the company restored before the first check. A failed check
        // leaves the test at once, and the later tests expect the old name in their mail subjects.
        empleador(QStringLiteral("METALÚRGICA DEL SUR S.A."), QStringLiteral("PLANTA 2"));
        QVERIFY2(slip.contains(QStringLiteral("FUNDICIÓN DEL NORTE S.R.L.")), qPrintable(slip));
        QVERIFY2(slip.contains(QStringLiteral("PLANTA 9")), qPrintable(slip));
        QVERIFY(!slip.contains(QStringLiteral("METALÚRGICA DEL SUR")));
    }

    // "Vincular los mismos..." links several employees from one window: the count goes on from the links there are,
    // and only the windows for the employees still missing follow.
    void mismosMovesTheCounterOn()
    {
        {
            qv::db::TableObject empleados(QStringLiteral("Empleados"));
            empleados.Open();
            empleados.AppendRecord({QString(), QStringLiteral("ROJAS, EVA"), QStringLiteral("30111222")});
            empleados.ApplyUpdates();
        }
        // This first settlement supplies the three employees that "los mismos" takes over in the
        // second.
        answers = kEmpleados;
        enterAndSave(QStringLiteral("2013-01"), QStringLiteral("3"));
        QCOMPARE(linksOf(lastSettlement().id), kEmpleados);
        // Drops the passes of the first save so that the comparison below sees those of the second
        // alone.
        progressSeen.clear();

        answers = QStringList{kMismos, QStringLiteral("ROJAS, EVA")};
        enterAndSave(QStringLiteral("2013-02"), QStringLiteral("4"));
        // The first window links three employees at once, so the counter goes from 1 to 4 and the
        // passes 2 and 3 never appear. The remaining window links the fourth employee.
        QCOMPARE(progressSeen, (QStringList{"1 de 4", "4 de 4"}));
        QCOMPARE(linksOf(lastSettlement().id), kEmpleados + QStringList{QStringLiteral("ROJAS, EVA")});
    }

    // A settlement left short of links is marked in the list; "Vincular Empleados." opens the windows for the
    // missing ones, counted on from the links it has, and the mark goes.
    void listMarksAndFinishesAShortSettlement()
    {
        TLiquidacionesListadosForm* lista = LiquidacionesListadosForm;
        lista->show();
        lista->FormShow();
        QVERIFY(QTest::qWaitForWindowExposed(lista));
        // Gives the id of the first settlement stored for a period, or 0 when there is none.
        const auto idDe = [&](const QString& periodo) {
            qv::db::TableObject t(QStringLiteral("liquidaciones"));
            t.Open();
            for (t.First(); !t.Eof(); t.Next())
                if (t.FieldByName(QStringLiteral("Periodo")).AsString() == periodo)
                    return qint64(t.FieldByName(QStringLiteral("id")).AsInteger());
            return qint64(0);
        };
        // Asks the list's model for a cell as the grid does. The row is looked up by id on each
        // call, so the helper still finds the settlement after the list has been read again.
        const auto marca = [&](qint64 id, int role) {
            const int fila = lista->ADODataSet1->rowOfKey(id);
            return lista->DataSource1->data(lista->DataSource1->index(fila, 3), role);
        };
        const qint64 corta = idDe(QStringLiteral("2012-06")); // 2 of 3 linked by linkingWindowClosedWithoutLinking
        QCOMPARE(marca(corta, Qt::BackgroundRole), QVariant(TLiquidacionesListadosForm::colorIncompleta()));
        QCOMPARE(marca(corta, Qt::ToolTipRole), QVariant(QStringLiteral("2 DE 3 EMPLEADOS VINCULADOS")));
        // Two ways of being complete: three links for three employees, and none for none. Neither
        // may be marked.
        for (const QString& completa : {QStringLiteral("2012-04"), QStringLiteral("2012-05")}) {
            QCOMPARE(marca(idDe(completa), Qt::BackgroundRole), QVariant());
            QCOMPARE(marca(idDe(completa), Qt::ToolTipRole), QVariant());
        }

        QVERIFY(lista->PosicionaEnLiquidacion(corta));
        answers = QStringList{kEmpleados[2]};
        lista->VincularEmpleados1->trigger();
        // Two links exist, so the counting starts at the third and a single window opens.
        QCOMPARE(progressSeen, QStringList{"3 de 3"});
        // The new link is written after the two old ones, so it stands last although the employee
        // was the one skipped earlier.
        QCOMPARE(linksOf(corta), (QStringList{kEmpleados[1], kEmpleados[0], kEmpleados[2]}));
        QCOMPARE(rec->texts(), QStringList{"EMPLEADO VINCULADO CORRECTAMENTE"});
        QCOMPARE(marca(corta, Qt::BackgroundRole), QVariant());
        QCOMPARE(lista->ADODataSet2->RecordCount(), 3); // the employee grid shows the new link

        // Complete now: no window.
        progressSeen.clear();
        lista->VincularEmpleados1->trigger();
        QVERIFY(progressSeen.isEmpty());
    }

    // "Enviar resumen." mails the summary of the settlement the list stands on again, with its archived slip.
    void listSendsTheSummaryAgain()
    {
        TLiquidacionesListadosForm* lista = LiquidacionesListadosForm;
        lista->show();
        lista->FormShow();
        lista->ADODataSet1->First();
        while (lista->ADODataSet1->FieldByName(QStringLiteral("Periodo")).AsString() != QStringLiteral("2012-04"))
            lista->ADODataSet1->Next();
        Settlement s;
        s.id = lista->ADODataSet1->FieldByName(QStringLiteral("id")).AsInteger();
        s.periodo = QStringLiteral("2012-04");
        {
            qv::db::TableObject t(QStringLiteral("liquidaciones"));
            t.Open();
            // Slip number and bar code come from the table itself, not from the list, so the mail
            // is compared with stored data and not with what the window under test holds.
            for (t.First(); t.FieldByName(QStringLiteral("id")).AsInteger() != s.id; t.Next())
                QVERIFY(!t.Eof());
            s.barCode = t.FieldByName(QStringLiteral("barCode")).AsString();
            s.slip = t.FieldByName(QStringLiteral("numeropref")).AsString() +
                     t.FieldByName(QStringLiteral("numero")).AsString();
        }
        LiquidacionCargarForm->periodo->setText(QStringLiteral("2099-01")); // not the subject's period

        lista->EnviarResumen1->trigger();
        QCOMPARE(rec->texts(), QStringList{"Informacion enviada correctamente"});
        const auto msgs = smtp->mensajes();
        QCOMPARE(msgs.size(), 1);
        QCOMPARE(msgs[0][QStringLiteral("subject")].toString(),
                 QStringLiteral("METALÚRGICA DEL SUR S.A. Periodo: 2012-04"));
        const QStringList body = mailBody(msgs[0]);
        QCOMPARE(body.size(), 31);
        QCOMPARE(body[6], QStringLiteral("          BOLETA NÚMERO: ") + s.slip);
        for (int i = 0; i < kEmpleados.size(); ++i)
            QCOMPARE(body[28 + i],
                     QStringLiteral("          ") + kEmpleados[i] + QStringLiteral(" D.N.I: ") + kDnis[i]);
        expectSlipAttachment(msgs[0], s);
        QVERIFY(pdfs(QStringLiteral("boleta")).isEmpty() && pdfs(QStringLiteral("Empleados")).isEmpty()); // no print

        // Without the archived slip the mail says it goes without it.
        smtp->clear();
        rec->clear();
        // The slip is not put back: listSendsSeveralSummaries expects the April mail to go without
        // an attachment.
        QVERIFY(QFile::remove(archiveFolder(s.periodo) + QStringLiteral("/boleta-%1-%2.pdf").arg(s.slip).arg(s.id)));
        lista->EnviarResumen1->trigger();
        QCOMPARE(rec->texts(), QStringList{"Informacion enviada correctamente"});
        QCOMPARE(smtp->mensajes().size(), 1);
        QVERIFY(smtp->mensajes()[0][QStringLiteral("attachments")].toArray().isEmpty());
        QCOMPARE(mailBody(smtp->mensajes()[0]).last(),
                 QStringLiteral("          LA BOLETA EN PDF NO SE PUDO GENERAR: ESTE CORREO VA SIN ELLA."));
        // Takes the period 2099-01 out of the entry window again.
        LiquidacionCargarForm->FormShow();
    }

    // "Enviar resúmenes." over several settlements: one mail each with its slip, behind a progress window; a mail
    // the server refuses in the middle leaves the others going, an annulled settlement is left out, and the end
    // says which went and which did not.
    void listSendsSeveralSummaries()
    {
        TLiquidacionesListadosForm* lista = LiquidacionesListadosForm;
        lista->show();
        lista->FormShow();
        QVERIFY(QTest::qWaitForWindowExposed(lista));
        // Takes the first row of a period and stops there, since a period can have more than one
        // settlement. With no match the id stays 0.
        const auto primeraDe = [&](const QString& periodo) {
            Settlement s;
            qv::db::TableObject t(QStringLiteral("liquidaciones"));
            t.Open();
            for (t.First(); !t.Eof(); t.Next()) {
                if (t.FieldByName(QStringLiteral("Periodo")).AsString() != periodo)
                    continue;
                s.id = t.FieldByName(QStringLiteral("id")).AsInteger();
                s.periodo = periodo;
                s.barCode = t.FieldByName(QStringLiteral("barCode")).AsString();
                s.slip = t.FieldByName(QStringLiteral("numeropref")).AsString() +
                         t.FieldByName(QStringLiteral("numero")).AsString();
                break;
            }
            return s;
        };
        const Settlement abril = primeraDe(QStringLiteral("2012-04"));
        const Settlement mayo = primeraDe(QStringLiteral("2012-05"));
        const Settlement junio = primeraDe(QStringLiteral("2012-06"));
        const Settlement septiembre = primeraDe(QStringLiteral("2012-09"));
        // Annulled directly in the database, so the batch finds one settlement among the four that
        // must not be mailed.
        qv::db::anulaLiquidacion(junio.id, QStringLiteral("Duplicada"), QStringLiteral("prueba"));
        // Clears the old selection and then adds whole rows one by one; without a clear flag in
        // select(), each call keeps the rows chosen before it.
        const auto selecciona = [&](const QList<Settlement>& cuales) {
            lista->DBGrid1->clearSelection();
            for (const Settlement& s : cuales)
                lista->DBGrid1->selectionModel()->select(
                    lista->DataSource1->index(lista->ADODataSet1->rowOfKey(s.id), 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        };
        // Stays at -1 if the progress window is never seen. The watching timer is needed because
        // trigger() returns when the batch is over and the window is gone.
        int progresoMaximo = -1;
        QTimer mirador;
        connect(&mirador, &QTimer::timeout, this, [&] {
            if (auto* p = lista->findChild<QProgressDialog*>(QStringLiteral("ProgresoResumenes")); p && p->isVisible())
                progresoMaximo = p->maximum();
        });
        mirador.start(5);

        // The server refuses a recipient of the second mail only (the settings read for that send name it).
        const QStringList destinatarios{QStringLiteral("aportes@quelvora.test")};
        // The original function is kept, since the wrapper below calls it for the real sending and
        // it has to be put back afterwards.
        const std::function<void(qint64)> enviar = lista->alEnviarResumenEnLote();
        lista->setAlEnviarResumenEnLote([&](qint64 id) {
            // The guard writes the normal settings again at the end of each call, however it ends,
            // so the refused recipient affects the May mail and not September's.
            const auto restablece =
                qScopeGuard([&] { qvtest::escribeSender(qvtest::lineasSender(smtp->port(), destinatarios)); });
            if (id == mayo.id)
                qvtest::escribeSender(qvtest::lineasSender(
                    smtp->port(), {QStringLiteral("aportes@quelvora.test,"), ServidorSmtp::kRechazado}));
            enviar(id);
        });
        // The wrapper refers to local variables of this test. The guard puts the original function
        // back even when a failed check leaves early, so the list window does not keep a function
        // pointing at variables that no longer exist.
        const auto devuelve = qScopeGuard([&] { lista->setAlEnviarResumenEnLote(enviar); });

        selecciona({abril, mayo, junio, septiembre});
        QCOMPARE(lista->idsSeleccionados(), (QList<qint64>{abril.id, mayo.id, junio.id, septiembre.id}));
        lista->EnviarResumenes1->trigger();
        // The window counts the four selected settlements, including the annulled one that is not
        // sent.
        QCOMPARE(progresoMaximo, 4);
        const auto msgs = smtp->mensajes();
        // April and September arrive; May is refused by the server and June is annulled. September
        // arriving shows that the failure before it did not end the batch.
        QCOMPARE(msgs.size(), 2);
        QCOMPARE(msgs[0][QStringLiteral("subject")].toString(),
                 QStringLiteral("METALÚRGICA DEL SUR S.A. Periodo: 2012-04"));
        QVERIFY(msgs[0][QStringLiteral("attachments")].toArray().isEmpty()); // its archived slip was removed above
        QCOMPARE(msgs[1][QStringLiteral("subject")].toString(),
                 QStringLiteral("METALÚRGICA DEL SUR S.A. Periodo: 2012-09"));
        expectSlipAttachment(msgs[1], septiembre);
        QCOMPARE(rec->records.size(), 1); // no box per mail: one account at the end
        QCOMPARE(rec->records[0].kind, qv::MessageKind::Refusal);
        const QStringList lineas = rec->records[0].text.split(u'\n');
        // A heading, the slips sent, a heading for the failures, one line for the single failure
        // and one for the annulled settlement make five lines.
        QCOMPARE(lineas.size(), 5);
        QCOMPARE(lineas[0], QStringLiteral("NO SE ENVIARON TODOS LOS RESÚMENES."));
        QCOMPARE(lineas[1], QStringLiteral("ENVIADOS (2): %1, %2.").arg(abril.slip, septiembre.slip));
        QCOMPARE(lineas[2], QStringLiteral("NO ENVIADOS (1):"));
        QVERIFY2(lineas[3].startsWith(mayo.slip + QStringLiteral(": Fallo al enviar la información: ")),
                 qPrintable(lineas[3]));
        QCOMPARE(lineas[4], QStringLiteral("ANULADAS, NO SE ENVÍAN (1): %1.").arg(junio.slip));

        // All going well: one confirmation naming them.
        lista->setAlEnviarResumenEnLote(enviar);
        // Clears the mails and the account of the mixed batch, so that the counts below belong to
        // the second batch alone.
        smtp->clear();
        rec->clear();
        selecciona({mayo, septiembre});
        lista->EnviarResumenes1->trigger();
        QCOMPARE(smtp->mensajes().size(), 2);
        QCOMPARE(rec->texts(),
                 QStringList{QStringLiteral("SE ENVIARON 2 RESÚMENES: %1, %2.").arg(mayo.slip, septiembre.slip)});
        QCOMPARE(rec->records[0].kind, qv::MessageKind::Confirmation);

        // "Enviar resumen." on the annulled one alone refuses: its slip must not travel.
        smtp->clear();
        rec->clear();
        selecciona({junio});
        // The single action is tried on the annulled settlement as the current one, so position
        // and selection agree here.
        QVERIFY(lista->PosicionaEnLiquidacion(junio.id));
        lista->EnviarResumen1->trigger();
        QCOMPARE(rec->texts(),
                 QStringList{QStringLiteral("LA LIQUIDACIÓN %1 ESTÁ ANULADA: SU RESUMEN NO SE ENVÍA").arg(junio.slip)});
        QVERIFY(smtp->mensajes().isEmpty());
    }
};

QV_TEST_MAIN(TestRoad)
#include "test_road.moc"
