/*
 * Drives the employee import window from a text file on disk to the rows stored in Empleados. A
 * test writes the bytes, hands the path to the window through the eligeArchivo hook, presses
 * Elegir and compares the preview tables agregar and omitidas; some then press Importar and read
 * the table back. Two tests also call qv::people::leeArchivo directly to watch its progress
 * callback, and timers show whether the event loop turns while the window works. init() sets up
 * the message recorder and the data source before a window is built.
 */
#include "people/UnitImportarEmpleados.h"
#include "tests/gui/people/PeopleFixture.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestMain.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <memory>

using namespace peopletest;

namespace {

const QString kEmpleados = QStringLiteral("SELECT Nombre, Dni FROM Empleados ORDER BY id");

// Each call overwrites the same empleados.csv. The QFile closes when the function returns, which
// flushes its buffer before a reader opens the path. A failure goes to qFatal, because QVERIFY
// cannot be used in a function that returns a value.
QString escribe(const QByteArray& bytes)
{
    const QString path = QDir::current().filePath(QStringLiteral("empleados.csv"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write the fixture file");
    return path;
}

// The rows of a preview table as "line|name|dni|reason".
QStringList filas(QTableView* t)
{
    QStringList out;
    QAbstractItemModel* m = t->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList c;
        for (int k = 0; k < 4; ++k)
            c << m->index(r, k).data().toString();
        // An empty cell still leaves its separator: a row without a reason ends in a bar, as in
        // "2|PEREZ, JUAN|20.123.456|".
        out << c.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

class TestImportarEmpleados : public QObject
{
    Q_OBJECT
    std::unique_ptr<qvtest::MessageRecorder> messages;
    std::unique_ptr<TImportarEmpleadosForm> form;

    // The path is captured by value because the hook outlives this call. click() runs the handler
    // before it returns, so the caller can read the preview at once.
    void abre(const QByteArray& contenido)
    {
        const QString path = escribe(contenido);
        form = std::make_unique<TImportarEmpleadosForm>();
        form->eligeArchivo = [path] { return path; };
        form->show();
        form->Elegir->click();
    }

private slots:
    void init()
    {
        QV_SKIP_UNLESS_ENGINE(qvtest::testEngine());
        messages = std::make_unique<qvtest::MessageRecorder>();
        qvtest::makeDataSource(qvtest::testEngine());
    }
    void cleanup()
    {
        form.reset();
        messages.reset();
    }

    // Expected rows carry the line number of the file, counted from 1 with the header included.
    // Plain letters of a name come out in upper case while accented ones keep their case, and a
    // D.N.I. keeps its points.
    void preview_data()
    {
        QTest::addColumn<QByteArray>("contenido");
        QTest::addColumn<QStringList>("agregar");
        QTest::addColumn<QStringList>("omitidas");
        QTest::addColumn<QString>("resumen");
        QTest::newRow("semicolon, header, comma inside the name")
            << QByteArray("Apellido y nombre;DNI\nperez, juan;20.123.456\r\ngómez, ana;7654321\n\n")
            << QStringList{"2|PEREZ, JUAN|20.123.456|", "3|GóMEZ, ANA|7654321|"} << QStringList{}
            << QStringLiteral("UTF-8, separador \";\", con fila de títulos");
        // Quotes keep the comma inside the name and a doubled quote stands for one, so "O""BRIEN,
        // KATE" becomes O"BRIEN, KATE. The full stop right after the separator in the summary
        // shows that no header row was reported.
        QTest::newRow("comma with quotes, BOM, no header")
            << QByteArray("\xEF\xBB\xBF\"DIAZ, EVA\",30111222\n\"O\"\"BRIEN, KATE\",30111223\n")
            << QStringList{"1|DIAZ, EVA|30111222|", "2|O\"BRIEN, KATE|30111223|"} << QStringList{}
            << QStringLiteral("UTF-8, separador \",\".");
        // The byte FA does not occur in UTF-8, so the file is read as Latin-1. The literal is
        // split after \xf1 because the e that follows is a hex digit and would join the escape.
        QTest::newRow("tab, Latin-1") << QByteArray("N\xfa\xf1"
                                                    "ez, luis\t1234567\n")
                                      << QStringList{"1|NúñEZ, LUIS|1234567|"} << QStringList{}
                                      << QStringLiteral("Latin-1, separador tabulación.");
        const QString unicode = QStringLiteral("Nombre\tDNI\r\nNúñez, luis\t1234567\r\n");
        QByteArray le("\xFF\xFE", 2), be;
        // Builds the same text in both byte orders: ú, U+00FA, is appended as FA 00 to le and as
        // 00 FA to be. Only le starts with the mark.
        for (const QChar c : unicode) {
            le += char(c.unicode() & 0xFF);
            le += char(c.unicode() >> 8);
            be += char(c.unicode() >> 8);
            be += char(c.unicode() & 0xFF);
        }
        QTest::newRow("UTF-16 with its mark, as a spreadsheet saves Unicode text")
            << le << QStringList{"2|NúñEZ, LUIS|1234567|"} << QStringList{}
            << QStringLiteral("UTF-16, separador tabulación, con fila de títulos");
        QTest::newRow("UTF-16 big-endian without a mark")
            << be << QStringList{"2|NúñEZ, LUIS|1234567|"} << QStringList{}
            << QStringLiteral("UTF-16, separador tabulación, con fila de títulos");
        QTest::newRow("every reason to leave a row out, and a warning")
            << (QByteArray("nombre;dni\n;111\nSIN DNI;\nREGISTRADO;20.000.001\nA;5555555\nB;5.555.555\n") +
                QByteArray(201, 'X') + ";1234567\nC;" + QByteArray(51, '9') + "\nCORTO;12-34\n")
            << QStringList{"5|A|5555555|", "9|CORTO|12-34|ADVERTENCIA: EL D.N.I. NO TIENE 7 U 8 DÍGITOS; SE IMPORTA "
                                           "COMO ESTÁ"}
            << QStringList{"2||111|NOMBRE VACÍO",
                           "3|SIN DNI||D.N.I. VACÍO",
                           "4|REGISTRADO|20.000.001|D.N.I. YA REGISTRADO",
                           "6|B|5.555.555|D.N.I. REPETIDO EN EL ARCHIVO (LÍNEA 5)",
                           "7|" + QString(201, 'X') + "|1234567|NOMBRE DE MÁS DE 200 CARACTERES",
                           "8|C|" + QString(51, '9') + "|D.N.I. DE MÁS DE 50 CARACTERES"}
            << QStringLiteral("separador \";\", con fila de títulos");
        QTest::newRow("mixed separators: the odd lines are left out")
            << QByteArray("PEREZ, JUAN;20123456\nDIAZ, EVA\t30111222\nLOPEZ,1234567\nSOSA;11222333\n")
            << QStringList{"1|PEREZ, JUAN|20123456|", "4|SOSA|11222333|"}
            << QStringList{"2|DIAZ, EVA\t30111222||SEPARADORES MEZCLADOS: EL ARCHIVO USA \";\"",
                           "3|LOPEZ,1234567||NO TIENE DOS COLUMNAS SEPARADAS POR \";\""}
            << QStringLiteral("separador \";\"");
    }
    void preview()
    {
        QFETCH(QByteArray, contenido);
        QFETCH(QStringList, agregar);
        QFETCH(QStringList, omitidas);
        QFETCH(QString, resumen);
        addEmployee(QStringLiteral("REGISTRADO"), QStringLiteral("20000001")); // compared without points
        abre(contenido);
        QVERIFY2(messages->records.isEmpty(), qPrintable(messages->texts().join(QLatin1Char('\n'))));
        QCOMPARE(filas(form->agregar), agregar);
        QCOMPARE(filas(form->omitidas), omitidas);
        QVERIFY2(form->resumen->text().contains(resumen), qPrintable(form->resumen->text()));
        // Nothing is written before "Importar.".
        QCOMPARE(rows(kEmpleados).size(), 1);

        form->Importar->click();
        QCOMPARE(messages->texts(), QStringList{QStringLiteral("SE IMPORTARON %1 EMPLEADOS").arg(agregar.size())});
        QCOMPARE(messages->records[0].caption, QStringLiteral("BIEN"));
        const auto stored = rows(kEmpleados);
        QCOMPARE(stored.size(), 1 + agregar.size());
        // Row 0 is REGISTRADO, added before the load, so row i of the preview is stored at 1 + i.
        // Splitting on the bar gives the name at 1 and the D.N.I. at 2, with its points as typed.
        for (int i = 0; i < agregar.size(); ++i) {
            const QStringList c = agregar[i].split(QLatin1Char('|'));
            QCOMPARE(stored[1 + i].at(0).toString(), c[1]);
            QCOMPARE(stored[1 + i].at(1).toString(), c[2]);
        }
        QVERIFY(!form->Importar->isEnabled()); // the preview is spent: a second press cannot add them twice
    }

    void unreadableFile()
    {
        form = std::make_unique<TImportarEmpleadosForm>();
        const QString path = QDir::current().filePath(QStringLiteral("no-existe.csv"));
        form->eligeArchivo = [path] { return path; };
        form->show();
        form->Elegir->click();
        QCOMPARE(messages->records.size(), 1);
        QVERIFY(messages->records[0].text.startsWith(QStringLiteral("NO SE PUEDE LEER EL ARCHIVO")));
        QVERIFY(!form->Importar->isEnabled());
        // A folder cannot be read as a file either.
        messages->clear();
        form->cargaArchivo(QDir::currentPath());
        QCOMPARE(messages->records.size(), 1);
        QVERIFY(!form->Importar->isEnabled());
        QVERIFY(rows(kEmpleados).isEmpty());
    }

    void allOrNothing()
    {
        abre("UNO;11111111\nDOS;22222222\nTRES;33333333\n");
        QCOMPARE(form->agregar->model()->rowCount(), 3);
        // Another clerk registers the second one between the preview and "Importar.".
        addEmployee(QStringLiteral("OTRA PERSONA"), QStringLiteral("22.222.222"));
        // The stored number has points and the preview's has none, so the clash is found only if
        // both are compared without them. UNO and TRES are free, yet they must not be stored
        // either.
        form->Importar->click();
        QCOMPARE(messages->records.size(), 1);
        QVERIFY2(messages->records[0].text.contains(QStringLiteral("22222222")), qPrintable(messages->texts()[0]));
        QCOMPARE(rows(kEmpleados).size(), 1); // none of the three
        QVERIFY(form->Importar->isEnabled()); // the preview stays for a look
    }

    // A file larger than the blocks it is read in: characters of several bytes cut by a block's end, a number seen
    // again and a registered one far apart, a Latin-1 byte after a megabyte of valid UTF-8 (the whole file is then
    // Latin-1), UTF-16 with characters of two units.
    void largeFilesReadInBlocks_data()
    {
        QTest::addColumn<QString>("codificacion");
        QTest::newRow("UTF-8") << "UTF-8";
        QTest::newRow("UTF-8 with its mark") << "UTF-8 BOM";
        QTest::newRow("Latin-1 after a megabyte of UTF-8") << "Latin-1";
        QTest::newRow("UTF-16 with its mark") << "UTF-16";
    }
    void largeFilesReadInBlocks()
    {
        QFETCH(QString, codificacion);
        // Matches i = 35000, whose number is 30000000 + 35000 = 30035000, once the points are
        // dropped.
        addEmployee(QStringLiteral("REGISTRADO"), QStringLiteral("30.035.000"));
        // A line takes 29 bytes in UTF-8 from i = 10000 on, so 40000 of them come to about 1.15
        // million bytes, over the 1 << 20 checked below.
        const int n = 40000;
        QString texto;
        for (int i = 1; i <= n; ++i)
            texto += QStringLiteral("\u00D1AND\u00DA \U0001F600 %1;%2\r\n").arg(i).arg(30000000 + i);
        texto += QStringLiteral("OTRA VEZ;30.000.002\n");
        QByteArray bytes;
        if (codificacion == QLatin1String("UTF-16")) {
            bytes = QByteArray("\xFF\xFE", 2);
            for (const QChar c : std::as_const(texto)) {
                bytes += char(c.unicode() & 0xFF);
                bytes += char(c.unicode() >> 8);
            }
        } else {
            bytes = (codificacion == QLatin1String("UTF-8 BOM") ? QByteArray("\xEF\xBB\xBF") : QByteArray()) +
                    texto.toUtf8();
            // D1 opens a two-byte sequence in UTF-8 and O cannot continue it, so this last line
            // alone makes the file invalid as UTF-8.
            if (codificacion == QLatin1String("Latin-1"))
                bytes += "\xD1O;30999999\n";
        }
        QVERIFY(bytes.size() > 1 << 20);
        const QString path = escribe(bytes);
        qint64 ultimo = -1, total = 0;
        bool creciente = true;
        const qv::people::Vista v = qv::people::leeArchivo(path, [&](qint64 hecho, qint64 de) {
            creciente = creciente && hecho >= ultimo;
            ultimo = hecho;
            total = de;
            return true;
        });
        QVERIFY(creciente);
        QCOMPARE(total, 2 * QFileInfo(path).size());
        QCOMPARE(ultimo, total);

        const bool latin1 = codificacion == QLatin1String("Latin-1");
        // left(6).trimmed() turns "UTF-8 BOM" into "UTF-8" and leaves "UTF-16" whole.
        QCOMPARE(v.codificacion, latin1 ? QStringLiteral("Latin-1") : codificacion.left(6).trimmed());
        QCOMPARE(v.separador, QLatin1Char(';'));
        // 40000 lines less the registered one give 39999 rows; the Latin-1 case adds the row of
        // its extra line.
        QCOMPARE(v.agregar.size(), n - 1 + (latin1 ? 1 : 0));
        qsizetype k = 0;
        for (int i = 1; i <= n; ++i) {
            if (i == 35000)
                continue;
            const QString nombre = QStringLiteral("\u00D1AND\u00DA \U0001F600 %1").arg(i);
            const qv::people::FilaCsv f = v.agregar.at(k++);
            QCOMPARE(f.linea, i);
            // Read as Latin-1, each byte of the UTF-8 text becomes a character of its own, so the
            // expected name is converted in the same way.
            QCOMPARE(f.nombre, latin1 ? QString::fromLatin1(nombre.toUtf8()) : nombre);
            QCOMPARE(f.dni, QString::number(30000000 + i));
        }
        if (latin1)
            QCOMPARE(v.agregar.at(k).nombre, QStringLiteral("\u00D1O"));
        QCOMPARE(v.omitidas.size(), 2);
        QCOMPARE(v.omitidas.at(0).linea, 35000);
        QCOMPARE(v.omitidas.at(0).motivo, QStringLiteral("D.N.I. YA REGISTRADO"));
        QCOMPARE(v.omitidas.at(1).linea, n + 1);
        QCOMPARE(v.omitidas.at(1).motivo, QStringLiteral("D.N.I. REPETIDO EN EL ARCHIVO (LÍNEA 2)"));
    }

    // "Cancelar" stops the reading at its next step, not after the whole file.
    void cancelStopsTheReading()
    {
        QByteArray contenido;
        for (int i = 0; i < 100000; ++i)
            contenido += QStringLiteral("EMPLEADO %1;%2\n").arg(i).arg(40000000 + i).toUtf8();
        const QString path = escribe(contenido);
        qint64 hasta = 0, total = 0;
        // Returning false at the first report must end in Cancelada. If the reader went on, later
        // reports would overwrite hasta and carry it towards the total. A quarter of the total is
        // half the file, as the total is twice its size.
        QVERIFY_THROWS_EXCEPTION(qv::people::Cancelada, qv::people::leeArchivo(path, [&](qint64 hecho, qint64 de) {
                                     hasta = hecho;
                                     total = de;
                                     return false;
                                 }));
        QVERIFY2(hasta < total / 4, qPrintable(QStringLiteral("%1 of %2").arg(hasta).arg(total)));

        // In the window: its progress note's "Cancelar" leaves no preview, no message and nothing stored.
        form = std::make_unique<TImportarEmpleadosForm>();
        form->eligeArchivo = [path] { return path; };
        form->show();
        bool cancelada = false;
        QTimer reloj;
        QObject::connect(&reloj, &QTimer::timeout, [&] {
            auto* nota = form->findChild<QProgressDialog*>();
            // The timer fires inside the click below, and the note may not exist yet, hence the
            // null checks. cancelada limits it to one press.
            if (auto* boton = nota ? nota->findChild<QPushButton*>() : nullptr; boton && !cancelada) {
                boton->click();
                cancelada = true;
            }
        });
        reloj.start(1);
        form->Elegir->click();
        QVERIFY(cancelada);
        QVERIFY2(messages->records.isEmpty(), qPrintable(messages->texts().join(QLatin1Char('\n'))));
        QCOMPARE(form->agregar->model()->rowCount(), 0);
        QVERIFY(form->archivo->text().isEmpty());
        QVERIFY(!form->Importar->isEnabled());
        QVERIFY(rows(kEmpleados).isEmpty());
    }

    // A large file is read and imported off the window's thread: the window keeps answering meanwhile, behind a
    // progress note once the work lasts, and the rows arrive whole.
    void largeFileKeepsTheWindowAnswering()
    {
        QByteArray contenido("Nombre;DNI\n");
        const int filasDelArchivo = 20000;
        for (int i = 0; i < filasDelArchivo; ++i)
            contenido += QStringLiteral("EMPLEADO %1;%2\n").arg(i).arg(40000000 + i).toUtf8();
        int latidos = 0;
        bool nota = false;
        QTimer reloj;
        // The timer can fire only while the event loop runs on the window's thread. Elegir and
        // Importar are pressed from code and return when their work is done, so beats counted
        // during a press prove that the loop kept turning.
        QObject::connect(&reloj, &QTimer::timeout, [&] {
            ++latidos;
            for (QWidget* w : QApplication::topLevelWidgets())
                nota = nota || (qobject_cast<QProgressDialog*>(w) && w->isVisible());
        });
        reloj.start(10);
        abre(contenido);
        QCOMPARE(form->agregar->model()->rowCount(), filasDelArchivo);
        const int latidosAlLeer = latidos;
        QVERIFY2(latidosAlLeer > 0, "the window's thread waited for the file to be read");
        form->Importar->click();
        QVERIFY2(latidos > latidosAlLeer, "the window's thread waited for the import");
        QCOMPARE(messages->texts(), QStringList{QStringLiteral("SE IMPORTARON %1 EMPLEADOS").arg(filasDelArchivo)});
        QCOMPARE(rows(kEmpleados).size(), filasDelArchivo);
        qInfo("progress note seen: %s", nota ? "yes" : "no (the work ended within half a second)");
    }
};

QV_TEST_MAIN(TestImportarEmpleados)
#include "test_importar_empleados.moc"
