// The settlement entry window on the offscreen platform: typing into its fields, leaving them, pressing "Guardar."
// and reading the stored row back from the database of this run's engine.

#include "database/TableObject.h"
#include "platform/Errors.h"
#include "platform/Messages.h"
#include "settlements/Boleta.h"
#include "settlements/Cifras.h"
#include "settlements/UnitCargarLiquidacion.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestMain.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>

using qv::MessageKind;

namespace {

const QDate kVto(2012, 6, 10);

// One stored settlement. The due date is kept apart as a QDate so that it is compared as a date
// and not through its text.
struct Fila
{
    QMap<QString, QString> texto; // column -> plain text
    QDate fecha;
};

// Opens its own TableObject on each call, so it reads what is in the database and not what the
// window holds. The tests take last() as the newest row.
QList<Fila> storedRows()
{
    qv::db::TableObject t(QStringLiteral("liquidaciones"));
    t.Open();
    QList<Fila> filas;
    for (t.First(); !t.Eof(); t.Next()) {
        Fila f;
        for (int c = 0; c < t.FieldCount(); ++c)
            f.texto.insert(t.columnDef(c).name.toLower(), t.FieldAt(c).AsString());
        f.fecha = t.FieldByName(QStringLiteral("fecha")).AsDateTime().date();
        filas << f;
    }
    return filas;
}

// Settlements of another period, so that the next new period is numbered `siguiente`.
void storeOthers(int cuantas)
{
    // The numbers are padded to eight digits, 1 becoming 00000001. With an empty table, 41 rows
    // make the next new period 00000042.
    QSqlQuery q(qv::db::dataSource());
    for (int i = 0; i < cuantas; ++i)
        QVERIFY(q.exec(QStringLiteral("INSERT INTO liquidaciones (Periodo, numero, numeropref) "
                                      "VALUES ('2011-01', '%1', '0002')")
                           .arg(i + 1, 8, 10, QLatin1Char('0'))));
}

// Without a text, counts the records of that kind; with one, just those whose text is equal. Each
// comparison adds 0 or 1.
int count(const qvtest::MessageRecorder& m, MessageKind kind, const QString& text = QString())
{
    int n = 0;
    for (const auto& r : m.records)
        n += r.kind == kind && (text.isEmpty() || r.text == text);
    return n;
}

} // namespace

// Works on the window through key and mouse events where the focus matters, since a field's leave
// rule runs when the focus goes elsewhere. init() builds a data source and a window for each test
// or data row. A QVERIFY that fails inside a helper returns from the helper alone, so the test
// goes on to its next statement.
class TestEntryWindow : public QObject
{
    Q_OBJECT

    TLiquidacionCargarForm* form = nullptr;

    // Moves the focus as a user does, so the leave rule of the field left runs.
    void focus(QWidget* w)
    {
        // hasFocus() needs an active window, which init() waits for.
        w->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QVERIFY(w->hasFocus());
    }
    void type(QLineEdit* e, const QString& text)
    {
        // The old text is deleted explicitly, because typing an empty string sends no key and
        // would leave it in place. The focus stays in the field, so its leave rule has not run yet
        // when this returns.
        focus(e);
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
    }
    // Types the text and leaves the field with Tab.
    void enter(QLineEdit* e, const QString& text)
    {
        type(e, text);
        QTest::keyClick(e, Qt::Key_Tab);
    }
    // The digits fill the day, month and year sections in turn, 10062012 for 10 June 2012, without
    // typing the slashes.
    void typeDate(const QDate& d)
    {
        focus(form->fecha);
        QTest::keyClicks(form->fecha, d.toString(QStringLiteral("ddMMyyyy")));
        QCOMPARE(form->fecha->date(), d);
    }
    // A mouse click moves the focus to the button before the save runs, so the field being left
    // applies its rule first.
    void press() { QTest::mouseClick(form->guardar, Qt::LeftButton); }

    // Period 2012-04, due date 10 June 2012, payroll 800.
    void workedFigures()
    {
        // The date is typed before the payroll because leaving the payroll works out the interest
        // from it: the fee is 1% of 800, 8,00, and with 1,07 of interest the total is 9,07. The
        // caller still has to enter payments that add up to 9,07 before a save.
        enter(form->periodo, QStringLiteral("2012-04"));
        typeDate(kVto);
        enter(form->masasalarial, QStringLiteral("800"));
        QCOMPARE(form->cuota->text(), QStringLiteral("8,00"));
        QCOMPARE(form->otros->text(), QStringLiteral("1,07"));
        QCOMPARE(form->totales->text(), QStringLiteral("9,07"));
    }

