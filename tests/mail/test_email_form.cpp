/*
 * Drives the mail form through its own controls and checks what a local test server receives and
 * what the user would see. One plain server lives for the whole class and is emptied before each
 * test, while the form is built anew, so no text or message carries over. Sending tests first
 * write the sender settings, because the port comes from the running server, and then click
 * Button1 or call Enviar() directly. Messages are caught by a recorder or a hook instead of a box.
 * The silent server test also runs a timer on the window thread to measure whether the program
 * keeps responding.
 */
#include "mail/Correo.h"
#include "mail/UnitEmailForm.h"
#include "platform/Errors.h"
#include "settlements/Resumen.h"
#include "tests/mail/ServidorSmtp.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <memory>

using qvtest::escribeSender;
using qvtest::lineasSender;
using qvtest::ServidorMudo;
using qvtest::ServidorSmtp;

namespace {

// Counts its paints, to see that windows are still drawn.
class Lienzo : public QWidget
{
public:
    int pintadas = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++pintadas; }
};

} // namespace

class TestEmailForm : public QObject
{
    Q_OBJECT
    std::unique_ptr<ServidorSmtp> servidor;
    std::unique_ptr<TEmailForm> form;

    // Finds a child at any depth by type and object name. A missing control ends the program
    // through qFatal, so callers use the result without a null check, and the object names are
    // part of what the form must keep.
    template<typename T> T* control(const char* nombre)
    {
        T* c = form->findChild<T*>(QString::fromLatin1(nombre));
        if (!c)
            qFatal("control %s not found", nombre);
        return c;
    }

private slots:
    void initTestCase()
    {
        servidor = std::make_unique<ServidorSmtp>(ServidorSmtp::Modo::Plano);
        QVERIFY2(servidor->listo(), qPrintable(servidor->error()));
    }
    void cleanupTestCase() { servidor.reset(); }
    void init()
    {
        servidor->clear();
        form = std::make_unique<TEmailForm>();
    }
    void cleanup()
    {
        form.reset();
        // QtTest calls cleanup() after a failed test too, so the short limits of
        // servidorMudoNoCongela() do not stay in force for the tests after it.
        qv::mail::setPlazosParaPruebas({});
    }

