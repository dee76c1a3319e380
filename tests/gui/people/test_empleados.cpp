/*
 * Tests the windows that register, list and edit employees, checking grid, boxes and messages
 * against the Empleados table. init() gives each test a new message recorder and a new data
 * source. Registering is tested on a form made in the test itself, while the list and edit windows
 * are made as a linked pair by openList(), after the sample rows are in. Edits go through
 * editCurrentRow(), which opens the edit window from the grid's menu action and runs the test's
 * steps while that window is on screen. Stored rows are read back in id order, so positions in the
 * result follow the order of insertion.
 */
#include "database/QueryModel.h"
#include "database/QueryObject.h"
#include "people/UnitCargarEmpleados.h"
#include "people/UnitEditarEmpleados.h"
#include "people/UnitListarEmpleados.h"
#include "tests/gui/people/PeopleFixture.h"
#include "tests/support/Grilla.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestMain.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <functional>
#include <memory>

using namespace peopletest;

namespace {

// Ordered by id, so stored[0] is the row added first and stored[1] the next; the tests index by
// that.
const QString kEmpleados = QStringLiteral("SELECT id, Nombre, Dni FROM Empleados ORDER BY id");

} // namespace

class TestEmpleados : public QObject
{
    Q_OBJECT
    std::unique_ptr<qvtest::MessageRecorder> messages;
    // Each of the two windows is given a plain pointer to the other, while ownership stays here.
    // Both are made anew by openList() and released in cleanup().
    std::unique_ptr<TListarEmpleadosForm> lista;
    std::unique_ptr<TeditarEmpleadosForm> editar;

    // The names the grid shows, top to bottom.
    QStringList gridNames()
    {
        // Reads the model behind the grid, so the result holds the rows left by the current
        // filter. Column 0 is the name.
        QStringList out;
        auto* model = lista->DBGrid1->model();
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, 0).data().toString();
        return out;
    }

    // Add the rows a test needs before calling this, since showing the list is what loads them.
    // The windows are linked before the show, so the edit action has its target from the start.
    void openList()
    {
        lista = std::make_unique<TListarEmpleadosForm>();
        editar = std::make_unique<TeditarEmpleadosForm>();
        lista->setEditarEmpleadosForm(editar.get());
        editar->setListarEmpleadosForm(lista.get());
        lista->show();
        QVERIFY(QTest::qWaitForWindowExposed(lista.get()));
    }

    // "Editar." on the grid's current row; `inside` runs while the edit window is on screen, which it must close.
    void editCurrentRow(const std::function<void()>& inside)
    {
        // trigger() returns only once the edit window is closed, so the steps cannot simply follow
        // it. The timer is set beforehand and fires in the event loop that runs while the window
        // is open. `ran` stays false if the window never appeared, which the check after trigger()
        // reports.
        bool ran = false;
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(editar->isVisible());
            inside();
            ran = true;
            // A failed check in `inside` leaves only that callback, and some steps keep the window
            // open on purpose. Without closing it here trigger() would not come back and the test
            // would hang.
            if (editar->isVisible())
                editar->reject();
        });
        lista->Editar1->trigger();
        QVERIFY(ran);
        QVERIFY(!editar->isVisible());
    }

    // Types into a filter box, one key at a time, as the user does.
    void typeFilter(QLineEdit* box, const QString& text)
    {
        // Adds to what the box already holds; nothing is selected or cleared first. After "Lo",
        // typing "%'" makes the filter "Lo%'".
        box->setFocus();
        QTest::keyClicks(box, text);
    }

