/*
 * Follows a message from the code that raises it to where the user sees it. The show functions and
 * runHandler turn a text or an exception into a record with kind, caption, text and detail; a test
 * hook takes it first, else the installed presenter draws a modal box, and with no presenter it
 * goes to the error output. Tests of wording therefore use a MessageRecorder, whose lifetime
 * decides how long boxes are held back, while tests of boxes install the presenter and queue a
 * timer that reads and closes the box, because the call that shows it blocks until then.
 */
#include "platform/Errors.h"
#include "platform/MessageBoxes.h"
#include "platform/Messages.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestMain.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

// Runs body with the error output going to a file, and returns what was written.
QString capturedStderr(const std::function<void()>& body)
{
    QTemporaryFile file;
    // The text returned here matches no expectation, so a failed open fails the test instead of
    // looking like silence.
    if (!file.open())
        return QStringLiteral("<no temporary file>");
    // Flushing first keeps text already waiting in the buffer out of the capture. The second
    // flush, before the descriptor goes back, puts the body's text into the file and not on the
    // real error output.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(file.handle(), STDERR_FILENO);
    // The body must not throw: the lines that put the error output back would be skipped.
    body();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    // Both descriptors share one file position, which the writes left at the end, so reading needs
    // the seek.
    file.seek(0);
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestMessages : public QObject
{
    Q_OBJECT
private slots:
    void errorReportAppendsPeriod_data()
    {
        // The rows fit one rule: a period is added when the last character sorts above '.', code
        // 46. The digit 7 is 55 and gets one; the comma is 44, the space 32 and the quote 34, so
        // they do not; a period equals 46 and is not doubled. An empty text has no last character
        // and stays empty.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "DATOS INCORRECTOS"
                                << "DATOS INCORRECTOS.";
        QTest::newRow("period") << "Fin."
                                << "Fin.";
        QTest::newRow("comma sorts below") << "a,"
                                           << "a,";
        QTest::newRow("space sorts below") << "a "
                                           << "a ";
        QTest::newRow("digit sorts above") << "linea 7"
                                           << "linea 7.";
        QTest::newRow("closing quote sorts below") << "'x' is not a valid date\""
                                                   << "'x' is not a valid date\"";
        QTest::newRow("accented letter") << "POSICIÓN"
                                         << "POSICIÓN.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void errorReportAppendsPeriod()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(qv::errorReportText(message), shown);
    }

    void runHandlerRoutesErrors()
    {
        qvtest::MessageRecorder rec;
        // runHandler returns true when the body finishes and false when it threw, after showing
        // one message. A Refusal keeps its text as it is, while the other two exceptions, a
        // std::runtime_error among them, gain the closing period, so "boom" becomes "boom.".
        QVERIFY(qv::runHandler([] {}));
        QVERIFY(!qv::runHandler([] { throw qv::Refusal(QStringLiteral("EL CONVENIO ES CORTO")); }));
        QVERIFY(!qv::runHandler([] { throw qv::ConversionError(QStringLiteral("'x' no es un importe")); }));
        QVERIFY(!qv::runHandler([] { throw std::runtime_error("boom"); }));
        QCOMPARE(rec.records.size(), 3);
        QCOMPARE(rec.records[0].kind, qv::MessageKind::Refusal);
        QCOMPARE(rec.records[0].caption, QStringLiteral("ERROR"));
        QCOMPARE(rec.records[0].text, QStringLiteral("EL CONVENIO ES CORTO"));
        QCOMPARE(rec.records[1].kind, qv::MessageKind::ErrorReport);
        QCOMPARE(rec.records[1].caption, QStringLiteral("Quelvora"));
        QCOMPARE(rec.records[1].text, QStringLiteral("'x' no es un importe."));
        QCOMPARE(rec.records[2].text, QStringLiteral("boom."));
    }

    void captions()
    {
        qvtest::MessageRecorder rec;
        qv::showConfirmation(QStringLiteral("LISTO"));
        qv::showPlainMessage(QStringLiteral("hola"));
        // An application error gets the same closing period as an error report, though its caption
        // differs.
        qv::showApplicationError(QStringLiteral("no data source"));
        QCOMPARE(rec.records.size(), 3);
        QCOMPARE(rec.records[0].caption, QStringLiteral("BIEN"));
        QCOMPARE(rec.records[1].caption, QStringLiteral("Quelvora"));
        QCOMPARE(rec.records[1].kind, qv::MessageKind::Plain);
        QCOMPARE(rec.records[2].caption, QStringLiteral("Application Error"));
        QCOMPARE(rec.records[2].text, QStringLiteral("no data source."));
    }

    // The window programs' presenter: one modal box per message, icon by kind, over the active window.
    void boxesShowEachKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        QTest::newRow("confirmation") << int(qv::MessageKind::Confirmation) << "BIEN"
                                      << "LIQUIDACIÓN REGISTRADA CORRECTAMENTE" << int(QMessageBox::Information);
        QTest::newRow("refusal") << int(qv::MessageKind::Refusal) << "ERROR"
                                 << "LOS TOTALES DEBEN SER IGUALES" << int(QMessageBox::Critical);
        QTest::newRow("plain") << int(qv::MessageKind::Plain) << "Quelvora"
                               << "hola" << int(QMessageBox::NoIcon);
        QTest::newRow("error report") << int(qv::MessageKind::ErrorReport) << "Quelvora"
                                      << "DATOS INCORRECTOS." << int(QMessageBox::Critical);
        QTest::newRow("application error") << int(qv::MessageKind::ApplicationError) << "Application Error"
                                           << "sin origen de datos." << int(QMessageBox::Critical);
    }
    void boxesShowEachKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        QFETCH(int, icon);
        // No recorder may be alive here, since its hook would take the message and no box would
        // open.
        qv::installMessageBoxes();
        QWidget owner;
        owner.show();
        owner.activateWindow();
        // The box's parent is compared with the owner at the end, so the owner must really be
        // active before anything is shown.
        QVERIFY(QTest::qWaitForWindowActive(&owner));

        QString seenCaption, seenText;
        // Neither -1 nor the null parent matches an expected value, so the comparisons fail if the
        // box was never read.
        int seenIcon = -1;
        QWidget* seenParent = nullptr;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The values are copied out and compared after the box is closed: a failed comparison
            // in here would return from the lambda before the click and leave the modal call
            // waiting.
            seenCaption = box->windowTitle();
            seenText = box->text();
            seenIcon = box->icon();
            seenParent = box->parentWidget();
            box->button(QMessageBox::Ok)->click();
        });
        // The two error kinds add the period themselves, so it is cut off first: "DATOS
        // INCORRECTOS." goes in as "DATOS INCORRECTOS" and must come back whole. The other kinds
        // get the text unchanged.
        const QString raw = text.endsWith(u'.') ? text.chopped(1) : text;
        switch (qv::MessageKind(kind)) {
        case qv::MessageKind::Confirmation:
            qv::showConfirmation(text);
            break;
        case qv::MessageKind::Refusal:
            qv::showRefusal(text);
            break;
        case qv::MessageKind::Plain:
            qv::showPlainMessage(text);
            break;
        case qv::MessageKind::ErrorReport:
            qv::showErrorReport(raw);
            break;
        case qv::MessageKind::ApplicationError:
            qv::showApplicationError(raw);
            break;
        case qv::MessageKind::Question: // has buttons of its own: see questions()
            break;
        }
        QCOMPARE(seenCaption, caption);
        QCOMPARE(seenText, text);
        QCOMPARE(seenIcon, icon);
        QCOMPARE(seenParent, &owner);
    }

    // An error's technical text rides with it to the box, and to the test hook; the box shows it only under
    // "Mostrar detalles…".
    void detailsUnderTheButton()
    {
        {
            // The recorder's block ends before the box part, which needs the hook gone.
            qvtest::MessageRecorder rec;
            QVERIFY(!qv::runHandler([] {
                throw qv::MailError(QStringLiteral("NO SE PUEDE CONECTAR"), QStringLiteral("Failed to connect"));
            }));
            QVERIFY(!qv::runHandler([] { throw qv::Refusal(QStringLiteral("NO"), QStringLiteral("porque")); }));
            QCOMPARE(rec.records.size(), 2);
            QCOMPARE(rec.records[0].text, QStringLiteral("NO SE PUEDE CONECTAR."));
            QCOMPARE(rec.records[0].detail, QStringLiteral("Failed to connect"));
            QCOMPARE(rec.records[1].detail, QStringLiteral("porque"));
        }
        qv::installMessageBoxes();
        QString detalle, boton;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            detalle = box->detailedText();
            // QMessageBox gives its details button the action role, while OK has the accept role,
            // so the role finds it without relying on its text.
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::ActionRole)
                    boton = b->text();
            box->button(QMessageBox::Ok)->click();
        });
        qv::showErrorReport(QStringLiteral("NO SE PUDO"), QStringLiteral("[unixODBC] driver says no"));
        QCOMPARE(detalle, QStringLiteral("[unixODBC] driver says no"));
        QCOMPARE(boton, QStringLiteral("Mostrar detalles…"));
    }

    // A database failure shown by its cause: the clerk's words and what to do, the driver's under the details;
    // one of no known cause, or one whose thrower gave details already, as it was thrown.
    void databaseFailuresByCause_data()
    {
        using Cause = qv::DatabaseError::Cause;
        QTest::addColumn<int>("cause");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("starts");
        QTest::newRow("connection lost") << int(Cause::ConnectionLost) << QString() << "SE PERDIÓ LA CONEXIÓN";
        QTest::newRow("lock time-out") << int(Cause::LockTimeout) << QString()
                                       << "LA BASE DE DATOS ESTÁ OCUPADA POR OTRO PUESTO";
        QTest::newRow("constraint") << int(Cause::Constraint) << QString() << "LA BASE DE DATOS RECHAZÓ LOS DATOS";
        QTest::newRow("read-only") << int(Cause::ReadOnly) << QString() << "LA BASE DE DATOS NO ACEPTA CAMBIOS";
        QTest::newRow("disk full") << int(Cause::DiskFull) << QString() << "NO QUEDA ESPACIO EN EL DISCO";
        QTest::newRow("other") << int(Cause::Other) << QString() << "NO SE PUDO GUARDAR: [SQLite]x";
        QTest::newRow("own details") << int(Cause::LockTimeout) << "[SQLite]database is locked"
                                     << "NO SE PUDO GUARDAR: [SQLite]x";
    }
    void databaseFailuresByCause()
    {
        QFETCH(int, cause);
        QFETCH(QString, detail);
        QFETCH(QString, starts);
        const QString mensaje = QStringLiteral("NO SE PUDO GUARDAR: [SQLite]x");
        qvtest::MessageRecorder rec;
        QVERIFY(!qv::runHandler([&] { throw qv::DatabaseError(mensaje, qv::DatabaseError::Cause(cause), detail); }));
        QCOMPARE(rec.records.size(), 1);
        QCOMPARE(rec.records[0].kind, qv::MessageKind::ErrorReport);
        QVERIFY2(rec.records[0].text.startsWith(starts), qPrintable(rec.records[0].text));
        // Zero stands for Cause::Other here, so that enumerator has to keep the value 0.
        QVERIFY(!rec.records[0].text.contains(QStringLiteral("[SQLite]")) || cause == 0 || !detail.isEmpty());
        // When the clerk's words replace the thrown message, that message becomes the detail: a
        // lock time-out shows that the database is busy and carries "NO SE PUDO GUARDAR:
        // [SQLite]x". Otherwise the detail stays the thrower's own, which is empty in the "other"
        // row.
        QCOMPARE(rec.records[0].detail, cause == 0 || !detail.isEmpty() ? detail : mensaje);
    }

    // A question: Yes and No, the default as asked, the answer as clicked; a test's hook answers it instead.
    void questions_data()
    {
        QTest::addColumn<bool>("defaultYes");
        QTest::addColumn<bool>("clickYes");
        QTest::newRow("default no, no clicked") << false << false;
        QTest::newRow("default no, yes clicked") << false << true;
        QTest::newRow("default yes, no clicked") << true << false;
    }
    void questions()
    {
        QFETCH(bool, defaultYes);
        QFETCH(bool, clickYes);
        qv::installMessageBoxes();
        QWidget owner;
        owner.show();
        owner.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&owner));
        // Holds -1 until the box is read, then 0 or 1, so a box that never opened matches neither
        // default.
        int seenDefault = -1;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QCOMPARE(box->icon(), QMessageBox::Question);
            QCOMPARE(box->windowTitle(), QStringLiteral("Quelvora"));
            seenDefault = static_cast<QAbstractButton*>(box->defaultButton()) == box->button(QMessageBox::Yes);
            box->button(clickYes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        // This question comes before the recorder exists, so it opens a real box and is not among
        // the two records counted at the end.
        QCOMPARE(qv::askQuestion(QStringLiteral("¿GUARDAR OTRA?"), defaultYes), clickYes);
        QCOMPARE(seenDefault, int(defaultYes));

        qvtest::MessageRecorder rec;
        // With a recorder and no answer function, the default given comes back; once a function is
        // set, it decides from the question's text.
        QCOMPARE(qv::askQuestion(QStringLiteral("¿SEGUIR?"), defaultYes), defaultYes);
        rec.answerQuestions([](const QString& q) { return q == QStringLiteral("¿SEGUIR?"); });
        QVERIFY(qv::askQuestion(QStringLiteral("¿SEGUIR?")));
        QCOMPARE(rec.records.size(), 2);
        QCOMPARE(rec.records[0].kind, qv::MessageKind::Question);
    }

    // Without a presenter (a program without windows) messages go to the error output; the hook still comes first.
    void withoutPresenterMessagesGoToStderr()
    {
        qv::setMessagePresenter({});
        const QString written = capturedStderr([] {
            qv::showRefusal(QStringLiteral("EL CONVENIO ES CORTO"));
            qv::showErrorReport(QStringLiteral("NO EXISTE EL ARCHIVO DE REPORTE: /tmp/boleta.rav"));
        });
        // Each line is caption, colon, text and a line end. Only the error report gains a period,
        // as its text ends in a letter; the refusal stays as given.
        QCOMPARE(written, QStringLiteral("ERROR: EL CONVENIO ES CORTO\n"
                                         "Quelvora: NO EXISTE EL ARCHIVO DE REPORTE: /tmp/boleta.rav.\n"));
        {
            qvtest::MessageRecorder rec;
            QVERIFY(capturedStderr([] { qv::showConfirmation(QStringLiteral("LISTO")); }).isEmpty());
            QCOMPARE(rec.texts(), QStringList{QStringLiteral("LISTO")});
        }
        // The presenter outlives the test that sets it, so it is put back for whatever runs
        // afterwards.
        qv::installMessageBoxes();
    }
};

QV_TEST_MAIN(TestMessages)
#include "test_messages.moc"