    void ventana()
    {
        QCOMPARE(form->windowTitle(), QStringLiteral("Enviar E-Mail."));
        QCOMPARE(form->size(), QSize(738, 492));
        // These texts are read before show(), which blanks the body and the attachment, as
        // mostrarVacia() checks; read afterwards, they would not match.
        QCOMPARE(control<QLineEdit>("asunto")->text(), QStringLiteral("asunto"));
        QCOMPARE(control<QPlainTextEdit>("cuerpo")->toPlainText(), QStringLiteral("cuerpo"));
        QCOMPARE(control<QLineEdit>("adjunto")->text(), QStringLiteral("adjunto"));
        QVERIFY(control<QLineEdit>("adjunto")->isReadOnly());
        QCOMPARE(control<QPlainTextEdit>("cuerpo")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(control<QPushButton>("Button1")->text(), QStringLiteral("Enviar."));
        QCOMPARE(control<QPushButton>("Button2")->text(), QStringLiteral("Adjuntar."));
        QVERIFY(control<QPushButton>("Button1")->font().bold());
        QVERIFY(control<QPushButton>("Button2")->font().bold());
        QStringList etiquetas;
        for (const QLabel* l : form->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            etiquetas << l->text();
        QCOMPARE(etiquetas, (QStringList{"Asunto del mensaje.", "Cuerpo del Mensaje.", "Archivo Adjunto."}));
        QVERIFY(!form->isVisible());
        // The body's font, as the window shows.
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // QFontInfo describes the font really in use after matching, where QFont would only repeat
        // what was asked for.
        QVERIFY(QFontInfo(control<QPlainTextEdit>("cuerpo")->font()).fixedPitch());
    }

    void clickEnviaElResumen()
    {
        qvtest::MessageRecorder rec;
        escribeSender(lineasSender(servidor->port(), {QStringLiteral("ana@uno.test")}));
        qv::Empresa e;
        e.RazonSocial = "Construcciones Ñandú S.A.";
        e.Provincia = "Buenos Aires";
        e.Ciudad = "La Plata";
        e.Calle = "Calle 7";
        e.Altura = "1234";
        e.Estabelcimiento = "Obrador";
        e.Telefono = "221";
        qv::Liquidacion l;
        l.Periodo = "2024-03";
        l.totales = "21,42";
        // A summary has 28 fixed lines before its employees, so two employees give the 30 lines
        // counted at the end.
        const auto r =
            qv::ArmaResumenLiquidacion(e, l, "2024-03", {{0, "PEREZ JUAN", "20111222"}, {0, "GOMEZ ANA", "2"}});
        // A first summary, then the real one: the second replaces the first entirely.
        form->EscribeMensaje(QStringLiteral("viejo"), QStringList(40, QStringLiteral("línea vieja")));
        form->EscribeMensaje(r.asunto, r.lineas);
        QCOMPARE(form->LineasCuerpo(), r.lineas);
        // The attachment field never reaches the message.
        QFile adjunto(QStringLiteral("boleta.pdf"));
        QVERIFY(adjunto.open(QIODevice::WriteOnly));
        adjunto.write("%PDF-1.4\n");
        adjunto.close();
        control<QLineEdit>("adjunto")->setText(QFileInfo(adjunto).absoluteFilePath());

        control<QPushButton>("Button1")->click();

        QCOMPARE(rec.texts(), QStringList{QStringLiteral("Informacion enviada correctamente")});
        const auto msgs = servidor->mensajes();
        QCOMPARE(msgs.size(), 1);
        QCOMPARE(msgs[0]["subject"].toString(), r.asunto);
        QVERIFY(!msgs[0]["multipart"].toBool());
        // The received body ends with a line end, so splitting it leaves one empty item at the
        // end; it is taken off, and checked, before the rest is compared line by line with the
        // summary.
        QStringList cuerpo = msgs[0]["body"].toString().split(QLatin1Char('\n'));
        QCOMPARE(cuerpo.takeLast(), QString()); // the final line end
        QCOMPARE(cuerpo, r.lineas);
        QCOMPARE(cuerpo.size(), 30);
    }

    void erroresDelEnvio()
    {
        // A click shows the raised error as the general error report; Enviar() hands it to the caller.
        qvtest::MessageRecorder rec;
        QStringList lineas = lineasSender(servidor->port(), {QStringLiteral("ana@uno.test")});
        // The seventh settings line gets a text that fails to convert, so Enviar() throws
        // ConversionError and the server receives nothing.
        lineas[6] = QStringLiteral("x25");
        escribeSender(lineas);
        control<QPushButton>("Button1")->click();
        QCOMPARE(rec.records.size(), 1);
        QCOMPARE(rec.records[0].kind, qv::MessageKind::ErrorReport);
        QVERIFY2(rec.records[0].text.contains(QStringLiteral("x25")), qPrintable(rec.records[0].text));
        QVERIFY_THROWS_EXCEPTION(qv::ConversionError, form->Enviar());
        QVERIFY(servidor->mensajes().isEmpty());
    }

    void servidorMudoNoCongela_data()
    {
        QTest::addColumn<ServidorMudo::Modo>("modo");
        QTest::addColumn<int>("segundos");
        QTest::addColumn<bool>("alLlamador");
        // The seconds match the limits set in the test, {2, 4, 3}: a server silent from the start
        // runs into the first, one silent after the data into the third. The last column tells
        // where the failure ends up: thrown to the caller, or shown as a plain message while
        // Enviar() returns normally.
        QTest::newRow("silent from the start") << ServidorMudo::Modo::Silencio << 2 << true;
        QTest::newRow("silent after the data") << ServidorMudo::Modo::TrasDatos << 3 << false;
    }
    void servidorMudoNoCongela()
    {
        QFETCH(ServidorMudo::Modo, modo);
        QFETCH(int, segundos);
        QFETCH(bool, alLlamador);
        ServidorMudo mudo(modo);
        QVERIFY2(mudo.listo(), qPrintable(mudo.error()));
        qv::mail::setPlazosParaPruebas({2, 4, 3});
        escribeSender(lineasSender(mudo.port(), {QStringLiteral("ana@uno.test")}));
        const QString texto = QStringLiteral("EL SERVIDOR DE CORREO NO RESPONDIÓ EN %1 SEGUNDOS").arg(segundos);

        QList<qv::MessageRecord> mostrados;
        bool todosEnEsteHilo = true;
        // The hook writes to locals of this function, so the guard below must clear it on every
        // way out, including the early return of a failed QVERIFY.
        qv::setMessageHook([&](const qv::MessageRecord& r) {
            mostrados << r;
            todosEnEsteHilo = todosEnEsteHilo && QThread::currentThread() == qApp->thread();
        });
        const auto sinHook = qScopeGuard([] { qv::setMessageHook({}); });

        Lienzo lienzo;
        lienzo.resize(50, 50);
        lienzo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&lienzo));
        const int pintadasAntes = lienzo.pintadas;

        // A timer of this thread: the longest gap between its ticks is how long the program did not respond.
        QElapsedTimer reloj;
        qint64 ultimoTic = 0;
        qint64 mayorHueco = 0;
        QString textoDelAviso;
        bool avisoSeDejoCerrar = false;
        QTimer tic;
        tic.setInterval(20);
        connect(&tic, &QTimer::timeout, this, [&] {
            // Each tick compares its time with the one before: ticks at 20 ms and 320 ms give a
            // gap of 300 ms, which would fail the 250 ms check below.
            mayorHueco = std::max(mayorHueco, reloj.elapsed() - ultimoTic);
            ultimoTic = reloj.elapsed();
            lienzo.update();
            QWidget* modal = QApplication::activeModalWidget();
            // The notice is handled once, on the first tick that finds it, because its collected
            // text is no longer empty afterwards. It is asked to close both by close() and by
            // Escape, and must still be visible.
            if (textoDelAviso.isEmpty() && modal && modal->objectName() == QStringLiteral("AvisoEnvio")) {
                for (const QLabel* l : modal->findChildren<QLabel*>())
                    textoDelAviso += l->text();
                modal->close();
                QTest::keyClick(modal, Qt::Key_Escape);
                avisoSeDejoCerrar = !modal->isVisible();
            }
        });
        reloj.start();
        tic.start();
        QString error;
        try {
            form->Enviar();
        } catch (const qv::MailError& e) {
            error = e.message();
        }
        const qint64 duracion = reloj.elapsed();
        tic.stop();
        // No tick follows the return of Enviar(), so the stretch after the last tick is added by
        // hand; a freeze at the very end would go unseen without it.
        mayorHueco = std::max(mayorHueco, duracion - ultimoTic);

        QVERIFY2(duracion < segundos * 1000 + 1500, qPrintable(QString::number(duracion)));
        QVERIFY2(mayorHueco < 250, qPrintable(QString::number(mayorHueco)));
        QVERIFY(lienzo.pintadas > pintadasAntes + 10);
        QCOMPARE(textoDelAviso, QStringLiteral("Enviando correo…"));
        QVERIFY(!avisoSeDejoCerrar);
        for (const QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(w->objectName() != QStringLiteral("AvisoEnvio") || !w->isVisible());
        if (alLlamador) {
            QCOMPARE(error, texto);
            QVERIFY(mostrados.isEmpty());
        } else {
            QCOMPARE(error, QString());
            QCOMPARE(mostrados.size(), 1);
            QCOMPARE(mostrados[0].kind, qv::MessageKind::Plain);
            QCOMPARE(mostrados[0].text, QStringLiteral("Fallo al enviar la información: ") + texto);
            QVERIFY(todosEnEsteHilo);
        }
    }

    void mostrarVacia()
    {
        control<QLineEdit>("adjunto")->setText(QStringLiteral("/tmp/x.pdf"));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(control<QPlainTextEdit>("cuerpo")->toPlainText(), QString());
        QCOMPARE(control<QLineEdit>("adjunto")->text(), QString());
        QCOMPARE(control<QFileDialog>("OpenDialog1")->directory().absolutePath(),
                 QDir(QCoreApplication::applicationDirPath()).absolutePath());
    }

    void adjuntar()
    {
        QFile f(QStringLiteral("resumen.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QString ruta = QFileInfo(f).absoluteFilePath();
        // The dialog is made when first needed.
        QTimer::singleShot(0, form.get(), [this, ruta] {
            // The click below blocks in the dialog's own event loop, so this runs from inside it,
            // queued beforehand. Calling control() before the dialog exists would end the program.
            auto* dialogo = control<QFileDialog>("OpenDialog1");
            QTRY_VERIFY(dialogo->isVisible());
            dialogo->selectFile(ruta);
            // accept() is protected in QFileDialog but public in QDialog, so the call goes through
            // the base class; being virtual, it still runs the file dialog's version.
            static_cast<QDialog*>(dialogo)->accept();
        });
        control<QPushButton>("Button2")->click();
        QCOMPARE(control<QLineEdit>("adjunto")->text(), QDir::toNativeSeparators(ruta));
    }
};

QV_TEST_MAIN(TestEmailForm)
#include "test_email_form.moc"
