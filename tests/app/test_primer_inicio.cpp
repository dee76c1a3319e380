// The first-start window on the offscreen platform, creating a real embedded database through unixODBC.
#include "app/PrimerInicio.h"
#include "database/DataSource.h"
#include "platform/Ubicaciones.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>

// Drives the first-start form the way a clerk would and checks what it leaves behind: the ODBC
// entry in the home folder, quelvora.db in the data folder and the Empresa row inside it. Each
// test builds its own form, types or sets the fields, clicks Crear or Cancelar, and then reads the
// result through the shared data source and the file system. Those places on disk are shared by
// the tests, so each one depends on cleanup having emptied them after the one before.
class TestPrimerInicio : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and after each data row. The connection is closed
    // first, so that quelvora.db is no longer open when its folder is removed. Without it
    // existeOrigenDeDatos would already be true at the start of the next creation test.
    void cleanup()
    {
        qv::db::closeDataSource();
        QFile::remove(QDir::homePath() + QStringLiteral("/.odbc.ini"));
        QDir(qv::carpetaDeDatos()).removeRecursively();
    }

    void agreementCode_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("canCreate");
        QTest::newRow("three digits") << "302"
                                      << "302" << false;
        QTest::newRow("four digits") << "3021"
                                     << "3021" << true;
        // Seven keys are typed and four stay: the a, the minus sign and the space are dropped,
        // which leaves 3021, just long enough to enable Crear.
        QTest::newRow("letters and signs are not taken") << "30a2-1 "
                                                         << "3021" << true;
        QTest::newRow("fifty digits") << QString(50, QLatin1Char('7')) << QString(50, QLatin1Char('7')) << true;
        QTest::newRow("fifty-one digits stop at fifty")
            << QString(51, QLatin1Char('7')) << QString(50, QLatin1Char('7')) << true;
    }
    void agreementCode()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(bool, canCreate);
        qv::app::PrimerInicioForm form;
        form.show();
        // Keys are sent one by one so that the field's input rules apply to each; setText is not
        // held to a validator.
        QTest::keyClicks(form.Convenio, typed);
        QCOMPARE(form.Convenio->text(), kept);
        QCOMPARE(form.Crear->isEnabled(), canCreate);
    }

    void createsTheEmbeddedDatabase()
    {
        QVERIFY(!qv::app::existeOrigenDeDatos());
        qv::app::PrimerInicioForm form;
        form.show();
        QTest::keyClicks(form.Convenio, QStringLiteral("3021"));
        // The outer spaces and inner quotes are deliberate: the row read back below must have lost
        // the spaces and kept the quotes.
        form.Empresa->setText(QStringLiteral("  Pérez \"Hnos\" S.A. "));
        form.Crear->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));

        QVERIFY(qv::app::existeOrigenDeDatos());
        const QString db = qv::carpetaDeDatos() + QStringLiteral("/quelvora.db");
        QVERIFY(QFile::exists(db));
        QSqlQuery q(qv::db::dataSource());
        QVERIFY(q.exec(QStringLiteral("SELECT convenio, RazonSocial FROM Empresa")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("3021"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("Pérez \"Hnos\" S.A."));
        QVERIFY(!q.next());
        // Assigning an empty query releases the statement held on the shared connection before the
        // database is created over again.
        q = QSqlQuery();

        // A second creation over the same database keeps its row and its name.
        qv::app::creaBaseIncorporada(QStringLiteral("9999"), QStringLiteral("Otra"));
        q = QSqlQuery(qv::db::dataSource());
        QVERIFY(q.exec(QStringLiteral("SELECT convenio, RazonSocial FROM Empresa")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("3021"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("Pérez \"Hnos\" S.A."));
    }

    // A quelvora.db left in the data folder (a program installed again): the clerk is asked, and told what becomes
    // of what was typed; it is used as it is, or set aside beside it and a new one made.
    void existingDatabaseIsUsedOrSetAside_data()
    {
        QTest::addColumn<bool>("ours");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("setAside");
        QTest::addColumn<QString>("convenio");
        QTest::addColumn<QString>("razonSocial");
        QTest::newRow("ours, used as it is") << true << true << true << 0 << "3021"
                                             << "VIEJA S.A.";
        QTest::newRow("ours, set aside") << true << false << true << 1 << "4455"
                                         << "NUEVA";
        // The same answer means different things in the two cases: true keeps a database of ours
        // in use, but sets aside a file that is not ours. False sets ours aside, and leaves a
        // foreign file alone with nothing created.
        QTest::newRow("not ours, set aside") << false << true << true << 1 << "4455"
                                             << "NUEVA";
        QTest::newRow("not ours, kept: nothing made") << false << false << false << 0 << ""
                                                      << "";
    }
    void existingDatabaseIsUsedOrSetAside()
    {
        QFETCH(bool, ours);
        QFETCH(bool, answer);
        QFETCH(bool, accepted);
        QFETCH(int, setAside);
        QFETCH(QString, convenio);
        QFETCH(QString, razonSocial);
        const QString base = qv::carpetaDeDatos() + QStringLiteral("/quelvora.db");
        if (ours) {
            // Builds a genuine database, then closes it and removes the ODBC entry, so the file
            // remains but no data source points to it.
            qv::app::creaBaseIncorporada(QStringLiteral("3021"), QStringLiteral("VIEJA S.A."));
            qv::db::closeDataSource();
            QFile::remove(QDir::homePath() + QStringLiteral("/.odbc.ini"));
        } else {
            QVERIFY(QDir().mkpath(qv::carpetaDeDatos()));
            QFile f(base);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Plain text under the database's name stands for a file that is not ours; the same
            // bytes are compared again when the clerk refuses.
            f.write("notas de otra cosa");
        }
        QVERIFY(!qv::app::existeOrigenDeDatos());

        qvtest::MessageRecorder messages;
        messages.answerQuestions([&](const QString&) { return answer; });
        qv::app::PrimerInicioForm form;
        form.show();
        // The typed 4455 and NUEVA differ from the stored 3021 and VIEJA S.A., so the row read at
        // the end tells whether the old database was used or a new one made.
        QTest::keyClicks(form.Convenio, QStringLiteral("4455"));
        form.Empresa->setText(QStringLiteral("NUEVA"));
        form.Crear->click();
        QCOMPARE(messages.records.size(), 1);
        QCOMPARE(messages.records[0].kind, qv::MessageKind::Question);
        // The question has to quote the values stored in the old database, not the ones just typed
        // into the form.
        if (ours)
            QVERIFY2(messages.records[0].text.contains(QStringLiteral("CONVENIO 3021, EMPLEADOR \"VIEJA S.A.\"")),
                     qPrintable(messages.records[0].text));
        QCOMPARE(form.result() == QDialog::Accepted, accepted);
        QCOMPARE(QDir(qv::carpetaDeDatos()).entryList({QStringLiteral("quelvora-apartada-*.db")}).size(), setAside);
        // After a refusal the form stays open and the foreign file is unchanged. The test ends
        // here because there is no data source to query.
        if (!accepted) {
            QVERIFY(form.isVisible());
            QVERIFY(!qv::app::existeOrigenDeDatos());
            QFile f(base);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("notas de otra cosa"));
            return;
        }
        QSqlQuery q(qv::db::dataSource());
        QVERIFY(q.exec(QStringLiteral("SELECT convenio, RazonSocial FROM Empresa")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), convenio);
        QCOMPARE(q.value(1).toString(), razonSocial);
    }

    void cancelCreatesNothing()
    {
        qv::app::PrimerInicioForm form;
        form.show();
        QTest::keyClicks(form.Convenio, QStringLiteral("3021"));
        form.Cancelar->click();
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QVERIFY(!qv::app::existeOrigenDeDatos());
        // Not even the data folder may appear, so typing a valid code must leave the disk
        // untouched until Crear is clicked.
        QVERIFY(!QFile::exists(qv::carpetaDeDatos()));
    }

    void failureKeepsTheWindowOpenWithoutADataSource()
    {
        // A file where the data folder should be.
        QVERIFY(QDir().mkpath(QFileInfo(qv::carpetaDeDatos()).absolutePath()));
        // An empty plain file takes the folder's own path, after its parent has been made, so
        // creating the folder has to fail.
        QFile blocker(qv::carpetaDeDatos());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        qv::app::PrimerInicioForm form;
        form.show();
        QTest::keyClicks(form.Convenio, QStringLiteral("3021"));
        form.Crear->click();
        // The form must survive the failure with its reason showing, so that the clerk can read it
        // and try again.
        QVERIFY(form.isVisible());
        QVERIFY(form.Aviso->isVisible());
        QVERIFY2(form.Aviso->text().contains(QStringLiteral("NO SE PUEDE CREAR LA CARPETA")),
                 qPrintable(form.Aviso->text()));
        QVERIFY(!qv::app::existeOrigenDeDatos());
        // The blocker is a file, and the recursive folder removal in cleanup only acts on a
        // directory, so it is deleted here.
        QFile::remove(qv::carpetaDeDatos());
    }
};

QV_TEST_MAIN(TestPrimerInicio)
#include "test_primer_inicio.moc"
