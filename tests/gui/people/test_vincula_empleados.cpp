/*
 * Drives the employee linking window as a user would, against a database set up afresh for the run
 * of a test. A test stores employees, calls create() to build the two windows, sets the settlement
 * id in liq and then enters exec(). Since exec() blocks, the keystrokes and clicks are queued
 * beforehand on a zero-delay timer and run inside the dialog's own event loop; windowAndList,
 * which only calls show(), needs none. The outcome is judged from three sides: the dialog's
 * result, the messages recorded and the rows stored in liquidacionesEmp.
 */
#include "people/UnitCargarEmpleados.h"
#include "people/UnitVinculaEmpleados.h"
#include "tests/gui/people/PeopleFixture.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestMain.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <memory>

using namespace peopletest;

namespace {

// Compared as the whole message, whereas kNotFound is checked only as the beginning of one.
const QString kFound = QStringLiteral("EMPLEADO VINCULADO CORRECTAMENTE");
const QString kNotFound = QStringLiteral("EMPLEADO NO ENCONTRADO");
// Column 0 is the settlement and column 1 the employee, which is how the tests index the rows. The
// ORDER BY lets links[1] stand for the later of two links.
const QString kLinks = QStringLiteral("SELECT liquidacion, empleado FROM liquidacionesEmp ORDER BY id");

// initStyleOption is protected: read what the delegate paints through a subclass's access.
struct DelegateOption : QStyledItemDelegate
{
    // Naming the member through DelegateOption satisfies the protected access check, yet the
    // resulting pointer has type member of QStyledItemDelegate. It can therefore be called on a
    // delegate that is not a DelegateOption at all.
    static void of(QStyledItemDelegate* d, QStyleOptionViewItem* o, const QModelIndex& i)
    {
        (d->*(&DelegateOption::initStyleOption))(o, i);
    }
};

// Keeps the combo's own order, so comparing the result checks the sequence of names as well as
// their presence.
QStringList items(QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

} // namespace

class TestVinculaEmpleados : public QObject
{
    Q_OBJECT
    std::unique_ptr<qvtest::MessageRecorder> messages;
    // The linking window receives a raw pointer to this one, so carga has to outlive form.
    // Declaring it first gives that order on destruction, and cleanup() resets them in the same
    // order.
    std::unique_ptr<TCargaEmpleadosForm> carga;
    std::unique_ptr<TvinculaEmpleadosForm> form;

    // Kept apart from init() so that a test can store its employees before the windows exist.
    // Anything that touches form or carga must come after this call.
    void create()
    {
        carga = std::make_unique<TCargaEmpleadosForm>();
        form = std::make_unique<TvinculaEmpleadosForm>();
        form->setCargaEmpleadosForm(carga.get());
    }

    // One linking turn as the after-save sequence runs it: liq and Label2 set, the window shown modally, the name
    // typed and Enter pressed. Returns the dialog's result; a window still open afterwards is closed by hand.
    int turn(const QString& liq, const QString& typed, bool* leftOpen = nullptr)
    {
        form->liq->setText(liq);
        form->Label2->setText(QStringLiteral("1 de 1"));
        bool open = false;
        // Queued before exec(), which does not return until the dialog closes. The captures by
        // reference stay valid because the lambda runs while exec() is still on the stack.
        QTimer::singleShot(0, this, [&] {
            QLineEdit* edit = form->empleado->lineEdit();
            edit->setFocus();
            type(edit, typed);
            QTest::keyClick(edit, Qt::Key_Return);
            // Accepting hides the dialog at once, so still being visible after Enter means the
            // link was refused. The reject() is then needed to let exec() return; the result in
            // that case is Rejected.
            open = form->isVisible();
            if (open)
                form->reject();
        });
        const int result = form->exec();
        if (leftOpen)
            *leftOpen = open;
        return result;
    }

private slots:
    void init()
    {
        QV_SKIP_UNLESS_ENGINE(qvtest::testEngine());
        // Has to be in place before a window can report anything, since the tests read the
        // messages from it.
        messages = std::make_unique<qvtest::MessageRecorder>();
        qvtest::makeDataSource(qvtest::testEngine());
    }
    void cleanup()
    {
        // form goes before the carga it points to, and the recorder last, so it is still there
        // while the windows are destroyed. Resetting an empty pointer does nothing, so this also
        // holds when create() was not reached.
        form.reset();
        carga.reset();
        messages.reset();
    }

