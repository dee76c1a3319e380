/*
 * Drives the company data window with key and focus events and checks the Empresa table afterwards
 * with plain SQL. Each test begins with open(), which makes a new data source, with or without a
 * company row, and then the window on top of it; the recorder set up in init() collects the
 * messages shown. Text passes from a box to the window's row when the box is left or saved, and
 * from there to the table only by saving. The tests therefore compare box text, stored columns and
 * messages at different points along that path.
 */
#include "people/DataAwareEdit.h"
#include "people/UnitConfiguraEmpresa.h"
#include "tests/gui/people/PeopleFixture.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestMain.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <memory>

using namespace peopletest;

namespace {

const QString kSaved = QStringLiteral("MODIFICACIONES REGISTRADAS CORRECTAMENTE");
// The tests pick columns by position: 0 is RazonSocial, 1 is Pais and 8 is convenio. A column put
// in anywhere but at the end shifts those checks.
const QString kEmpresa = QStringLiteral(
    "SELECT RazonSocial, Pais, Provincia, Ciudad, Calle, Altura, Telefono, Estabelcimiento, convenio FROM Empresa");

// There is no WHERE, so it relies on the single row the data source was made with. convenio is
// left alone and keeps the "3021" handed to makeDataSource.
void fillEmpresa()
{
    exec(QStringLiteral("UPDATE Empresa SET RazonSocial = 'ACME S.A.', Pais = 'ARGENTINA', Provincia = 'CORDOBA', "
                        "Ciudad = 'RIO CUARTO', Calle = 'SOBREMONTE', Altura = '1234', Telefono = '0358-4620000', "
                        "Estabelcimiento = 'PLANTA 2'"));
}

} // namespace

class TestConfiguraEmpresa : public QObject
{
    Q_OBJECT
    std::unique_ptr<TconfiguraEmpresaForm> form;
    std::unique_ptr<qvtest::MessageRecorder> messages;

    // Numbers run from 1 to 7 and skip Pais, which has no box here: box 1 is RazonSocial, box 2
    // already Provincia. A number without a box gives null.
    DataAwareEdit* box(int n) { return form->findChild<DataAwareEdit*>(QStringLiteral("DBEdit%1").arg(n)); }

    // The row has to be filled before the window is shown, because showing is what reads it. A
    // failed QVERIFY in here leaves only this helper; the calling test goes on, already marked as
    // failed.
    void open(bool withRow)
    {
        qvtest::makeDataSource(qvtest::testEngine(), withRow ? QStringLiteral("3021") : QString());
        if (withRow)
            fillEmpresa();
        form = std::make_unique<TconfiguraEmpresaForm>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QApplication::processEvents();
    }

private slots:
    void init()
    {
        QV_SKIP_UNLESS_ENGINE(qvtest::testEngine());
        messages = std::make_unique<qvtest::MessageRecorder>();
    }
    // The window goes first, so the recorder is still there for anything it might show while
    // closing.
    void cleanup()
    {
        form.reset();
        messages.reset();
    }

