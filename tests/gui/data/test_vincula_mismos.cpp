/*
 * Checks how the linking window attaches employees to a settlement: by taking over those of the
 * latest earlier period, or by a typed name, with a suggestion when the name is not found.
 * Settlements and links are written straight to the tables, then turn() shows the window modally,
 * runs one action in it and gives back the dialog's result. The same window serves the turns of a
 * test, since the series state that iniciaSerie() resets and serieTerminada() reports lives in it.
 */
#include "people/UnitVinculaEmpleados.h"
#include "tests/gui/people/PeopleFixture.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestMain.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <memory>

using namespace peopletest;

namespace {

// MAX(id) names the row just inserted because ids grow with each insert and nothing else writes in
// between.
int addSettlement(const QString& periodo, int declarados)
{
    exec(QStringLiteral("INSERT INTO liquidaciones (Periodo, totalempleados) VALUES (?, ?)"), {periodo, declarados});
    return rows(QStringLiteral("SELECT MAX(id) FROM liquidaciones")).at(0).at(0).toInt();
}

void link(int liq, int emp)
{
    exec(QStringLiteral("INSERT INTO liquidacionesEmp (liquidacion, empleado) VALUES (?, ?)"), {liq, emp});
}

// Repeated links are kept in the list, so that linking someone twice shows up as a longer result.
QList<int> linked(int liq)
{
    QList<int> out;
    for (const auto& r :
         rows(QStringLiteral("SELECT empleado FROM liquidacionesEmp WHERE liquidacion = %1 ORDER BY id").arg(liq)))
        out << r.at(0).toInt();
    return out;
}

} // namespace

class TestVinculaMismos : public QObject
{
    Q_OBJECT
    std::unique_ptr<qvtest::MessageRecorder> messages;
    std::unique_ptr<TvinculaEmpleadosForm> form;

    // One window of the road: shown modally, `accion` run inside it. Returns the dialog's result.
    int turn(int liq, const std::function<void()>& accion)
    {
        form->liq->setText(QString::number(liq));
        // Queued before exec() and run by its event loop. Capturing by reference holds because
        // exec() does not return until the window closes. If the action accepted the dialog, it is
        // hidden by then and reject() is skipped; otherwise reject() ends a loop that nothing else
        // would leave, so Rejected means the window had stayed open.
        QTimer::singleShot(0, this, [&] {
            accion();
            if (form->isVisible())
                form->reject();
        });
        return form->exec();
    }

private slots:
    void init()
    {
        QV_SKIP_UNLESS_ENGINE(qvtest::testEngine());
        messages = std::make_unique<qvtest::MessageRecorder>();
        qvtest::makeDataSource(qvtest::testEngine());
        form = std::make_unique<TvinculaEmpleadosForm>();
    }
    void cleanup()
    {
        form.reset();
        messages.reset();
    }

    // Three people are linked to the previous settlement. Declaring 2 takes just two of them;
    // declaring 5 still yields 3, so the series is not finished.
    void previousSettlement_data()
    {
        QTest::addColumn<int>("declarados");
        QTest::addColumn<int>("yaVinculados"); // of the previous ones, linked by hand before the button
        QTest::addColumn<int>("esperados");    // links of the new settlement afterwards
        QTest::addColumn<bool>("terminada");
        QTest::newRow("as many as before") << 3 << 0 << 3 << true;
        QTest::newRow("fewer declared: the first ones") << 2 << 0 << 2 << true;
        QTest::newRow("one already linked is not linked twice") << 3 << 1 << 3 << true;
        QTest::newRow("more declared than before") << 5 << 0 << 3 << false;
    }
    void previousSettlement()
    {
        QFETCH(int, declarados);
        QFETCH(int, yaVinculados);
        QFETCH(int, esperados);
        QFETCH(bool, terminada);
        const int a = addEmployee(QStringLiteral("A")), b = addEmployee(QStringLiteral("B")),
                  c = addEmployee(QStringLiteral("C")), d = addEmployee(QStringLiteral("D"));
        addEmployee(QStringLiteral("E"));
        // Older period, then the latest earlier one (linked b, c, a), then a later period.
        const int viejo = addSettlement(QStringLiteral("2024-03"), 1);
        link(viejo, d);
        const int anterior = addSettlement(QStringLiteral("2024-04"), 3);
        for (int vinculado : {b, c, a})
            link(anterior, vinculado);
        // 2024-06 is stored after 2024-04, so picking the newest id in place of the latest earlier
        // period would bring in D, which the loop over got rejects.
        const int posterior = addSettlement(QStringLiteral("2024-06"), 1);
        link(posterior, d);
        const int nueva = addSettlement(QStringLiteral("2024-05"), declarados);
        // With C linked beforehand, the button has to add just A and B to reach 3.
        if (yaVinculados)
            link(nueva, c);

        form->iniciaSerie();
        const int result = turn(nueva, [&] { form->mismos->click(); });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(form->serieTerminada(), terminada);
        QCOMPARE(messages->records.size(), 1);
        QCOMPARE(messages->records[0].caption, QStringLiteral("BIEN"));
        const QList<int> got = linked(nueva);
        QCOMPARE(got.size(), esperados);
        QCOMPARE(QSet<int>(got.begin(), got.end()).size(), got.size()); // nobody twice
        for (int e : got)
            QVERIFY(e == a || e == b || e == c);
        // 5 declared less 3 linked leaves 2 missing. Typing d, in lower case, brings the links to
        // 4 and the series stays open; e makes 5 and finishes it.
        if (!terminada) {
            QVERIFY(messages->records[0].text.contains(QStringLiteral("FALTAN 2 DE LOS 5 DECLARADOS")));
            // The remaining windows go on; once the declared count is reached the road may stop.
            turn(nueva, [&] {
                form->empleado->setEditText(QStringLiteral("d"));
                form->Vincular->click();
            });
            QVERIFY(!form->serieTerminada());
            turn(nueva, [&] {
                form->empleado->setEditText(QStringLiteral("e"));
                form->Vincular->click();
            });
            QVERIFY(form->serieTerminada());
            QCOMPARE(linked(nueva).size(), 5);
        }
        form->iniciaSerie();
        QVERIFY(!form->serieTerminada());
    }