    // The state that a successful save returns the fields to: amounts at 0, free text at a dash,
    // today as the due date. PeriodoPorDefecto supplies the expected period, so it does not depend
    // on the day of the run.
    void checkDefaults()
    {
        QCOMPARE(form->periodo->text(), PeriodoPorDefecto(QDate::currentDate()));
        for (QLineEdit* e :
             {form->cuota, form->masasalarial, form->otros, form->otros2, form->totaltrabajado, form->totalempleados,
              form->Edit2, form->Edit5, form->Edit7, form->efectivo, form->totales})
            QCOMPARE(e->text(), QStringLiteral("0"));
        for (QLineEdit* e : {form->lugar, form->Edit1, form->Edit4, form->Edit3})
            QCOMPARE(e->text(), QStringLiteral("-"));
        QCOMPARE(form->fecha->date(), QDate::currentDate());
        QCOMPARE(form->Edit6->text(), QStringLiteral("Cargo de la casa"));
    }

private slots:
    void init()
    {
        QV_SKIP_UNLESS_ENGINE(qvtest::testEngine());
        qvtest::makeDataSource(qvtest::testEngine(), QStringLiteral("3021"));
        form = new TLiquidacionCargarForm;
        // saveAtOnceStoresZeros shows the window itself through exec(). The others need it active,
        // since focus cannot be given in an inactive window. The QByteArray makes the name compare
        // by content and not by pointer.
        if (QTest::currentTestFunction() != QByteArray("saveAtOnceStoresZeros")) {
            form->show();
            QVERIFY(QTest::qWaitForWindowActive(form));
        }
    }
    void cleanup()
    {
        // The window holds a table, so it goes before the data source is closed. Setting the
        // pointer to null keeps a later delete harmless if init() stops before building a new
        // window.
        delete form;
        form = nullptr;
        qv::db::closeDataSource();
    }

    void layoutAndTabOrder()
    {
        QCOMPARE(form->windowTitle(), QStringLiteral("Cargar Liquidación."));
        QCOMPARE(form->GroupBox1->title(), QStringLiteral("Datos del pago."));
        QCOMPARE(form->guardar->text(), QStringLiteral("Guardar."));
        QVERIFY(!form->guardar->icon().isNull());
        QVERIFY(!form->Label16->isVisible());
        QVERIFY(form->findChild<QDateEdit*>(QStringLiteral("fecha"))->calendarPopup());
        QCOMPARE(form->fecha->displayFormat(), QStringLiteral("dd/MM/yyyy"));

        // Captions beside their fields.
        QMap<QString, QString> rotulos;
        QStringList titulos;
        // A caption belongs to a field through its buddy, so the map goes from the field's object
        // name to the label text. Edit1 and Edit4 have the same caption and need separate entries.
        for (QLabel* l : form->findChildren<QLabel*>()) {
            titulos << l->text();
            if (l->buddy())
                rotulos.insert(l->buddy()->objectName(), l->text());
        }
        const QList<QPair<QString, QString>> esperados = {
            {"periodo", "Periodo."},
            {"masasalarial", "Masa Salarial"},
            {"cuota", "Cuota Social."},
            {"otros", "Otros (Intereses)."},
            {"otros2", "Otros 2."},
            {"totales", "Totales."},
            {"totaltrabajado", "Total Trabajado."},
            {"totalempleados", "Total de Empleados"},
            {"efectivo", "Efectivo."},
            {"Edit1", "Cheque Giro Nº      Banco."},
            {"Edit4", "Cheque Giro Nº      Banco."},
            {"Edit7", "TOTAL $"},
            {"lugar", "Lugar."},
            {"fecha", "Fecha (Vto. de Pago)"},
        };
        for (const auto& [campo, rotulo] : esperados)
            QCOMPARE(rotulos.value(campo), rotulo);
        QVERIFY(titulos.contains(QStringLiteral("Montos.")));

        // Not editable, and passed over by Tab.
        for (const char* nombre : {"cuota", "totales", "Edit7", "Edit6"}) {
            auto* e = form->findChild<QLineEdit*>(QString::fromLatin1(nombre));
            QVERIFY2(e && e->isReadOnly() && e->focusPolicy() == Qt::NoFocus, nombre);
        }
        for (const char* nombre : {"periodo", "masasalarial", "otros", "otros2", "totaltrabajado", "totalempleados",
                                   "efectivo", "Edit1", "Edit2", "Edit4", "Edit3", "Edit5", "lugar"})
            QVERIFY2(!form->findChild<QLineEdit*>(QString::fromLatin1(nombre))->isReadOnly(), nombre);
        for (QObject* o : {static_cast<QObject*>(form->Edit1), static_cast<QObject*>(form->Edit2),
                           static_cast<QObject*>(form->Edit7), static_cast<QObject*>(form->fecha)})
            QCOMPARE(o->parent(), form->GroupBox1);

        // Tab from the first field walks the stops in order (the date picker's sections count as one stop).
        focus(form->periodo);
        QStringList paradas{form->focusWidget()->objectName()};
        // The limit of 30 presses ends the walk if the button is not reached. The focus can sit on
        // an unnamed inner widget, so the nearest named parent is taken, and a name equal to the
        // last stop is dropped: Tab moves through the day, month and year of fecha as one stop.
        for (int i = 0; i < 30 && paradas.last() != QLatin1String("guardar"); ++i) {
            QTest::keyClick(form->focusWidget(), Qt::Key_Tab);
            QWidget* w = form->focusWidget();
            while (w && w->objectName().isEmpty())
                w = w->parentWidget();
            if (w && w->objectName() != paradas.last())
                paradas << w->objectName();
        }
        QCOMPARE(paradas,
                 (QStringList{"periodo", "masasalarial", "otros", "otros2", "totaltrabajado", "totalempleados",
                              "efectivo", "Edit1", "Edit2", "Edit4", "Edit3", "Edit5", "lugar", "fecha", "guardar"}));
    }