    void windowShowsTheFirstRow()
    {
        open(true);
        QCOMPARE(form->windowTitle(), QStringLiteral("Configura Empresa."));
        const QStringList expected = {QStringLiteral("ACME S.A."),  QStringLiteral("CORDOBA"),
                                      QStringLiteral("RIO CUARTO"), QStringLiteral("SOBREMONTE"),
                                      QStringLiteral("1234"),       QStringLiteral("0358-4620000"),
                                      QStringLiteral("PLANTA 2")};
        // Box numbers are one above the list index, so i == 5 is box 6, Telefono, the one box
        // limited to 50 characters instead of 200.
        for (int i = 0; i < expected.size(); ++i) {
            QVERIFY(box(i + 1));
            QCOMPARE(box(i + 1)->text(), expected[i]);
            QCOMPARE(box(i + 1)->maxLength(), i == 5 ? 50 : 200);
        }
        auto* button = form->findChild<QPushButton*>(QStringLiteral("Button1"));
        QCOMPARE(button->text(), QStringLiteral("Guardar Cambios."));
        QVERIFY(button->isDefault());
        // The window opens with the focus on the save button, not in a box. Tab from there wraps
        // round to the first box.
        QCOMPARE(QApplication::focusWidget(), button);
        QTest::keyClick(button, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), box(1));
    }

    // Enter as soon as the window opens: the row is written as it is and the save is confirmed.
    void enterAtOnceSavesUnchanged()
    {
        open(true);
        const auto before = rows(kEmpresa);
        // The key goes to whatever has the focus on opening, so this also depends on the button
        // being the focused widget.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(messages->texts(), QStringList{kSaved});
        QCOMPARE(messages->records[0].caption, QStringLiteral("BIEN"));
        QCOMPARE(rows(kEmpresa), before);
        QVERIFY(form->isVisible());
    }

    void emptyTableGetsItsRow_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("nothing typed") << QString();
        QTest::newRow("name typed") << QStringLiteral("NUEVA S.R.L.");
    }
    void emptyTableGetsItsRow()
    {
        QFETCH(QString, typed);
        open(false);
        // With no row to show, the boxes are blank; the row comes into being with the first save.
        for (int i = 1; i <= 7; ++i)
            QVERIFY(box(i)->text().isEmpty());
        if (!typed.isEmpty()) {
            box(1)->setFocus();
            QTest::keyClicks(box(1), typed);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(messages->texts(), QStringList{kSaved});
        const auto stored = rows(kEmpresa);
        QCOMPARE(stored.size(), 1);
        // A box left empty is stored as no value, not as empty text; rows() hands that back as an
        // invalid QVariant, which is what QVariant() stands for here.
        QCOMPARE(stored[0][0], typed.isEmpty() ? QVariant() : QVariant(typed));
        QVERIFY(!stored[0][1].isValid()); // Pais
        QVERIFY(!stored[0][8].isValid()); // convenio
        // A second save edits that row; it adds none.
        QTest::keyClick(form->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::Key_Space);
        // Were the window still in its "no row yet" state after the first save, this would count
        // 2.
        QCOMPARE(rows(kEmpresa).size(), 1);
    }

    void typedTextIsWrittenOnlyBySaving()
    {
        open(true);
        box(6)->setFocus();
        box(6)->selectAll();
        // Sixty nines are typed and fifty remain, so the limit works while typing and the column
        // never sees a longer text.
        QTest::keyClicks(box(6), QString(60, QLatin1Char('9')));
        QCOMPARE(box(6)->text(), QString(50, QLatin1Char('9'))); // the 51st character is refused
        QTest::keyClick(box(6), Qt::Key_Tab);                    // leaving the box puts the text into the row
        box(3)->selectAll();
        QTest::keyClicks(box(3), QStringLiteral("VILLA MARIA"));
        // Telefono has left its box by now, yet a separate query still finds the old number:
        // leaving a box changes the window's row, not the table.
        QCOMPARE(rows(QStringLiteral("SELECT Telefono FROM Empresa"))[0][0].toString(), QStringLiteral("0358-4620000"));
        QTest::keyClick(box(3), Qt::Key_Return); // Enter in a box: its text is saved with the rest
        QCOMPARE(messages->texts(), QStringList{kSaved});
        const auto stored = rows(QStringLiteral("SELECT Telefono, Ciudad, Pais, convenio FROM Empresa"));
        // Pais and convenio have no box, so their old values show that saving leaves such columns
        // as they were.
        QCOMPARE(stored[0], (QVariantList{QString(50, QLatin1Char('9')), QStringLiteral("VILLA MARIA"),
                                          QStringLiteral("ARGENTINA"), QStringLiteral("3021")}));
    }

    void escBringsBackTheColumnsValue()
    {
        open(true);
        box(4)->setFocus();
        // Only typed, not yet left: the edit exists in the box alone, and Esc can fetch the value
        // back from the row.
        QTest::keyClicks(box(4), QStringLiteral(" 99"));
        QTest::keyClick(box(4), Qt::Key_Escape);
        QCOMPARE(box(4)->text(), QStringLiteral("SOBREMONTE"));
        QCOMPARE(box(4)->selectedText(), QStringLiteral("SOBREMONTE"));
        QVERIFY(form->isVisible()); // Esc in a box does not close the window
        // Saving after Esc shows that the cancelled text is not kept somewhere and written later.
        QTest::keyClick(box(4), Qt::Key_Return);
        QCOMPARE(rows(QStringLiteral("SELECT Calle FROM Empresa"))[0][0].toString(), QStringLiteral("SOBREMONTE"));
    }

    // Closed without saving: the next opening shows what is stored, and the dropped text is never written.
    void closingWithoutSavingDropsTheChanges()
    {
        open(true);
        box(1)->setFocus();
        box(1)->selectAll();
        QTest::keyClicks(box(1), QStringLiteral("OTRA"));
        // Tab first moves the text into the row, so closing has to drop a changed row and not just
        // the contents of a box.
        QTest::keyClick(box(1), Qt::Key_Tab);
        form->close();
        form->show();
        QApplication::processEvents();
        QCOMPARE(box(1)->text(), QStringLiteral("ACME S.A."));
        // Saving after the reopening would write "OTRA" if the earlier change were still pending.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(rows(QStringLiteral("SELECT RazonSocial FROM Empresa"))[0][0].toString(), QStringLiteral("ACME S.A."));
    }

    // Changes made elsewhere show on the next opening.
    void showReadsTheRowAgain()
    {
        open(true);
        form->close();
        // Changed while the window is closed, so that only the reading done by the next show can
        // bring the 77 in.
        exec(QStringLiteral("UPDATE Empresa SET Altura = '77'"));
        form->show();
        QApplication::processEvents();
        QCOMPARE(box(5)->text(), QStringLiteral("77"));
    }

    // A write the data source refuses: the error report, no confirmation, the window open with the typed text.
    void failedSaveKeepsTheTypedText()
    {
        open(true);
        box(2)->setFocus();
        box(2)->selectAll();
        QTest::keyClicks(box(2), QStringLiteral("MENDOZA"));
        // The table is dropped after the window has read it and the text has been typed, so the
        // first statement to fail is the one sent by saving.
        exec(QStringLiteral("DROP TABLE Empresa"));
        QTest::keyClick(box(2), Qt::Key_Return);
        // Exactly one message, and it is the error report, so the confirmation cannot have been
        // shown as well.
        QCOMPARE(messages->records.size(), 1);
        QCOMPARE(messages->records[0].kind, qv::MessageKind::ErrorReport);
        QVERIFY(form->isVisible());
        QCOMPARE(box(2)->text(), QStringLiteral("MENDOZA"));
    }
};

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included after it or its
// meta-object code is missing at link time.
QV_TEST_MAIN(TestConfiguraEmpresa)
#include "test_configura_empresa.moc"