    void nothingToTake()
    {
        const int e = addEmployee(QStringLiteral("A"));
        const int primera = addSettlement(QStringLiteral("2024-05"), 1);
        // The first settlement of all: no earlier period.
        form->iniciaSerie();
        QCOMPARE(turn(primera, [&] { form->mismos->click(); }), int(QDialog::Rejected));
        QCOMPARE(messages->texts(),
                 QStringList{QStringLiteral("NO HAY UNA LIQUIDACIÓN DE UN PERIODO ANTERIOR A 2024-05")});
        QVERIFY(!form->serieTerminada());
        // An earlier one whose employees are all linked already: nothing to add, the window stays.
        const int segunda = addSettlement(QStringLiteral("2024-06"), 2);
        link(primera, e);
        link(segunda, e);
        messages->clear();
        QCOMPARE(turn(segunda, [&] { form->mismos->click(); }), int(QDialog::Rejected));
        QCOMPARE(messages->records.size(), 1);
        QCOMPARE(messages->records[0].caption, QStringLiteral("ERROR"));
        QCOMPARE(linked(segunda), QList<int>{e});
    }

    // The stored names keep lower-case accents, and a near match is suggested in the message but
    // not linked.
    void nearNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // GOMEZ, JUANA is stored too and has no accent, yet the suggestion is GóMEZ, JUAN, which
        // differs in the accent alone.
        QTest::newRow("accent and case") << "GOMEZ, JUAN"
                                         << "EMPLEADO NO ENCONTRADO. ¿QUISO DECIR: GóMEZ, JUAN?";
        QTest::newRow("upper-case accent typed")
            << QStringLiteral("NÚÑEZ, EVA") << QStringLiteral("EMPLEADO NO ENCONTRADO. ¿QUISO DECIR: NúñEZ, EVA?");
        // A missing E, a doubled space and lower case together still lead to the same person.
        QTest::newRow("a letter missing, two spaces") << "gomz,  juan"
                                                      << "EMPLEADO NO ENCONTRADO. ¿QUISO DECIR: GóMEZ, JUAN?";
        QTest::newRow("nothing near") << "ZZZ"
                                      << "EMPLEADO NO ENCONTRADO";
    }
    void nearNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        addEmployee(QStringLiteral("GóMEZ, JUAN"));
        addEmployee(QStringLiteral("GOMEZ, JUANA"));
        addEmployee(QStringLiteral("NúñEZ, EVA"));
        const int liq = addSettlement(QStringLiteral("2024-05"), 1);
        QCOMPARE(turn(liq,
                      [&] {
                          form->empleado->setEditText(typed);
                          form->Vincular->click();
                      }),
                 int(QDialog::Rejected));
        QCOMPARE(messages->texts(), QStringList{message});
        QVERIFY(linked(liq).isEmpty());
    }
};

QV_TEST_MAIN(TestVinculaMismos)
#include "test_vincula_mismos.moc"