    void saveAtOnceStoresZeros()
    {
        qvtest::MessageRecorder m;
        // Shown modally, as the ribbon action shows it.
        QTimer::singleShot(0, form, [this] {
            // Runs inside the modal loop started by exec() below; accept() is what ends it.
            press();
            form->accept();
        });
        form->exec();

        const QString periodo = PeriodoPorDefecto(QDate::currentDate());
        QCOMPARE(m.records.size(), 1);
        QCOMPARE(m.records[0].kind, MessageKind::Confirmation);
        QCOMPARE(m.records[0].caption, QStringLiteral("BIEN"));
        QCOMPARE(m.records[0].text, QStringLiteral("LIQUIDACIÓN REGISTRADA CORRECTAMENTE"));
        const QList<Fila> filas = storedRows();
        QCOMPARE(filas.size(), 1);
        const auto& f = filas[0].texto;
        QCOMPARE(f["periodo"], periodo);
        for (const char* c : {"cuota", "otros", "otros2", "totaltrabajado", "totalempleados", "efectivo",
                              "chequecasamonto", "chequemonto", "totales", "masasalarial"})
            QVERIFY2(f[QString::fromLatin1(c)] == QLatin1String("0"), c);
        for (const char* c : {"lugar", "chequecasanum", "chequenum", "chequebco"})
            QVERIFY2(f[QString::fromLatin1(c)] == QLatin1String("-"), c);
        QCOMPARE(filas[0].fecha, QDate::currentDate());
        QCOMPARE(f["numeropref"], QStringLiteral("0001"));
        QCOMPARE(f["numero"], QStringLiteral("00000001"));
        QCOMPARE(f["barcode"], ArmaCodigoBarras(QStringLiteral("3021"), periodo, QStringLiteral("000100000001"),
                                                QStringLiteral("0"), QDate::currentDate()));
        QCOMPARE(form->Label16->text(), QStringLiteral("000100000001"));
    }

