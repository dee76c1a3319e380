// The archive's copies written in the background: the preview comes first and the print does not wait for them; a
// copy is the same document as one painted beside the print; copies pending at exit are finished behind a note or
// written at the next start, also after the program was killed; no file ever stands half-written under its name.

#include "app/ExitHousekeeping.h"
#include "platform/ArchivoPdf.h"
#include "platform/CopiasPdf.h"
#include "platform/Messages.h"
#include "platform/ReportEngine.h"
#include "settlements/ArchivoBoletas.h"
#include "tests/reports/MemoryDataset.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/PdfTools.h"
#include "tests/support/TestMain.h"
#include "tests/support/VistaPrevia.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>

using qvtest::ListDatasets;

namespace {

const qv::BoletaImpresa kBoleta{QStringLiteral("2012-04"), QStringLiteral("000100000042"), QStringLiteral("42"),
                                QStringLiteral("302120120400010000004200000000907201206105")};

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString plantilla(const char* nombre)
{
    return readText(qEnvironmentVariable("QUELVORA_SOURCE_DIR") + QStringLiteral("/reports/") + QLatin1String(nombre));
}

// Every file in a folder, hidden ones too (a writer's temporary file would be one).
QStringList archivosEn(const QString& carpeta)
{
    QDir dir(carpeta);
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    return dir.entryList(QDir::NoFilter, QDir::Name);
}

// The page at 100 dpi.
QImage pagina(const QString& pdf, int numero)
{
    const QString base = pdf + QStringLiteral("-p%1").arg(numero);
    qvtest::runTool(QStringLiteral("pdftoppm"),
                    {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                     QStringLiteral("-f"), QString::number(numero), QStringLiteral("-l"), QString::number(numero), pdf,
                     base});
    return QImage(base + QStringLiteral(".png"));
}

// The same document: as many pages, the same text, the first and last pages drawn alike.
void mismoDocumento(const QString& copia, const QString& referencia)
{
    const int paginas = qvtest::pdfPages(referencia);
    QVERIFY(paginas > 0);
    QCOMPARE(qvtest::pdfPages(copia), paginas);
    QCOMPARE(qvtest::pdfText(copia), qvtest::pdfText(referencia));
    for (int p : {1, paginas}) {
        const QImage a = pagina(copia, p);
        QVERIFY(!a.isNull());
        QVERIFY2(a == pagina(referencia, p), qPrintable(QStringLiteral("page %1 differs").arg(p)));
    }
}

// A copy painted as the print painted it before it went to the background: on the caller's thread, at once.
void copiaDeReferencia(const QString& ruta, const QString& html)
{
    qv::escribePdfAtomico(ruta, qv::kApplicationTitle,
                          [&](QPagedPaintDevice& device) { qv::reportPainter(html)(device, [](int) {}); });
}

// Holds the archive's thread on a copy of its own until released, so that the copies behind it wait.
class Tapon
{
public:
    explicit Tapon(const QString& ruta)
    {
        auto suelto = m_suelto;
        m_copia = qv::archivaEnSegundoPlano(std::make_unique<qv::PdfAtomico>(ruta), QString(),
                                            [suelto](QPagedPaintDevice& device, const std::function<void(int)>&) {
                                                while (!*suelto)
                                                    QThread::msleep(5);
                                                QPainter(&device).drawText(QPointF(100, 100), QStringLiteral("TAPON"));
                                            });
    }
    ~Tapon() { suelta(); }
    void suelta()
    {
        *m_suelto = true;
        m_copia->espera();
    }

private:
    std::shared_ptr<std::atomic<bool>> m_suelto = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<qv::CopiaPdf> m_copia;
};

} // namespace