    void windowAndList()
    {
        // Z is stored before A, so id order and alphabetical order differ and the list check below
        // can tell them apart.
        addEmployee(QStringLiteral("ZARATE, LUIS"));
        addEmployee(QStringLiteral("ALVAREZ, ANA"));
        create();
        QCOMPARE(form->windowTitle(), QStringLiteral("Vincula Empleados."));
        QVERIFY(form->Vincular->isDefault());
        QVERIFY(!form->nuevo->isDefault());
        QCOMPARE(form->Vincular->text(), QStringLiteral("Vincular."));
        QCOMPARE(form->nuevo->text(), QStringLiteral("Nuevo Empleado."));
        // Set before show(), so that finding the box empty afterwards proves that showing the
        // window clears it.
        form->empleado->setEditText(QStringLiteral("left from last time"));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // The id field stays hidden even with its window on screen: the caller fills it, not the
        // user.
        QVERIFY(!form->liq->isVisible());
        // Table order (ascending id), not sorted by name; the typed text emptied.
        QCOMPARE(items(form->empleado), (QStringList{QStringLiteral("ZARATE, LUIS"), QStringLiteral("ALVAREZ, ANA")}));
        QVERIFY(form->empleado->currentText().isEmpty());
        QCOMPARE(form->focusWidget(), form->empleado);
        QTest::keyClick(form->empleado, Qt::Key_Tab);
        QCOMPARE(form->focusWidget(), form->Vincular);
        QTest::keyClick(form->Vincular, Qt::Key_Tab);
        QCOMPARE(form->focusWidget(), form->nuevo);
    }