    void totalsMustAgree()
    {
        qvtest::MessageRecorder m;
        // Leaving the payroll rewrites totales as 0,00 while Edit7 keeps its 0. The two are equal
        // as amounts, yet the save refuses them, so the comparison is of the texts. Label16 stays
        // empty because the refusal comes before a slip number is given.
        enter(form->masasalarial, QStringLiteral("0"));
        QCOMPARE(form->totales->text(), QStringLiteral("0,00"));
        QCOMPARE(form->Edit7->text(), QStringLiteral("0"));
        press();
        QCOMPARE(m.records.size(), 1);
        QCOMPARE(m.records[0].kind, MessageKind::Refusal);
        QCOMPARE(m.records[0].caption, QStringLiteral("ERROR"));
        QCOMPARE(m.records[0].text, QStringLiteral("LOS TOTALES DEBEN SER IGUALES"));
        QVERIFY(storedRows().isEmpty());
        QCOMPARE(form->Label16->text(), QString());
        QCOMPARE(form->totales->text(), QStringLiteral("0,00"));
    }

    // Both rows pay the same 9,07, as 5 + 4,07 or in cash alone, so the rest of the expected row,
    // barcode included, is shared.
    void workedExample_data()
    {
        QTest::addColumn<QString>("efectivo");
        QTest::addColumn<QString>("cheque");
        QTest::newRow("cash and a cheque on another bank") << "5"
                                                           << "4,07";
        QTest::newRow("cash alone") << "9,07"
                                    << "0";
    }
    void workedExample()
    {
        QFETCH(QString, efectivo);
        QFETCH(QString, cheque);
        storeOthers(41); // the newest id is 41: the new period is numbered 42
        form->FormShow();
        qvtest::MessageRecorder m;

        workedFigures();
        enter(form->efectivo, efectivo);
        // A cheque of 0 leaves the cheque fields untouched, and the bank is then stored as the
        // default dash.
        if (cheque != QLatin1String("0")) {
            enter(form->Edit4, QStringLiteral("4471"));
            enter(form->Edit3, QStringLiteral("GALICIA"));
            enter(form->Edit5, cheque);
        }
        QCOMPARE(form->Edit7->text(), QStringLiteral("9,07"));
        enter(form->totalempleados, QStringLiteral("2"));
        press();

        QCOMPARE(m.texts(), QStringList{QStringLiteral("LIQUIDACIÓN REGISTRADA CORRECTAMENTE")});
        const QList<Fila> filas = storedRows();
        QCOMPARE(filas.size(), 42);
        const auto& f = filas.last().texto;
        // Reads as 3021 agreement, 201204 period, 0001 and 00000042 slip, 00000000907 for the 9,07
        // total in cents, 20120610 due date, and one closing digit.
        QCOMPARE(f["barcode"], QStringLiteral("302120120400010000004200000000907201206105"));
        QCOMPARE(f["numero"], QStringLiteral("00000042"));
        QCOMPARE(f["numeropref"], QStringLiteral("0001"));
        QCOMPARE(f["periodo"], QStringLiteral("2012-04"));
        QCOMPARE(f["masasalarial"], QStringLiteral("800"));
        // The column gives back 8 where the field showed 8,00; the decimals of 1,07 keep their
        // comma.
        QCOMPARE(f["cuota"], QStringLiteral("8"));
        QCOMPARE(f["otros"], QStringLiteral("1,07"));
        QCOMPARE(f["totales"], QStringLiteral("9,07"));
        QCOMPARE(f["efectivo"], efectivo);
        QCOMPARE(f["chequemonto"], cheque);
        QCOMPARE(f["chequebco"], cheque == QLatin1String("0") ? QStringLiteral("-") : QStringLiteral("GALICIA"));
        QCOMPARE(f["totalempleados"], QStringLiteral("2"));
        QCOMPARE(filas.last().fecha, kVto);

        // Back on the defaults, with the last slip number kept.
        checkDefaults();
        QCOMPARE(form->Label16->text(), QStringLiteral("000100000042"));
    }