class TestCopiasPdf : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_out;
    std::unique_ptr<ListDatasets> m_data;
    std::unique_ptr<qv::ReportEngine> m_engine;
    std::unique_ptr<qv::ReportConnection> m_liq, m_emp, m_empleados;

    QString carpeta() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
               QStringLiteral("/Quelvora/2012-04");
    }
    QString boleta() const { return qv::archivoBoleta(kBoleta); }
    QString lista() const { return qv::archivoEmpleados(kBoleta); }

    void empleados(int n)
    {
        for (int i = 1; i <= n; ++i)
            m_data->addEmployee(QStringLiteral("APELLIDO%1, NOMBRE").arg(i, 4, 10, QLatin1Char('0')),
                                QString::number(20000000 + i), 42);
    }

    // The two reports of a print, with their copies handed to the archive as ImpresionLiquidacion does.
    void imprime(qv::ImpresionArchivada& impresion)
    {
        m_engine->setOutputHook(impresion.hook());
        m_engine->setOutputReadyHook(impresion.salidaLista());
        m_engine->run(plantilla("boleta.rav"), qv::kReporteBoleta);
        m_engine->run(plantilla("Empleados.rav"), qv::kReporteEmpleados);
        m_engine->setOutputHook(nullptr);
        m_engine->setOutputReadyHook(nullptr);
    }