private slots:
    void init()
    {
        // Comes first, so a skipped engine gets neither recorder nor data source.
        QV_SKIP_UNLESS_ENGINE(qvtest::testEngine());
        messages = std::make_unique<qvtest::MessageRecorder>();
        qvtest::makeDataSource(qvtest::testEngine());
    }
    void cleanup()
    {
        editar.reset();
        lista.reset();
        messages.reset();
    }

    // The stored columns are QVariant so that a row can expect "no value": an empty box is stored
    // as such, not as empty text. Letters outside a to z keep their case, so "pérez, josé" becomes
    // "PéREZ, JOSé".
    void registerEmployee_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("dni");
        QTest::addColumn<QVariant>("storedNombre");
        QTest::addColumn<QVariant>("storedDni");
        QTest::newRow("only a to z change case")
            << QStringLiteral("pérez, josé") << QStringLiteral("20.123.456") << QVariant(QStringLiteral("PéREZ, JOSé"))
            << QVariant(QStringLiteral("20.123.456"));
        QTest::newRow("both boxes empty") << QString() << QString() << QVariant() << QVariant();
        QTest::newRow("letters in the document")
            << QStringLiteral("núñez, ana") << QStringLiteral("m4.567.890") << QVariant(QStringLiteral("NúñEZ, ANA"))
            << QVariant(QStringLiteral("M4.567.890"));
    }
    void registerEmployee()
    {
        QFETCH(QString, nombre);
        QFETCH(QString, dni);
        QFETCH(QVariant, storedNombre);
        QFETCH(QVariant, storedDni);
        // An earlier row makes the new one stored[1] and shows that registering adds a row instead
        // of changing the one already there.
        addEmployee(QStringLiteral("ANTERIOR"));
        TCargaEmpleadosForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Cargar Empleados."));
        QCOMPARE(QApplication::focusWidget(), form.Edit1);
        // type() instead of keyClicks, because the names hold accented letters.
        type(form.Edit1, nombre);
        QTest::keyClick(form.Edit1, Qt::Key_Tab);
        type(form.Edit2, dni);
        // Return in a box presses the window's default button, so no click is needed.
        QTest::keyClick(form.Edit2, Qt::Key_Return); // the default button
        QCOMPARE(messages->texts(), QStringList{QStringLiteral("EMPLEADO REGISTRADO CORRECTAMENTE")});
        QCOMPARE(messages->records[0].caption, QStringLiteral("BIEN"));
        const auto stored = rows(kEmpleados);
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored[1][1], storedNombre);
        QCOMPARE(stored[1][2], storedDni);
        // Ready for the next one: boxes empty, focus in the name box, still open.
        QVERIFY(form.isVisible());
        QVERIFY(form.Edit1->text().isEmpty() && form.Edit2->text().isEmpty());
        QCOMPARE(QApplication::focusWidget(), form.Edit1);
    }

    // The document box stays empty, and two people with the same name and no number are registered
    // without a question. The second round also needs the name box emptied by the first: otherwise
    // its text would be appended and the two stored names would differ.
    void registeringTwiceAddsTwoRows()
    {
        TCargaEmpleadosForm form;
        form.show();
        for (int i = 0; i < 2; ++i) {
            QTest::keyClicks(form.Edit1, QStringLiteral("gomez, ana"));
            QTest::keyClick(form.Edit1, Qt::Key_Return);
        }
        const auto stored = rows(kEmpleados);
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored[0][1], stored[1][1]);
        QVERIFY(stored[0][0] != stored[1][0]);
    }

    // A number already registered, in any spelling claveDni reads alike, asks before adding (default No); a number
    // that only looks alike to the data source's narrowing is not asked.
    void registeredNumberAsks_data()
    {
        QTest::addColumn<QString>("registrado");
        QTest::addColumn<QString>("escrito");
        // `pregunta` says whether the window must ask, `respuesta` what the test answers. Rows
        // that ask come twice, once with each answer; in the two rows that do not ask, the answer
        // has no effect.
        QTest::addColumn<bool>("pregunta");
        QTest::addColumn<bool>("respuesta");
        for (const bool si : {false, true}) {
            const char* r = si ? "yes" : "no";
            QTest::addRow("plain digits, %s", r)
                << QStringLiteral("20.123.456") << QStringLiteral("20123456") << true << si;
            QTest::addRow("spaces and hyphen, %s", r)
                << QStringLiteral("20.123.456") << QStringLiteral(" 20-123 456 ") << true << si;
            // The registered number is in full-width digits, so the comparison has to bring both
            // sides to one form; comparing the raw characters would find nothing in common with
            // "20123456".
            QTest::addRow("stored full-width, %s", r)
                << QStringLiteral("２０.１２３.４５６") << QStringLiteral("20123456") << true << si;
            QTest::addRow("letter case, %s", r)
                << QStringLiteral("m4.567.890") << QStringLiteral("M4567890") << true << si;
        }
        // The digits of 20123456 occur in 2010123456 in the same order with others in between, so
        // a loose pattern search picks the row up. The number has ten digits and not eight, so it
        // must not lead to a question.
        QTest::newRow("digits in order but more of them")
            << QStringLiteral("2010123456") << QStringLiteral("20123456") << false << true;
        QTest::newRow("another number") << QStringLiteral("20.123.457") << QStringLiteral("20.123.456") << false
                                        << true;
    }
    void registeredNumberAsks()
    {
        QFETCH(QString, registrado);
        QFETCH(QString, escrito);
        QFETCH(bool, pregunta);
        QFETCH(bool, respuesta);
        // Put in with plain SQL, so the number is stored exactly as spelled in the data row,
        // without the changes the window makes.
        addEmployee(QStringLiteral("GOMEZ, ANA"), registrado);
        QStringList preguntas;
        // Set before the save, since the question comes up during the key press. Each question's
        // text is kept, so the test can tell one question from several or none.
        messages->answerQuestions([&](const QString& texto) {
            preguntas << texto;
            return respuesta;
        });
        TCargaEmpleadosForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        type(form.Edit1, QStringLiteral("gomez, ana maria"));
        type(form.Edit2, escrito);
        QTest::keyClick(form.Edit2, Qt::Key_Return);
        // The question quotes the number as registered, not as typed, together with the name of
        // the employee who has it. For " 20-123 456 " it reads 20.123.456.
        QCOMPARE(preguntas, pregunta ? QStringList{QStringLiteral("EL D.N.I. %1 YA ESTÁ REGISTRADO (GOMEZ, ANA). "
                                                                  "¿AGREGAR EL EMPLEADO IGUAL?")
                                                       .arg(registrado)}
                                     : QStringList{});
        // Added when nothing was asked or the answer was yes. With a question answered no, one row
        // remains and no confirmation appears; in the other cases there are two rows.
        const bool agregado = !pregunta || respuesta;
        const auto stored = rows(kEmpleados);
        QCOMPARE(stored.size(), agregado ? 2 : 1);
        QCOMPARE(messages->texts().contains(QStringLiteral("EMPLEADO REGISTRADO CORRECTAMENTE")), agregado);
        if (agregado) {
            // The number keeps the spelling that was typed, with its hyphen and inner spaces; the
            // comparison form is not what is stored. Outer spaces are left out of this check on
            // both sides.
            QCOMPARE(stored[1][2].toString().trimmed(), escrito.trimmed());
            QVERIFY(form.Edit2->text().isEmpty());
        } else {
            // Nothing added: the boxes keep what was typed, for a correction.
            QCOMPARE(form.Edit1->text(), QStringLiteral("gomez, ana maria"));
            QCOMPARE(form.Edit2->text(), escrito);
        }
    }

    void listShowsEveryEmployee()
    {
        addEmployee(QStringLiteral("PEREZ, JUAN"), QStringLiteral("20111222"));
        const int id = addEmployee(QStringLiteral("GOMEZ, ANA"), QStringLiteral("27333444"));
        openList();
        QCOMPARE(lista->windowTitle(), QStringLiteral("Listado de Empleados."));
        qvtest::verificaCabecera(lista->DBGrid1);
        // The helper's failed checks end only the helper, so the test has to stop by itself here.
        if (QTest::currentTestFailed())
            return;
        auto* model = lista->DBGrid1->model();
        QCOMPARE(model->columnCount(), 3);
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Apellido, Nombre."));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("D.N.I."));
        QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Nº Int."));
        // The id column is hidden, not absent: the model still delivers it, and other tests find a
        // row by it.
        QVERIFY(lista->DBGrid1->isColumnHidden(2));
        QCOMPARE(lista->DBGrid1->columnWidth(0), 250);
        QCOMPARE(lista->DBGrid1->columnWidth(1), 200);
        // The order is that of insertion; by name, GOMEZ would come first.
        QCOMPARE(gridNames(), (QStringList{QStringLiteral("PEREZ, JUAN"), QStringLiteral("GOMEZ, ANA")}));
        QCOMPARE(model->index(1, 2).data().toString(), QString::number(id));
        QCOMPARE(lista->Editar1->text(), QStringLiteral("Editar."));
        QCOMPARE(lista->PopupMenu1->actions(), QList<QAction*>{lista->Editar1});

        // Added elsewhere: shows at the next opening, with the filter boxes emptied.
        typeFilter(lista->Edit1, QStringLiteral("PEREZ"));
        lista->close();
        addEmployee(QStringLiteral("DIAZ, LUIS"));
        lista->show();
        QApplication::processEvents();
        QVERIFY(lista->Edit1->text().isEmpty());
        QCOMPARE(gridNames().size(), 3);
    }

    void filterBoxesEmptyEachOther()
    {
        addEmployee(QStringLiteral("PEREZ, JUAN"), QStringLiteral("20111222"));
        addEmployee(QStringLiteral("GOMEZ, ANA"), QStringLiteral("27333444"));
        addEmployee(QStringLiteral("LOPEZ, EVA"), QStringLiteral("20999888"));
        openList();

        typeFilter(lista->Edit1, QStringLiteral("PE"));
        // The text may stand anywhere in the name: "PE" is at the start of PEREZ and in the middle
        // of LOPEZ.
        QCOMPARE(gridNames(), (QStringList{QStringLiteral("PEREZ, JUAN"), QStringLiteral("LOPEZ, EVA")}));

        typeFilter(lista->Edit2, QStringLiteral("27"));
        // The two filters are never combined: typing a document number clears the name. With "PE"
        // still in force, GOMEZ could not appear.
        QVERIFY(lista->Edit1->text().isEmpty());
        QCOMPARE(gridNames(), QStringList{QStringLiteral("GOMEZ, ANA")});

        // Mixed case still finds LOPEZ. If "27" had stayed in the other box, no row would match
        // both.
        typeFilter(lista->Edit1, QStringLiteral("Lo")); // the filter text is taken as typed
        QVERIFY(lista->Edit2->text().isEmpty());
        QCOMPARE(gridNames(), QStringList{QStringLiteral("LOPEZ, EVA")});

        // Quote and wildcard characters are plain characters.
        typeFilter(lista->Edit1, QStringLiteral("%'"));
        // No name holds these characters, so the grid is empty; the quote also must not end up as
        // a broken statement, which would show as a message.
        QVERIFY(gridNames().isEmpty());
        QVERIFY(messages->records.isEmpty());

        // Erasing the last character shows everyone again.
        lista->Edit1->setFocus();
        // Four characters are in the box, "Lo" and "%'", so the fourth Backspace is the one that
        // empties it.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(lista->Edit1, Qt::Key_Backspace);
        QVERIFY(lista->Edit1->text().isEmpty());
        QCOMPARE(gridNames().size(), 3);
    }

    // The name filter ignores accents as well as letter case, either way round; the document filter is as it was.
    void nameFilterIgnoresAccents_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("kept");
        const auto u = [](const char* s) { return QString::fromUtf8(s); };
        // Four spellings of one surname: small é, capital É, all small letters, and no accent.
        // They are listed in the order of insertion, which is also the order the grid is expected
        // to show.
        const QStringList perez{u("PéREZ, ANA"), u("PÉREZ, LUIS"), u("pérez, eva"), u("PEREZ, JUAN")};
        QTest::newRow("plain finds accented") << "PEREZ" << perez;
        QTest::newRow("accented finds plain") << u("pÉrez") << perez;
        QTest::newRow("two letters") << u("pÉ") << perez;
        // ñ counts as n with an accent here, so MUNOZ finds MUÑOZ.
        QTest::newRow("eñe") << "MUNOZ" << QStringList{u("MUÑOZ, JOSÉ")};
        QTest::newRow("within the name") << u("JOSE") << QStringList{u("MUÑOZ, JOSÉ")};
        // Only accents and case are ignored, not punctuation. If comma and space were dropped too,
        // "PéREZ, ANA" would read PEREZANA and be found by this text.
        QTest::newRow("no such") << u("PÉREZA") << QStringList{};
    }
    void nameFilterIgnoresAccents()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, kept);
        const auto u = [](const char* s) { return QString::fromUtf8(s); };
        // The document number is 20000000 plus the length of the name, so names of equal length
        // share one: "PéREZ, ANA" and "GOMEZ, ANA" both get 20000010. Plain SQL asks no question
        // about that.
        for (const QString& n :
             {u("PéREZ, ANA"), u("GOMEZ, ANA"), u("PÉREZ, LUIS"), u("MUÑOZ, JOSÉ"), u("pérez, eva"), u("PEREZ, JUAN")})
            addEmployee(n, QString::number(20000000 + n.size()));
        openList();
        typeFilter(lista->Edit1, typed);
        QCOMPARE(gridNames(), kept);
        QVERIFY(messages->records.isEmpty());
    }

    void editOnEmptyGridIsAnEditError()
    {
        openList();
        QCOMPARE(lista->DBGrid1->model()->rowCount(), 0);
        // With no current row the edit window still opens, with blank boxes and a blank id, and
        // the mistake is reported only when saving.
        editCurrentRow([&] {
            QVERIFY(editar->Edit1->text().isEmpty());
            QVERIFY(editar->Edit2->text().isEmpty());
            QVERIFY(editar->id->text().isEmpty());
            QVERIFY(!editar->id->isVisible());
            // Asks the window for its own focus widget, which, unlike the application's, does not
            // depend on the window being the active one.
            QCOMPARE(editar->focusWidget(), editar->Button1);
            QTest::keyClick(editar->Button1, Qt::Key_Tab);
            QCOMPARE(editar->focusWidget(), editar->Edit2);
            QTest::keyClick(editar->Edit2, Qt::Key_Tab);
            QCOMPARE(editar->focusWidget(), editar->Edit1);
            // The focus is in Edit1 by now; the key is sent straight to the button.
            QTest::keyClick(editar->Button1, Qt::Key_Space);
            QCOMPARE(messages->texts(), QStringList{QStringLiteral("error de edicion")});
            QCOMPARE(messages->records[0].caption, QStringLiteral("ERROR"));
            // The error leaves the window open, so it is editCurrentRow() that closes it.
            QVERIFY(editar->isVisible());
        });
        QVERIFY(rows(kEmpleados).isEmpty());
    }

    // An edit whose new name no longer holds the filter text drops the row from the grid; the filter stays.
    void editedRowDropsOutOfTheFilter()
    {
        addEmployee(QStringLiteral("PEREZ, JUAN"), QStringLiteral("20111222"));
        const int id = addEmployee(QStringLiteral("PEREYRA, ROSA"), QStringLiteral("27333444"));
        addEmployee(QStringLiteral("GOMEZ, ANA"), QStringLiteral("20999888"));
        openList();
        typeFilter(lista->Edit1, QStringLiteral("PERE"));
        // Row numbers are those of the filtered grid: "PERE" keeps PEREZ as row 0 and PEREYRA as
        // row 1.
        lista->DBGrid1->setCurrentIndex(lista->DBGrid1->model()->index(1, 0));
        editCurrentRow([&] {
            QCOMPARE(editar->Edit1->text(), QStringLiteral("PEREYRA, ROSA"));
            QCOMPARE(editar->Edit2->text(), QStringLiteral("27333444"));
            QCOMPARE(editar->id->text(), QString::number(id));
            // Selected first, so that typing replaces the old name instead of adding to it.
            editar->Edit1->selectAll();
            type(editar->Edit1, QStringLiteral("díaz, rosa"));
            QTest::keyClick(editar->Button1, Qt::Key_Space);
        });
        QCOMPARE(messages->texts(), QStringList{QStringLiteral("EMPLEADO EDITADO CORRECTAMENTE")});
        // The name was changed and the untouched number is written back as it was. "DíAZ, ROSA"
        // does not hold "PERE", which is why the grid loses the row.
        QCOMPARE(rows(QStringLiteral("SELECT Nombre, Dni FROM Empleados WHERE id = %1").arg(id))[0],
                 (QVariantList{QStringLiteral("DíAZ, ROSA"), QStringLiteral("27333444")}));
        QCOMPARE(lista->Edit1->text(), QStringLiteral("PERE"));
        QCOMPARE(gridNames(), QStringList{QStringLiteral("PEREZ, JUAN")});
    }

    void twoEditsInARow_data()
    {
        // Both numbers are positions in the list of added employees, 0 to 2, not grid rows or ids.
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("lower id first") << 0 << 2;
        QTest::newRow("higher id first") << 2 << 0;
        QTest::newRow("same row twice") << 1 << 1;
    }
    void twoEditsInARow()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QList<int> ids;
        // All three get the same document number, so only the id can tell the edit which row to
        // change.
        for (const char* n : {"UNO", "DOS", "TRES"})
            ids << addEmployee(QString::fromLatin1(n), QStringLiteral("1"));
        openList();
        int turn = 0;
        for (int row : {first, second}) {
            ++turn;
            // The grid's order is the database's; find the row by its hidden id.
            auto* model = lista->DBGrid1->model();
            // Stays -1 if the employee is no longer in the grid, for instance after a reload that
            // lost a row. The search is repeated for each turn because the first edit may have
            // changed the grid.
            int at = -1;
            for (int r = 0; r < model->rowCount(); ++r)
                if (model->index(r, 2).data().toInt() == ids[row])
                    at = r;
            QVERIFY(at >= 0);
            lista->DBGrid1->setCurrentIndex(model->index(at, 0));
            editCurrentRow([&] {
                // The turn number goes into the text, so the stored value tells which of the two
                // edits wrote it.
                editar->Edit2->setText(QStringLiteral("turno %1").arg(turn));
                QTest::keyClick(editar->Button1, Qt::Key_Space);
            });
        }
        QCOMPARE(messages->texts(), QStringList(2, QStringLiteral("EMPLEADO EDITADO CORRECTAMENTE")));
        const auto stored = rows(kEmpleados);
        for (int i = 0; i < 3; ++i) {
            // `second` is tested first because both may name the same row, and then the later edit
            // must win. For 0 and 2 the rows end as TURNO 1, 1, TURNO 2; for 1 and 1 as 1, TURNO
            // 2, 1.
            const QString expected = i == second ? QStringLiteral("TURNO 2")
                                                 : (i == first ? QStringLiteral("TURNO 1") : QStringLiteral("1"));
            QCOMPARE(stored[i][2].toString(), expected);
        }
    }

    // The id is compared as text: a text that only means the same number finds nothing.
    void editSearchComparesIdText()
    {
        const int id = addEmployee(QStringLiteral("PEREZ, JUAN"));
        // Used alone, without a list window linked to it, and never shown; the button's handler is
        // called directly.
        TeditarEmpleadosForm form;
        form.Edit1->setText(QStringLiteral("OTRO"));
        // For id 1 the texts are "01" and "1 ". Both would turn into the number 1, but neither
        // equals the text "1", so the search ends in the edit error and the name stays.
        for (const QString& text :
             {QStringLiteral("0") + QString::number(id), QString::number(id) + QLatin1Char(' ')}) {
            form.id->setText(text);
            form.Button1Click();
        }
        QCOMPARE(messages->texts(), QStringList(2, QStringLiteral("error de edicion")));
        QCOMPARE(rows(kEmpleados)[0][1].toString(), QStringLiteral("PEREZ, JUAN"));
    }
};

QV_TEST_MAIN(TestEmpleados)
#include "test_empleados.moc"