    void dateChangeRefreshesInterestOnly()
    {
        qvtest::MessageRecorder m;
        workedFigures();
        enter(form->efectivo, QStringLiteral("9,07"));

        // A date written from code (a copied settlement) recomputes nothing.
        form->fijaFecha(QDateTime(QDate(2013, 4, 16), QTime(0, 0)));
        QCOMPARE(form->otros->text(), QStringLiteral("1,07"));

        typeDate(QDate(2012, 5, 20));
        QCOMPARE(form->otros->text(), QStringLiteral("0,13"));
        // Moving through the open calendar is the user's change too.
        QTest::mouseClick(form->fecha, Qt::LeftButton, {}, QPoint(form->fecha->width() - 4, form->fecha->height() / 2));
        QTRY_VERIFY(form->fecha->calendarWidget()->isVisible());
        // The open popup has taken the focus, so the keys go to the focused widget and not to
        // fecha. Right moves from the 20th to the 21st, and Return picks that day and closes the
        // calendar.
        QWidget* calendario = QApplication::focusWidget();
        QTest::keyClick(calendario, Qt::Key_Right);
        QTest::keyClick(calendario, Qt::Key_Return);
        QTRY_VERIFY(!form->fecha->calendarWidget()->isVisible());
        QCOMPARE(form->fecha->date(), QDate(2012, 5, 21));
        QCOMPARE(form->otros->text(), QStringLiteral("0,16"));
        // The total keeps the value worked out for 10 June, and since it still equals the 9,07
        // paid in cash, the save goes through.
        QCOMPARE(form->totales->text(), QStringLiteral("9,07"));
        press();
        QCOMPARE(m.texts(), QStringList{QStringLiteral("LIQUIDACIÓN REGISTRADA CORRECTAMENTE")});
        const auto f = storedRows().value(0).texto;
        QCOMPARE(f["cuota"], QStringLiteral("8"));
        QCOMPARE(f["otros"], QStringLiteral("0,16"));
        QCOMPARE(f["totales"], QStringLiteral("9,07")); // not 8,13: the totals were not refreshed
    }

    void secondSaveOfThePeriod_data()
    {
        QTest::addColumn<bool>("reabrir");
        QTest::newRow("window kept open") << false;
        QTest::newRow("window closed and opened again") << true;
    }
    // Three saves of one period after four other rows: the first gets 0001 with 00000005, the next
    // two get 0002 with the same 00000005. The number belongs to the period, and the prefix sets
    // later slips apart from the first.
    void secondSaveOfThePeriod()
    {
        QFETCH(bool, reabrir);
        storeOthers(4);
        qvtest::MessageRecorder m;
        m.answerQuestions([](const QString&) { return true; }); // "¿GUARDAR OTRA?"
        for (int i = 0; i < 3; ++i) {
            if (reabrir && i > 0) {
                form->hide();
                form->show();
                QApplication::setActiveWindow(form); // the offscreen platform does not activate it again
                QVERIFY(form->isActiveWindow());
            }
            // Typed on each pass because a save puts the default period back. The click on the
            // button then leaves the field.
            type(form->periodo, QStringLiteral("2012-04"));
            press();
        }
        QCOMPARE(count(m, MessageKind::Confirmation), 3);
        const QList<Fila> filas = storedRows();
        QCOMPARE(filas.size(), 7);
        QCOMPARE(filas[4].texto["numeropref"] + filas[4].texto["numero"], QStringLiteral("000100000005"));
        QCOMPARE(filas[5].texto["numeropref"] + filas[5].texto["numero"], QStringLiteral("000200000005"));
        QCOMPARE(filas[6].texto["numeropref"] + filas[6].texto["numero"], QStringLiteral("000200000005"));
        QCOMPARE(form->Label16->text(), QStringLiteral("000200000005"));
    }