    void linking_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("linked"); // index into stored, -1 for none
        const QStringList names = {QStringLiteral("GOMEZ, ANA"), QStringLiteral("PEREZ, JUAN")};
        // In the rows with a match, the ASCII letters of the typed text count as capitals: "perez,
        // juan" finds "PEREZ, JUAN", index 1. Spaces at the ends are not trimmed, and part of a
        // name is not enough.
        QTest::newRow("typed lower case") << names << QStringLiteral("perez, juan") << 1;
        QTest::newRow("exactly as stored") << names << QStringLiteral("GOMEZ, ANA") << 0;
        QTest::newRow("trailing space") << names << QStringLiteral("PEREZ, JUAN ") << -1;
        QTest::newRow("leading space") << names << QStringLiteral(" PEREZ, JUAN") << -1;
        QTest::newRow("part of a name") << names << QStringLiteral("PEREZ") << -1;
        // Only ASCII letters are raised: "núñez" becomes "NúñEZ", which equals the second name,
        // index 1, but not "NÚÑEZ". The next row stores only "NÚÑEZ", so the same typed text finds
        // nothing.
        QTest::newRow("accents keep their case")
            << QStringList{QStringLiteral("NÚÑEZ"), QStringLiteral("NúñEZ")} << QStringLiteral("núñez") << 1;
        QTest::newRow("upper-case accents are not found")
            << QStringList{QStringLiteral("NÚÑEZ")} << QStringLiteral("núñez") << -1;
        QTest::newRow("two equal names: the lower id")
            << QStringList{QStringLiteral("DIAZ, EVA"), QStringLiteral("PEREZ, JUAN"), QStringLiteral("PEREZ, JUAN")}
            << QStringLiteral("Perez, Juan") << 1;
        // An empty list with nothing typed must give the same refusal as an unknown name.
        QTest::newRow("no employees") << QStringList() << QString() << -1;
        QTest::newRow("quotes are plain characters")
            << QStringList{QStringLiteral("O'BRIEN, KATE")} << QStringLiteral("o'brien, kate") << 0;
    }
    void linking()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, typed);
        QFETCH(int, linked);
        // ids runs parallel to stored, so linked can index either one.
        QList<int> ids;
        for (const QString& n : stored)
            ids << addEmployee(n);
        create();
        bool leftOpen = false;
        const int result = turn(QStringLiteral("41"), typed, &leftOpen);
        const auto links = rows(kLinks);
        if (linked < 0) {
            // Near names may follow the refusal; nothing is linked by itself.
            QCOMPARE(messages->records.size(), 1);
            QVERIFY(messages->records[0].text.startsWith(kNotFound));
            QCOMPARE(messages->records[0].caption, QStringLiteral("ERROR"));
            QVERIFY(leftOpen);
            QCOMPARE(form->empleado->currentText(), typed); // kept for another try
            QVERIFY(links.isEmpty());
        } else {
            QCOMPARE(messages->texts(), QStringList{kFound});
            QCOMPARE(messages->records[0].caption, QStringLiteral("BIEN"));
            QVERIFY(!leftOpen);
            QCOMPARE(result, int(QDialog::Accepted));
            QCOMPARE(links.size(), 1);
            QCOMPARE(links[0][0].toInt(), 41);
            QCOMPARE(links[0][1].toInt(), ids[linked]);
        }
    }

    // Every name in the list is found when picked; an employee is linked to a settlement once: a second link of
    // the same is refused, the window stays for another name, and nothing more is stored.
    void pickedNamesAreFoundAndEachEmployeeLinkedOnce()
    {
        addEmployee(QStringLiteral("GOMEZ, ANA"));
        // The second employee stored, hence index 1 in the list, which follows ascending id. The
        // lower-case accents make it a name of mixed case.
        const int id = addEmployee(QStringLiteral("PéREZ, JOSé"));
        create();
        // Settlement 7 is linked, 7 again is refused, and 8 is linked: the same employee may
        // belong to different settlements.
        for (const QString& liq : {QStringLiteral("7"), QStringLiteral("7"), QStringLiteral("8")}) {
            form->liq->setText(liq);
            bool open = false;
            QTimer::singleShot(0, this, [&] {
                form->empleado->setCurrentIndex(1);
                form->Vincular->click();
                open = form->isVisible();
                if (open)
                    form->reject();
            });
            const int result = form->exec();
            QCOMPARE(result, int(open ? QDialog::Rejected : QDialog::Accepted));
            // One message is recorded per turn, so the total is 1, 2 and 3 after the three turns.
            // It equals 2 only after the repeated link, the one turn in which the window must stay
            // open.
            QCOMPARE(open, messages->records.size() == 2);
        }
        QCOMPARE(messages->texts(),
                 (QStringList{kFound, QStringLiteral("EL EMPLEADO YA ESTÁ VINCULADO A ESTA LIQUIDACIÓN"), kFound}));
        QCOMPARE(messages->records[1].caption, QStringLiteral("ERROR"));
        const auto links = rows(kLinks);
        // Three attempts leave two rows, because the refused one stores nothing.
        QCOMPARE(links.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(links[i][0].toInt(), i < 1 ? 7 : 8);
            QCOMPARE(links[i][1].toInt(), id);
        }
    }

    // As a name is typed the names holding it anywhere, letter case and accents ignored, drop down under the box
    // with each one's document number; picking one writes the name alone, and that is what is linked. Enter with
    // no name picked links what was typed, as ever.
    void typedTextFindsNamesAnywhere_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        const auto u = [](const char* s) { return QString::fromUtf8(s); };
        // The match may start inside the name, as PÉREZ does in "GÓMEZ PÉREZ, ANA". The names are
        // expected in the order stored, and the last of them is the one the test picks.
        QTest::newRow("plain finds accented")
            << "perez"
            << QStringList{u("GÓMEZ PÉREZ, ANA   D.N.I. 27111222"), u("PéREZ, JOSé   D.N.I. 20333444"),
                           u("PÉREZ, JOSÉ   D.N.I. 20555666")};
        QTest::newRow("accented finds plain") << u("GOMÉZ") << QStringList{u("GÓMEZ PÉREZ, ANA   D.N.I. 27111222")};
        // Both Ú and Ñ lose their marks for the comparison, so "NUN" matches the start of "NÚÑEZ".
        QTest::newRow("eñe") << u("NUN") << QStringList{u("NÚÑEZ, EVA   D.N.I. 30999888")};
    }
    void typedTextFindsNamesAnywhere()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);
        const auto u = [](const char* s) { return QString::fromUtf8(s); };
        addEmployee(u("GÓMEZ PÉREZ, ANA"), QStringLiteral("27111222"));
        addEmployee(u("PéREZ, JOSé"), QStringLiteral("20333444"));
        addEmployee(u("NÚÑEZ, EVA"), QStringLiteral("30999888"));
        // Differs from the second employee only in the case of its accents. Picking this one shows
        // that the link goes to the exact name chosen, which its document number confirms at the
        // end.
        addEmployee(u("PÉREZ, JOSÉ"), QStringLiteral("20555666"));
        create();
        form->liq->setText(QStringLiteral("9"));
        QStringList seen;
        bool popupShown = false;
        QString picked;
        QTimer::singleShot(0, this, [&] {
            QLineEdit* edit = form->empleado->lineEdit();
            edit->setFocus();
            type(edit, typed);
            QAbstractItemView* popup = edit->completer()->popup();
            popupShown = popup->isVisible();
            for (int r = 0; r < popup->model()->rowCount(); ++r) {
                QStyleOptionViewItem option;
                option.initFrom(popup);
                const QModelIndex i = popup->model()->index(r, 0);
                // What the list paints: the name and its number.
                auto* delegate = static_cast<QStyledItemDelegate*>(popup->itemDelegateForIndex(i));
                QStyleOptionViewItem o = option;
                // The document number is read from the text the delegate prepares for painting,
                // not from the model's item text.
                DelegateOption::of(delegate, &o, i);
                seen << o.text;
            }
            // The last one picked (Down to it, Enter): the box holds its name only, and nothing is linked yet.
            for (int r = 0; r < shown.size(); ++r)
                QTest::keyClick(popup, Qt::Key_Down);
            // This Enter goes to the popup and only takes the name into the box; the one sent to
            // the edit afterwards does the linking.
            QTest::keyClick(popup, Qt::Key_Return);
            picked = edit->text();
            QTest::keyClick(edit, Qt::Key_Return);
            if (form->isVisible())
                form->reject();
        });
        form->exec();
        QVERIFY(popupShown);
        QCOMPARE(seen, shown);
        // For "PÉREZ, JOSÉ   D.N.I. 20555666" the section before the separator is "PÉREZ, JOSÉ".
        // The three spaces are part of the separator; without them the expected name would end in
        // blanks.
        QCOMPARE(picked, shown.last().section(QStringLiteral("   D.N.I."), 0, 0));
        QCOMPARE(messages->texts(), QStringList{kFound});
        const auto links = rows(kLinks);
        QCOMPARE(links.size(), 1);
        // The employee of the name picked, the one whose number was beside it.
        QCOMPARE(rows(QStringLiteral("SELECT Dni FROM Empleados WHERE id = %1").arg(links[0][1].toInt()))
                     .at(0)
                     .at(0)
                     .toString(),
                 shown.last().section(QStringLiteral("D.N.I. "), 1));
    }

    // Down steps through every name, past those read when the window showed; the name reached is linked.
    void downReachesEveryName()
    {
        QStringList names;
        QList<int> ids;
        for (int i = 0; i < 230; ++i) {
            // Padded to three digits, from "EMPLEADO 000" to "EMPLEADO 229".
            names << QStringLiteral("EMPLEADO %1").arg(i, 3, 10, QLatin1Char('0'));
            ids << addEmployee(names.last());
        }
        create();
        form->liq->setText(QStringLiteral("5"));
        QString reached;
        QTimer::singleShot(0, this, [&] {
            QLineEdit* edit = form->empleado->lineEdit();
            edit->setFocus();
            // With no name selected at the start, the first Down lands on index 0, so 230 presses
            // are needed to reach index 229.
            for (int i = 0; i < names.size(); ++i)
                QTest::keyClick(edit, Qt::Key_Down);
            reached = form->empleado->currentText();
            QTest::keyClick(edit, Qt::Key_Return);
            if (form->isVisible())
                form->reject();
        });
        QCOMPARE(form->exec(), int(QDialog::Accepted));
        QCOMPARE(reached, names.last());
        const auto links = rows(kLinks);
        QCOMPARE(links.size(), 1);
        QCOMPARE(links[0][1].toInt(), ids.last());
    }

    // An employee registered through "Nuevo Empleado." is in the list as soon as that window closes.
    void newEmployeeAppearsAtOnce()
    {
        addEmployee(QStringLiteral("GOMEZ, ANA"));
        create();
        form->liq->setText(QStringLiteral("3"));
        bool registered = false;
        QTimer::singleShot(0, this, [&] {
            // Queued before nuevo is clicked, because the click does not return until the
            // registration window closes. This inner lambda runs in that window's event loop, and
            // QTRY_VERIFY keeps events flowing until the window is visible.
            QTimer::singleShot(0, this, [&] {
                QTRY_VERIFY(carga->isVisible());
                QTest::keyClicks(carga->Edit1, QStringLiteral("ruiz, pablo"));
                QTest::keyClick(carga->Edit1, Qt::Key_Return);
                registered = true;
                carga->reject();
            });
            // Leftover text, so that the empty box checked after the click shows that reloading
            // the list also clears what was typed.
            form->empleado->setEditText(QStringLiteral("ruiz"));
            form->nuevo->click();
            QCOMPARE(items(form->empleado), (QStringList{QStringLiteral("GOMEZ, ANA"), QStringLiteral("RUIZ, PABLO")}));
            QVERIFY(form->empleado->currentText().isEmpty());
            type(form->empleado->lineEdit(), QStringLiteral("ruiz, pablo"));
            QTest::keyClick(form->empleado->lineEdit(), Qt::Key_Return);
        });
        QCOMPARE(form->exec(), int(QDialog::Accepted));
        QVERIFY(registered);
        QCOMPARE(messages->texts(), (QStringList{QStringLiteral("EMPLEADO REGISTRADO CORRECTAMENTE"), kFound}));
        const auto links = rows(kLinks);
        QCOMPARE(links.size(), 1);
        // The test never receives the id of the employee registered through the window, so it
        // takes the highest one, which belongs to the newest row.
        QCOMPARE(links[0][1].toInt(), rows(QStringLiteral("SELECT MAX(id) FROM Empleados"))[0][0].toInt());
    }

    // Every window of a series shows the names stored meanwhile by someone else, and finds them when typed.
    void seriesSeesNamesStoredMeanwhile()
    {
        addEmployee(QStringLiteral("GOMEZ, ANA"));
        create();
        // Called once, before the first window of the series. The second name is stored between
        // the two turns without telling the form, so the form must pick it up by itself.
        form->iniciaSerie();
        QCOMPARE(turn(QStringLiteral("3"), QStringLiteral("gomez, ana")), int(QDialog::Accepted));
        addEmployee(QStringLiteral("RUIZ, PABLO"));
        QCOMPARE(turn(QStringLiteral("3"), QStringLiteral("ruiz, pablo")), int(QDialog::Accepted));
        QCOMPARE(items(form->empleado), (QStringList{QStringLiteral("GOMEZ, ANA"), QStringLiteral("RUIZ, PABLO")}));
        const auto links = rows(kLinks);
        QCOMPARE(links.size(), 2);
        QCOMPARE(links[1][1].toInt(), rows(QStringLiteral("SELECT MAX(id) FROM Empleados"))[0][0].toInt());
    }

    // A settlement id that is no number: the error report, nothing written, the window open.
    void liqThatIsNoNumber()
    {
        addEmployee(QStringLiteral("GOMEZ, ANA"));
        create();
        bool leftOpen = false;
        // The name is a valid one, which leaves the settlement id as the only cause of failure.
        // The result is not needed, since leftOpen already tells that the window stayed.
        turn(QStringLiteral("x1"), QStringLiteral("gomez, ana"), &leftOpen);
        QCOMPARE(messages->records.size(), 1);
        // The kind separates an error report from the ordinary refusals, which the other tests
        // recognise by text and caption.
        QCOMPARE(messages->records[0].kind, qv::MessageKind::ErrorReport);
        QVERIFY(leftOpen);
        QVERIFY(rows(kLinks).isEmpty());
    }
};

// The class with Q_OBJECT lives in this .cpp, so its generated meta-object code is included right
// below; without it the program would not link.
QV_TEST_MAIN(TestVinculaEmpleados)
#include "test_vincula_empleados.moc"