private slots:
    void init()
    {
        m_out = std::make_unique<QTemporaryDir>();
        qv::ReportEngine::setOutputFolder(QString());
        m_data = std::make_unique<ListDatasets>();
        ListDatasets::Settlement s;
        s.id = 42;
        s.slip = kBoleta.numero;
        m_data->addSettlement(s);
        m_engine = std::make_unique<qv::ReportEngine>();
        m_liq = std::make_unique<qv::ReportConnection>(QStringLiteral("RvDataSetConnectionLIQ"), &m_data->liquidaciones,
                                                       qv::ReportConnection::Restore::OpenStateOnly);
        m_emp = std::make_unique<qv::ReportConnection>(QStringLiteral("RvDataSetConnectionEMP"), &m_data->empresa);
        m_empleados =
            std::make_unique<qv::ReportConnection>(QStringLiteral("RvDataSetConnectionEmpleados"), &m_data->empleados);
        for (auto* c : {m_liq.get(), m_emp.get(), m_empleados.get()})
            m_engine->addConnection(c);
        QDir(carpeta()).removeRecursively();
        QDir(qv::carpetaCopiasPdfPendientes()).removeRecursively();
    }

    void cleanup()
    {
        qv::esperaCopiasPdf();
        QCOMPARE(qv::copiasPdfPendientes(), 0);
    }

    // The previews come while the archive's thread is busy with an earlier copy, and the print ends without
    // waiting for its own: no copy exists before its preview, and both are written whole afterwards.
    void previewsDoNotWaitForTheArchive()
    {
        empleados(150);
        Tapon tapon(m_out->filePath(QStringLiteral("tapon.pdf")));
        QStringList vistas;
        int paginas = 0;
        QTimer poll;
        qvtest::cierraVistasPrevias(poll, [&](QPrintPreviewDialog&, QPrintPreviewWidget& w) {
            paginas = w.pageCount();
            vistas << QStringLiteral("slip %1, list %2, pending %3")
                          .arg(QFileInfo::exists(boleta()))
                          .arg(QFileInfo::exists(lista()))
                          .arg(qv::copiasPdfPendientes());
            return true;
        });
        qvtest::MessageRecorder rec;
        qv::ImpresionArchivada impresion([] { return kBoleta; });
        imprime(impresion);
        poll.stop();
        // Each report's copy is handed over once its preview has its pages: the blocker and the slip at the slip's
        // preview, the list's too at the list's.
        QCOMPARE(vistas, (QStringList{QStringLiteral("slip 0, list 0, pending 2"),
                                      QStringLiteral("slip 0, list 0, pending 3")}));
        QVERIFY(!QFileInfo::exists(boleta()));
        QVERIFY(!QFileInfo::exists(lista()));
        QCOMPARE(qv::copiasPdfPendientes(), 3);

        tapon.suelta();
        QCOMPARE(impresion.pdfBoleta(), boleta());
        QCOMPARE(impresion.pdfEmpleados(), lista());
        QVERIFY(paginas > 1);
        QCOMPARE(qvtest::pdfPages(lista()), paginas);
        QVERIFY(qvtest::pdfText(lista()).contains(QStringLiteral("APELLIDO0150, NOMBRE")));
        QVERIFY(rec.records.isEmpty());
    }

    // With the thread free the copy is written while the clerk still looks at the preview.
    void copyIsWrittenWhileThePreviewIsOpen()
    {
        bool escritaConLaVistaAbierta = false;
        QElapsedTimer reloj;
        reloj.start();
        QTimer poll;
        qvtest::cierraVistasPrevias(poll, [&](QPrintPreviewDialog&, QPrintPreviewWidget&) {
            if (QFileInfo::exists(boleta()))
                escritaConLaVistaAbierta = true;
            return escritaConLaVistaAbierta || reloj.elapsed() > 30000;
        });
        qv::ImpresionArchivada impresion([] { return kBoleta; });
        m_engine->setOutputHook(impresion.hook());
        m_engine->setOutputReadyHook(impresion.salidaLista());
        m_engine->run(plantilla("boleta.rav"), qv::kReporteBoleta);
        m_engine->setOutputHook(nullptr);
        m_engine->setOutputReadyHook(nullptr);
        QVERIFY(escritaConLaVistaAbierta);
        QCOMPARE(qvtest::barcodesPerCopy(qvtest::renderFirstPage(impresion.pdfBoleta())),
                 QStringList(3, kBoleta.codigo));
    }

    // The copy written in the background is the document a copy painted beside the print gave, page for page,
    // and the one the print itself wrote to the test folder.
    void copyIsTheSameDocument_data()
    {
        QTest::addColumn<QString>("reporte");
        QTest::addColumn<int>("filas");
        QTest::newRow("slip") << qv::kReporteBoleta << 3;
        QTest::newRow("list of 400") << qv::kReporteEmpleados << 400;
    }
    void copyIsTheSameDocument()
    {
        QFETCH(QString, reporte);
        QFETCH(int, filas);
        empleados(filas);
        qv::ReportEngine::setOutputFolder(m_out->path());
        QHash<QString, QString> textos;
        qv::ImpresionArchivada impresion([] { return kBoleta; });
        const qv::ReportOutputHook archiva = impresion.hook();
        m_engine->setOutputHook([&](const QString& r, const QString& html, const qv::ReportPainter& pinta) {
            textos[r] = html;
            archiva(r, html, pinta);
        });
        m_engine->setOutputReadyHook(impresion.salidaLista());
        const QString salida =
            m_engine->run(plantilla(reporte == qv::kReporteBoleta ? "boleta.rav" : "Empleados.rav"), reporte);
        m_engine->setOutputHook(nullptr);
        m_engine->setOutputReadyHook(nullptr);
        const QString copia = reporte == qv::kReporteBoleta ? impresion.pdfBoleta() : impresion.pdfEmpleados();
        QVERIFY(!copia.isEmpty());
        QCOMPARE(QFileInfo(copia).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QString referencia = m_out->filePath(QStringLiteral("referencia.pdf"));
        copiaDeReferencia(referencia, textos.value(reporte));
        mismoDocumento(copia, referencia);
        mismoDocumento(copia, salida);
        QCOMPARE(archivosEn(qv::carpetaCopiasPdfPendientes()), QStringList()); // its entry went with it
    }

    // At exit the pending copies finish behind the note; cancelled, they stay on disk (never half-written under
    // their name) and the next start writes them as they were printed.
    void pendingCopiesAtExit_data()
    {
        QTest::addColumn<bool>("cancela");
        QTest::newRow("waited for") << false;
        QTest::newRow("cancelled, written at the next start") << true;
    }
    void pendingCopiesAtExit()
    {
        QFETCH(bool, cancela);
        empleados(400);
        const QString html = m_engine->expand(plantilla("Empleados.rav"), qv::kReporteEmpleados);
        const qv::ReportPainter real = qv::reportPainter(html);
        // A slow disk: the copy takes a good second, long enough for the note to show.
        qv::archivaEnSegundoPlano(std::make_unique<qv::PdfAtomico>(lista()), html,
                                  [real](QPagedPaintDevice& device, const std::function<void(int)>& avance) {
                                      real(device, [&](int p) {
                                          QThread::msleep(200);
                                          avance(p);
                                      });
                                  });
        QStringList notas;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* nota = qobject_cast<QProgressDialog*>(w);
                if (!nota || !nota->isVisible() || nota->objectName() != QStringLiteral("CopiasPdfPendientes"))
                    continue;
                if (notas.isEmpty())
                    notas << nota->labelText();
                if (cancela)
                    nota->cancel();
            }
        });
        poll.start(20);
        qv::app::ExitHousekeeping salida;
        QElapsedTimer reloj;
        reloj.start();
        const bool todas = salida.finishArchiveCopies(nullptr);
        poll.stop();
        QCOMPARE(notas, QStringList{QStringLiteral("GUARDANDO LAS COPIAS EN PDF…")});
        QCOMPARE(todas, !cancela);
        QCOMPARE(qv::copiasPdfPendientes(), 0);
        const QString referencia = m_out->filePath(QStringLiteral("referencia.pdf"));
        copiaDeReferencia(referencia, html);
        if (!cancela) {
            mismoDocumento(lista(), referencia);
            QCOMPARE(archivosEn(qv::carpetaCopiasPdfPendientes()), QStringList());
            return;
        }
        QVERIFY2(reloj.elapsed() < 1500, qPrintable(QString::number(reloj.elapsed()))); // the copy was abandoned
        QCOMPARE(archivosEn(carpeta()), QStringList());
        QCOMPARE(archivosEn(qv::carpetaCopiasPdfPendientes()).size(), 1);

        // The next start.
        QCOMPARE(qv::retomaCopiasPdfPendientes(), 1);
        QVERIFY(qv::esperaCopiaPdf(lista()));
        mismoDocumento(lista(), referencia);
        QCOMPARE(archivosEn(qv::carpetaCopiasPdfPendientes()), QStringList());
    }

    // Killed halfway through a copy, the program leaves no file under the copy's name; the next start writes it.
    void killedWhileWritingIsWrittenAtTheNextStart()
    {
        empleados(400);
        const QString html = m_engine->expand(plantilla("Empleados.rav"), qv::kReporteEmpleados);
        const QString texto = m_out->filePath(QStringLiteral("lista.html"));
        {
            QFile f(texto);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(html.toUtf8());
        }
        QProcess archivador;
        archivador.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        archivador.start(QStringLiteral(QUELVORA_ARCHIVADOR), {texto, lista()});
        QVERIFY(archivador.waitForStarted());
        QElapsedTimer reloj;
        reloj.start();
        while (!archivador.readAllStandardOutput().contains("pintando") && reloj.elapsed() < 60000)
            archivador.waitForReadyRead(200);
        QCOMPARE(archivosEn(qv::carpetaCopiasPdfPendientes()).size(), 1);
        archivador.kill();
        QVERIFY(archivador.waitForFinished());
        QVERIFY(!QFileInfo::exists(lista()));
        QCOMPARE(archivosEn(carpeta()), QStringList());

        QCOMPARE(qv::retomaCopiasPdfPendientes(), 1);
        qv::esperaCopiasPdf();
        QCOMPARE(archivosEn(carpeta()), QStringList{QFileInfo(lista()).fileName()});
        QCOMPARE(archivosEn(qv::carpetaCopiasPdfPendientes()), QStringList());
        const QString referencia = m_out->filePath(QStringLiteral("referencia.pdf"));
        copiaDeReferencia(referencia, html);
        mismoDocumento(lista(), referencia);
    }

    // An entry cut short (a disk that filled up) is dropped at the start, not written as a broken copy.
    void brokenEntryIsDropped()
    {
        QDir().mkpath(qv::carpetaCopiasPdfPendientes());
        QFile f(qv::carpetaCopiasPdfPendientes() + QStringLiteral("/00000000000001-1-000001.copia"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("QVP");
        f.close();
        QCOMPARE(qv::retomaCopiasPdfPendientes(), 0);
        QCOMPARE(archivosEn(qv::carpetaCopiasPdfPendientes()), QStringList());
    }
};

QV_TEST_MAIN(TestCopiasPdf)
#include "test_copias_pdf.moc"