    // A period that has a settlement asks first, naming the slip of its first one; No stores nothing and leaves
    // the fields as typed, Yes stores under prefix 0002. The first save of a period asks nothing.
    void secondSaveAsksFirst_data()
    {
        QTest::addColumn<bool>("respuesta");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }
    void secondSaveAsksFirst()
    {
        QFETCH(bool, respuesta);
        storeOthers(3);
        qvtest::MessageRecorder m;
        QStringList preguntas;
        m.answerQuestions([&](const QString& texto) {
            preguntas << texto;
            return respuesta;
        });
        workedFigures();
        enter(form->efectivo, QStringLiteral("9,07"));
        press();
        // The first save meets no settlement of 2012-04, so no question is due. It becomes slip
        // 0001-00000004, after three other rows, and that is the slip the second save has to name.
        QCOMPARE(count(m, MessageKind::Question), 0);
        QCOMPARE(count(m, MessageKind::Confirmation, QStringLiteral("LIQUIDACIÓN REGISTRADA CORRECTAMENTE")), 1);
        m.clear();

        workedFigures();
        enter(form->efectivo, QStringLiteral("9,07"));
        // 7 marks the second settlement: it must still be in the field after No, and in the stored
        // row after Yes.
        enter(form->totalempleados, QStringLiteral("7"));
        press();
        QCOMPARE(preguntas,
                 QStringList{QStringLiteral(
                     "YA EXISTE UNA LIQUIDACIÓN DEL PERIODO 2012-04 (BOLETA 0001-00000004). ¿GUARDAR OTRA?")});
        QCOMPARE(count(m, MessageKind::Question), 1);
        const QList<Fila> filas = storedRows();
        if (!respuesta) {
            QCOMPARE(m.records.size(), 1); // the question alone
            QCOMPARE(filas.size(), 4);
            QCOMPARE(form->totalempleados->text(), QStringLiteral("7"));
            QCOMPARE(form->masasalarial->text(), QStringLiteral("800"));
        } else {
            QCOMPARE(count(m, MessageKind::Confirmation, QStringLiteral("LIQUIDACIÓN REGISTRADA CORRECTAMENTE")), 1);
            QCOMPARE(filas.size(), 5);
            QCOMPARE(filas[4].texto["numeropref"] + filas[4].texto["numero"], QStringLiteral("000200000004"));
            QCOMPARE(filas[4].texto["totalempleados"], QStringLiteral("7"));
            checkDefaults();
        }
    }

    // campo is both the object name of the field and, in lower case, the column that refuses the
    // value; correcto is what the second save stores in it.
    void valueTheColumnRefuses_data()
    {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("correcto");
        QTest::newRow("employees not a whole number") << "totalempleados"
                                                      << "abc"
                                                      << "3";
        QTest::newRow("amount with two commas") << "otros2"
                                                << "1,,5"
                                                << "0";
        QTest::newRow("total worked with letters") << "totaltrabajado"
                                                   << "12x"
                                                   << "12";
    }
    void valueTheColumnRefuses()
    {
        QFETCH(QString, campo);
        QFETCH(QString, valor);
        QFETCH(QString, correcto);
        auto* e = form->findChild<QLineEdit*>(campo);
        qvtest::MessageRecorder m;
        type(e, valor);
        press(); // an amount's own leave rule reports its conversion first; the totals still agree

        QVERIFY(!m.records.isEmpty());
        // Only the last record is examined, because otros2 may have reported its own conversion
        // before the save did.
        QCOMPARE(m.records.last().kind, MessageKind::ErrorReport);
        QCOMPARE(m.records.last().caption, QStringLiteral("Quelvora"));
        QCOMPARE(count(m, MessageKind::Confirmation), 0);
        QCOMPARE(count(m, MessageKind::Refusal), 0);
        QVERIFY(storedRows().isEmpty());
        QCOMPARE(e->text(), valor);
        QCOMPARE(form->totales->text(), QStringLiteral("0"));
        QCOMPARE(form->periodo->text(), PeriodoPorDefecto(QDate::currentDate()));
        QCOMPARE(form->Label16->text(), QStringLiteral("000100000001")); // the numbering got that far

        // Nothing stays pending: the next correct save stores exactly one row.
        m.clear();
        type(e, correcto);
        // Leaving the payroll writes totales as 0,00, so the cash is entered too: leaving it
        // rewrites Edit7 in the same form and the texts agree.
        enter(form->masasalarial, QStringLiteral("0"));
        enter(form->efectivo, QStringLiteral("0"));
        press();
        QCOMPARE(m.texts(), QStringList{QStringLiteral("LIQUIDACIÓN REGISTRADA CORRECTAMENTE")});
        const QList<Fila> filas = storedRows();
        QCOMPARE(filas.size(), 1);
        QCOMPARE(filas[0].texto[campo.toLower()], correcto);
        QCOMPARE(filas[0].texto["totales"], QStringLiteral("0"));
    }

    // Each row breaks one part of the barcode. mensaje is the start of the expected text, as the
    // end is not compared. 2O12-04 has the letter O for a zero, and 30A1 has the right length but
    // a character the code does not take.
    void barcodeLimitsRefuse_data()
    {
        QTest::addColumn<QString>("convenio");
        QTest::addColumn<QString>("periodo");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("no company row") << QString() << "2012-04" << kErrorSinEmpresa;
        QTest::newRow("short agreement code") << "302"
                                              << "2012-04"
                                              << "EL CÓDIGO DE CONVENIO";
        QTest::newRow("short period") << "3021"
                                      << "2012-4"
                                      << "EL PERIODO '2012-4'";
        QTest::newRow("letters in the period") << "3021"
                                               << "2O12-04"
                                               << "EL PERIODO '2O12-04' NO ES VÁLIDO";
        QTest::newRow("month 13") << "3021"
                                  << "2024-13"
                                  << "EL PERIODO '2024-13' NO ES VÁLIDO";
        QTest::newRow("month 00") << "3021"
                                  << "0000-00"
                                  << "EL PERIODO '0000-00' NO ES VÁLIDO";
        QTest::newRow("letters in the agreement code") << "30A1"
                                                       << "2012-04"
                                                       << "EL CÓDIGO DE BARRAS NO ADMITE 'A'";
    }
    void barcodeLimitsRefuse()
    {
        QFETCH(QString, convenio);
        QFETCH(QString, periodo);
        QFETCH(QString, mensaje);
        // The window from init() was built on a data source with the code 3021, so it is deleted
        // before the new source is made and replaced by one built on that source.
        delete form;
        qvtest::makeDataSource(qvtest::testEngine(), convenio);
        if (!convenio.isEmpty() && convenio.size() < 4) {
            QSqlQuery q(qv::db::dataSource());
            QVERIFY(q.exec(QStringLiteral("UPDATE Empresa SET convenio = '%1'").arg(convenio)));
        }
        form = new TLiquidacionCargarForm;
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form));
        qvtest::MessageRecorder m;
        type(form->periodo, periodo);
        press();
        QVERIFY(!m.records.isEmpty());
        // The leave rule of the period may have reported first, so the last message is the save's.
        QVERIFY2(m.records.last().text.startsWith(mensaje), qPrintable(m.records.last().text));
        QCOMPARE(count(m, MessageKind::Confirmation), 0);
        QVERIFY(storedRows().isEmpty());
        QCOMPARE(form->periodo->text(), periodo);
    }

    // The second row has a valid employee count, so the refusal can only come from the hours.
    void negativeCountsRefuse_data()
    {
        QTest::addColumn<QString>("empleados");
        QTest::addColumn<QString>("trabajado");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("employees") << "-1"
                                   << "0"
                                   << "EL TOTAL DE EMPLEADOS NO PUEDE SER NEGATIVO";
        QTest::newRow("hours") << "2"
                               << "-160"
                               << "EL TOTAL TRABAJADO NO PUEDE SER NEGATIVO";
    }
    void negativeCountsRefuse()
    {
        QFETCH(QString, empleados);
        QFETCH(QString, trabajado);
        QFETCH(QString, mensaje);
        qvtest::MessageRecorder m;
        type(form->periodo, QStringLiteral("2012-04"));
        type(form->totalempleados, empleados);
        type(form->totaltrabajado, trabajado);
        press();
        QCOMPARE(m.records.size(), 1);
        QCOMPARE(m.records.last().kind, MessageKind::Refusal);
        QVERIFY2(m.records.last().text.startsWith(mensaje), qPrintable(m.records.last().text));
        QVERIFY(storedRows().isEmpty());
        QCOMPARE(form->totalempleados->text(), empleados);
    }

    // A click from code does not move the focus: the save itself runs the leave rule of the field, once.
    void leaveRuleRunsOnceBeforeTheSave_data()
    {
        QTest::addColumn<bool>("raton");
        QTest::newRow("mouse click") << true;
        QTest::newRow("click from code") << false;
    }
    void leaveRuleRunsOnceBeforeTheSave()
    {
        QFETCH(bool, raton);
        qvtest::MessageRecorder m;
        // 2012-0- is refused by the leave rule with its own message. The click from code leaves
        // the focus in the field, so the save has to run the rule itself; with the mouse it has
        // already run. In both cases a second run would raise the count above 1.
        type(form->periodo, QStringLiteral("2012-0-"));
        if (raton)
            press();
        else
            form->guardar->click();
        QCOMPARE(count(m, MessageKind::Refusal, QStringLiteral("FORMATO DE PERIODO INCORRECTO")), 1);
        QCOMPARE(count(m, MessageKind::Plain), 1);

        // Leaving masasalarial through the button refreshes the totals before they are compared.
        m.clear();
        enter(form->periodo, QStringLiteral("2012-04"));
        // Before the rule runs, both totals are the text 0 and would agree. The refusal therefore
        // proves that leaving the payroll first turned totales into 0,00.
        type(form->masasalarial, QStringLiteral("0"));
        if (raton)
            press();
        else
            form->guardar->click();
        // Holds for the click from code as well, so the save moves the focus to the button itself.
        QCOMPARE(form->guardar->hasFocus(), true);
        QCOMPARE(m.texts(), QStringList{QStringLiteral("LOS TOTALES DEBEN SER IGUALES")});
    }

    void failedRuleKeepsFields()
    {
        qvtest::MessageRecorder m;
        enter(form->periodo, QStringLiteral("2012-04"));
        enter(form->masasalarial, QStringLiteral("800"));
        // The due date is still today, so the interest depends on the day of the run. The values
        // are therefore read from the fields and not written as constants.
        const QString otros = form->otros->text();
        const QString totales = form->totales->text();
        // An empty payroll does not convert. The rule stops before it writes the other fields,
        // which is why fee, interest and total are still those of 800.
        enter(form->masasalarial, QString());
        QCOMPARE(m.records.size(), 1);
        QCOMPARE(m.records[0].kind, MessageKind::ErrorReport);
        QCOMPARE(form->masasalarial->text(), QString());
        QCOMPARE(form->cuota->text(), QStringLiteral("8,00"));
        QCOMPARE(form->otros->text(), otros);
        QCOMPARE(form->totales->text(), totales);

        // A period that does not convert: the cleaned amount and the fee are written, nothing after.
        m.clear();
        enter(form->periodo, QStringLiteral("05-2012"));
        // The point becomes a decimal comma, so 1.250 is read as 1,250 and its 1% fee is 0,01. The
        // period is needed for the interest, and the rule stops there, leaving interest and total
        // as they were.
        enter(form->masasalarial, QStringLiteral("1.250"));
        QCOMPARE(form->masasalarial->text(), QStringLiteral("1,250"));
        QCOMPARE(form->cuota->text(), QStringLiteral("0,01"));
        QCOMPARE(form->otros->text(), otros);
        QCOMPARE(form->totales->text(), totales);
        QCOMPARE(count(m, MessageKind::ErrorReport), 2); // leaving the period, then the payroll
    }

    void afterSaveStepRunsBeforeTheDefaults()
    {
        qvtest::MessageRecorder m;
        QString visto;
        qint64 clave = 0;
        // visto records what the step meets when it runs: the period as typed, the confirmation
        // already shown, and the number of the stored row. The table is closed and opened again to
        // read the new row, and its id must equal the key passed in.
        form->setAlGuardar([&](qint64 id) {
            clave = id;
            visto = form->periodo->text() + QLatin1Char('/') + m.texts().join(QLatin1Char('/'));
            form->liquidaciones->Close();
            form->liquidaciones->Open();
            form->liquidaciones->Last();
            visto += QLatin1Char('/') + form->liquidaciones->FieldByName(QStringLiteral("numero")).AsString();
            QCOMPARE(id, form->liquidaciones->FieldByName(QStringLiteral("id")).AsInteger());
        });
        type(form->periodo, QStringLiteral("2012-04"));
        press();
        QCOMPARE(visto, QStringLiteral("2012-04/LIQUIDACIÓN REGISTRADA CORRECTAMENTE/00000001"));
        checkDefaults();

        // An error in it ends the save there: the saved values stay in the fields.
        QVERIFY(clave > 0);
        // The row is already stored when this step throws, so two rows exist afterwards. The error
        // skips the return to the defaults, which keeps 2012-05 in the field.
        form->setAlGuardar([](qint64) { throw qv::IoError(QStringLiteral("NO EXISTE boleta.rav")); });
        type(form->periodo, QStringLiteral("2012-05"));
        press();
        QCOMPARE(m.records.last().kind, MessageKind::ErrorReport);
        QCOMPARE(form->periodo->text(), QStringLiteral("2012-05"));
        QCOMPARE(storedRows().size(), 2);
    }
};

QV_TEST_MAIN(TestEntryWindow)
#include "test_entry_window.moc"
