// The list window's annulment and its work on several settlements at once: the reason asked and required, the mark
// stored once (two clerks at once), the row struck through, the annulled slip printed ANULADA without any barcode a
// scanner could read, and several slips printed as one job with their employee lists, checked and archived.

#include "database/Liquidaciones.h"
#include "database/QueryModel.h"
#include "database/QueryObject.h"
#include "database/TableObject.h"
#include "database/Vinculos.h"
#include "platform/ArchivoPdf.h"
#include "platform/CopiasPdf.h"
#include "platform/Errors.h"
#include "platform/ReportEngine.h"
#include "platform/VerificaCodigo.h"
#include "settlements/ArchivoBoletas.h"
#include "settlements/Boleta.h"
#include "settlements/UnitCargarLiquidacion.h"
#include "settlements/UnitListarLiquidaciones.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/PdfTools.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestMain.h"
#include "tests/support/VistaPrevia.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QMenu>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

using namespace qvtest;

namespace {

// Digits of a valid slip barcode (its own check digit included), per settlement.
const QString kCodigo1 = QStringLiteral("302120120500010000000100000000907201206105");
const QString kCodigo2 = QStringLiteral("302120120600010000000200000000907201207105");
const QString kCodigo3 = QStringLiteral("302120120700010000000300000000907201208105");

qint64 guarda(const QString& periodo, const QString& numero, const QString& codigo)
{
    qv::Liquidacion l;
    l.Periodo = periodo;
    l.Cuota = QStringLiteral("9,07");
    l.totales = QStringLiteral("9,07");
    l.efectivo = QStringLiteral("9,07");
    l.totalempleados = QStringLiteral("1");
    l.totaltrabajado = QStringLiteral("907");
    l.masasalarial = QStringLiteral("907");
    l.lugar = QStringLiteral("Río Cuarto");
    l.fecha = QDateTime(QDate(2012, 6, 10), QTime(0, 0));
    l.numeropref = QStringLiteral("0001");
    l.numero = numero;
    l.barCode = codigo;
    return qv::db::insertaLiquidacion(l);
}

qint64 empleado(const QString& nombre, const QString& dni)
{
    qv::db::TableObject t(QStringLiteral("Empleados"));
    t.Open();
    t.AppendRecord({QString(), nombre, dni});
    t.ApplyUpdates();
    return t.FieldByName(QStringLiteral("id")).AsInteger();
}

QString cuentaDelSistema()
{
#ifdef Q_OS_UNIX
    if (const passwd* pw = getpwuid(geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
#endif
    return qEnvironmentVariable("USER");
}

// Answers the reason dialog once it is the modal window: types the text and accepts, or cancels when null.
void respondeMotivo(const QString& motivo)
{
    auto* reloj = new QTimer;
    reloj->setInterval(10);
    QObject::connect(reloj, &QTimer::timeout, [reloj, motivo] {
        auto* d = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible())
            return;
        reloj->stop();
        reloj->deleteLater();
        QCOMPARE(d->objectName(), QStringLiteral("MotivoAnulacion"));
        if (motivo.isNull()) {
            d->reject();
            return;
        }
        d->setTextValue(motivo);
        d->accept();
    });
    reloj->start();
}

qv::Liquidacion leida(qint64 id)
{
    qv::Liquidacion l;
    if (!qv::db::leeLiquidacion(id, &l))
        qFatal("settlement %lld not stored", id);
    return l;
}

} // namespace

class TestAnularYVarias : public QObject
{
    Q_OBJECT

    std::unique_ptr<TLiquidacionesListadosForm> m_w;
    std::unique_ptr<QTemporaryDir> m_out;
    std::unique_ptr<MessageRecorder> m_rec;
    QList<qint64> m_ids;

    QStringList salidas() const { return QDir(m_out->path()).entryList({QStringLiteral("*.pdf")}, QDir::Files); }
    QString salida(const QString& nombre) const { return QDir(m_out->path()).filePath(nombre); }

    void muestra()
    {
        m_w = std::make_unique<TLiquidacionesListadosForm>();
        m_w->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    }

    // A click on a row of the settlement grid, with the keys held that a clerk would hold.
    void clicEnFila(int fila, Qt::KeyboardModifiers teclas = Qt::NoModifier)
    {
        QTableView* g = m_w->DBGrid1;
        const QRect r = g->visualRect(m_w->DataSource1->index(fila, 0));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, teclas, r.center());
    }

    void anula(qint64 id, const QString& motivo)
    {
        QVERIFY(m_w->PosicionaEnLiquidacion(id));
        respondeMotivo(motivo);
        m_w->Anular1->trigger();
    }

private slots:
    void initTestCase() { QV_SKIP_UNLESS_ENGINE(qvtest::testEngine()); }

    void init()
    {
        qvtest::makeDataSource(qvtest::testEngine(), QStringLiteral("3021"));
        m_out = std::make_unique<QTemporaryDir>();
        QVERIFY(m_out->isValid());
        qv::ReportEngine::setOutputFolder(m_out->path());
        for (const char* name : {"boleta.rav", "Empleados.rav"}) {
            const QString n = QString::fromLatin1(name);
            QFile::remove(n);
            QVERIFY(QFile::copy(qEnvironmentVariable("QUELVORA_SOURCE_DIR") + QStringLiteral("/reports/") + n, n));
        }
        m_ids = {guarda(QStringLiteral("2012-05"), QStringLiteral("00000001"), kCodigo1),
                 guarda(QStringLiteral("2012-06"), QStringLiteral("00000002"), kCodigo2),
                 guarda(QStringLiteral("2012-07"), QStringLiteral("00000003"), kCodigo3)};
        qv::db::vinculaEmpleado(m_ids[0], empleado(QStringLiteral("GOMEZ, ANA"), QStringLiteral("20111222")));
        qv::db::vinculaEmpleado(m_ids[1], empleado(QStringLiteral("PEREZ, JUAN"), QStringLiteral("20333444")));
        qv::db::vinculaEmpleado(m_ids[2], empleado(QStringLiteral("ROJAS, EVA"), QStringLiteral("27555666")));
        m_rec = std::make_unique<MessageRecorder>();
        muestra();
    }

    void cleanup()
    {
        m_w.reset();
        m_rec.reset();
        qv::db::closeDataSource();
    }

    // The reason is required: no reason, blanks only, or a cancelled dialog store nothing.
    void anularSinMotivoNoGuardaNada_data()
    {
        QTest::addColumn<QString>("motivo");
        QTest::addColumn<QStringList>("mensajes");
        const QStringList obligatorio{qv::db::kMotivoObligatorio};
        QTest::newRow("empty") << QStringLiteral("") << obligatorio;
        QTest::newRow("blanks") << QStringLiteral("   ") << obligatorio;
        QTest::newRow("cancelled") << QString() << QStringList();
    }
    void anularSinMotivoNoGuardaNada()
    {
        QFETCH(QString, motivo);
        QFETCH(QStringList, mensajes);
        anula(m_ids[1], motivo);
        QCOMPARE(m_rec->texts(), mensajes);
        if (!mensajes.isEmpty())
            QCOMPARE(m_rec->records[0].kind, qv::MessageKind::Refusal);
        const qv::Liquidacion l = leida(m_ids[1]);
        QVERIFY(!l.anulada());
        QVERIFY(l.AnuladaPor.isEmpty() && l.AnuladaMotivo.isEmpty());
        // The service refuses it the same way, whoever calls it.
        QVERIFY_THROWS_EXCEPTION(qv::Refusal,
                                 qv::db::anulaLiquidacion(m_ids[1], QStringLiteral(" \t"), QStringLiteral("x")));
        QVERIFY(!leida(m_ids[1]).anulada());
    }

    // The mark records when, which account and why; the row, its links and the others stay as they were; the grid
    // strikes it through in grey and says why in its tooltip.
    void anularMarcaSinBorrar()
    {
        const QDateTime antes = QDateTime::currentDateTime().addSecs(-1);
        anula(m_ids[1], QStringLiteral("  Período equivocado: era 2012-08  "));
        QCOMPARE(m_rec->texts(), QStringList{QStringLiteral("LIQUIDACIÓN ANULADA CORRECTAMENTE")});

        const qv::Liquidacion l = leida(m_ids[1]);
        QVERIFY(l.anulada());
        QVERIFY(!qv::cuentaEnTotales(l));
        QVERIFY2(l.AnuladaEl >= antes && l.AnuladaEl <= QDateTime::currentDateTime().addSecs(1),
                 qPrintable(l.AnuladaEl.toString(Qt::ISODate)));
        QCOMPARE(l.AnuladaPor, cuentaDelSistema());
        QCOMPARE(l.AnuladaMotivo, QStringLiteral("Período equivocado: era 2012-08"));
        QCOMPARE(l.barCode, kCodigo2); // nothing else of the row changes
        QCOMPARE(l.numeropref + l.numero, QStringLiteral("000100000002"));
        QCOMPARE(qv::db::avanceVinculos(m_ids[1]).vinculados, 1);
        for (const qint64 otra : {m_ids[0], m_ids[2]})
            QVERIFY(!leida(otra).anulada());
        QCOMPARE(qv::db::leeAnuladas().keys(), QList<qint64>{m_ids[1]});

        QCOMPARE(m_w->ADODataSet1->RecordCount(), 3);
        const auto dato = [&](qint64 id, int role) {
            return m_w->DataSource1->data(m_w->DataSource1->index(m_w->ADODataSet1->rowOfKey(id), 1), role);
        };
        QCOMPARE(dato(m_ids[1], Qt::ForegroundRole), QVariant(TLiquidacionesListadosForm::colorAnulada()));
        QVERIFY(dato(m_ids[1], Qt::FontRole).value<QFont>().strikeOut());
        const QString ayuda = dato(m_ids[1], Qt::ToolTipRole).toString();
        QVERIFY2(ayuda.startsWith(QStringLiteral("ANULADA EL ")) && ayuda.contains(cuentaDelSistema()) &&
                     ayuda.endsWith(QStringLiteral(": Período equivocado: era 2012-08")),
                 qPrintable(ayuda));
        QCOMPARE(dato(m_ids[0], Qt::FontRole), QVariant());
        QCOMPARE(dato(m_ids[0], Qt::ForegroundRole), QVariant());
        // A list shown afresh marks it too.
        muestra();
        QVERIFY(dato(m_ids[1], Qt::FontRole).value<QFont>().strikeOut());

        // A later settlement of the same period is numbered as before: the annulled one still opened the period.
        qv::db::LecturaNumeracion n = qv::db::leeNumeracion(QStringLiteral("2012-06"), 1);
        FilaNumeracion primera{n.delPeriodo.value(0).id, n.delPeriodo.value(0).Periodo, n.delPeriodo.value(0).numero};
        QCOMPARE(NumeroDeBoleta(&primera, n.ultimoId).texto, QStringLiteral("000200000002"));
    }

    // A second annulment is refused and the first mark stays: from the window, and between two clerks racing
    // (the second reaches the data source after the first wrote its mark).
    void anularDosVeces()
    {
        anula(m_ids[0], QStringLiteral("Duplicada"));
        const qv::Liquidacion primera = leida(m_ids[0]);
        m_rec->clear();

        QVERIFY(m_w->PosicionaEnLiquidacion(m_ids[0]));
        m_w->Anular1->trigger(); // no reason is asked
        QCOMPARE(m_rec->texts(), QStringList{qv::db::kYaAnulada});
        QCOMPARE(m_rec->records[0].kind, qv::MessageKind::Refusal);

        try {
            qv::db::anulaLiquidacion(m_ids[0], QStringLiteral("Otro motivo"), QStringLiteral("otra-cuenta"));
            QFAIL("a second mark was stored");
        } catch (const qv::Refusal& e) {
            QCOMPARE(e.message(), qv::db::kYaAnulada);
        }
        const qv::Liquidacion despues = leida(m_ids[0]);
        QCOMPARE(despues.AnuladaEl, primera.AnuladaEl);
        QCOMPARE(despues.AnuladaPor, primera.AnuladaPor);
        QCOMPARE(despues.AnuladaMotivo, QStringLiteral("Duplicada"));
        QVERIFY_THROWS_EXCEPTION(
            qv::DatabaseError,
            qv::db::anulaLiquidacion(m_ids[2] + 100, QStringLiteral("No existe"), QStringLiteral("x")));
    }

    // The reprint of an annulled slip says ANULADA with its reason and date, and carries no barcode: poppler reads
    // the words, zbar finds no symbol on the page, and the archive keeps the same. "Reutilizar." still copies it.
    void boletaAnuladaSinCodigo()
    {
        anula(m_ids[1], QStringLiteral("Cheque rechazado"));
        const qv::Liquidacion l = leida(m_ids[1]);
        m_rec->clear();
        QVERIFY(m_w->PosicionaEnLiquidacion(m_ids[1]));
        m_w->ImprimirBoleta1->trigger();
        QCOMPARE(m_rec->texts(), QStringList());
        const QString pdf = salida(QStringLiteral("boleta.pdf"));
        const QString texto = pdfText(pdf);
        QVERIFY2(texto.contains(QStringLiteral("ANULADA")), qPrintable(texto));
        QVERIFY(texto.contains(QStringLiteral("Cheque rechazado")));
        QVERIFY(texto.contains(l.AnuladaEl.toString(QStringLiteral("dd/MM/yyyy"))));
        QVERIFY(texto.contains(QStringLiteral("000100000002")));
        QVERIFY(!texto.contains(kCodigo2)); // neither the bars nor the digits beneath them
        const QString pagina = renderFirstPage(pdf);
        QCOMPARE(decodedBarcodes(pagina), QStringList());
        QCOMPARE(barcodesPerCopy(pagina), QStringList());
        qv::esperaCopiasPdf(); // the archive's copies are written in the background
        const QString archivada = m_w->pdfBoletaImpresa();
        QVERIFY(!archivada.isEmpty());
        QVERIFY(pdfText(archivada).contains(QStringLiteral("ANULADA")));
        QCOMPARE(decodedBarcodes(renderFirstPage(archivada)), QStringList());

        // "Reutilizar." still copies it into the entry window.
        TLiquidacionCargarForm carga;
        m_w->setVentanaDeCarga(&carga);
        m_w->Reutilizar1Click();
        QCOMPARE(carga.periodo->text(), QStringLiteral("2012-06"));
        QCOMPARE(carga.cuota->text(), QStringLiteral("9,07"));
        carga.hide();
    }

    // A slip of an annulled settlement whose report still draws the barcode is refused before it prints; the
    // barcode check itself never passes an annulled slip.
    void codigoEnBoletaAnuladaSeRechaza()
    {
        anula(m_ids[1], QStringLiteral("Error de carga"));
        m_rec->clear();
        QFile viejo(QStringLiteral("boleta.rav"));
        QVERIFY(viejo.open(QIODevice::ReadOnly));
        QString plantilla = QString::fromUtf8(viejo.readAll());
        viejo.close();
        // A report file that draws the barcode whatever the settlement.
        for (const char* marca : {"^", "#", "/"})
            plantilla.remove(QStringLiteral("{{%1RvDataSetConnectionAnulacion.first}}").arg(QLatin1String(marca)));
        QVERIFY(viejo.open(QIODevice::WriteOnly | QIODevice::Truncate));
        viejo.write(plantilla.toUtf8());
        viejo.close();
        muestra(); // a new window reads the report file again

        QVERIFY(m_w->PosicionaEnLiquidacion(m_ids[1]));
        m_w->ImprimirBoleta1->trigger();
        QCOMPARE(m_rec->records.size(), 1);
        QVERIFY2(m_rec->records[0].text.contains(QStringLiteral("LA BOLETA 000100000002 ESTÁ ANULADA")),
                 qPrintable(m_rec->records[0].text));
        QCOMPARE(salidas(), QStringList()); // nothing printed, not even the employee list

        QVERIFY_THROWS_EXCEPTION(
            qv::ReportError, qv::verificaCodigosDeBarras(QString(), kCodigo2, QStringLiteral("000100000002"), true));
    }

    // One row selected: the menu as it always was. Several (Ctrl, Shift): only the two actions for several.
    void menuSegunLaSeleccion()
    {
        const auto visibles = [&] {
            emit m_w->rvp->aboutToShow();
            QStringList out;
            for (QAction* a : m_w->rvp->actions())
                if (a->isVisible())
                    out << a->text();
            return out;
        };
        clicEnFila(0);
        QCOMPARE(m_w->idsSeleccionados(), QList<qint64>{m_ids[0]});
        QCOMPARE(visibles(),
                 (QStringList{"Reutilizar.", "Imprimir Boleta.", "Vincular Empleados.", "Enviar resumen.", "Anular."}));
        clicEnFila(2, Qt::ControlModifier);
        QCOMPARE(m_w->idsSeleccionados(), (QList<qint64>{m_ids[0], m_ids[2]}));
        QCOMPARE(visibles(), (QStringList{"Imprimir Boletas.", "Enviar resúmenes."}));
        clicEnFila(0, Qt::ShiftModifier);
        QCOMPARE(m_w->idsSeleccionados(), m_ids);
        clicEnFila(1);
        QCOMPARE(visibles().size(), 5);
    }

    // Several slips as one print job, an annulled one among them: each slip followed by its employee list, each
    // valid slip's barcodes read back, the annulled one marked and without barcode, each archived as one print.
    void variasBoletasEnUnTrabajo()
    {
        anula(m_ids[1], QStringLiteral("Monto mal calculado"));
        m_rec->clear();
        clicEnFila(0);
        clicEnFila(2, Qt::ShiftModifier);
        QCOMPARE(m_w->idsSeleccionados(), m_ids);
        m_w->ImprimirBoletas1->trigger();
        QCOMPARE(m_rec->texts(), QStringList());
        QCOMPARE(salidas(), QStringList{QStringLiteral("boletas.pdf")}); // one job
        const QString pdf = salida(QStringLiteral("boletas.pdf"));
        QCOMPARE(pdfPages(pdf), 6);
        const QStringList codigos{kCodigo1, kCodigo2, kCodigo3};
        const QStringList nombres{"GOMEZ, ANA", "PEREZ, JUAN", "ROJAS, EVA"};
        for (int i = 0; i < 3; ++i) {
            const QString boleta = pdfPageText(pdf, 2 * i + 1);
            QVERIFY2(boleta.contains(QStringLiteral("00010000000%1").arg(i + 1)), qPrintable(boleta));
            QCOMPARE(boleta.contains(QStringLiteral("ANULADA")), i == 1);
            QCOMPARE(barcodesPerCopy(renderPage(pdf, 2 * i + 1)), i == 1 ? QStringList() : QStringList(3, codigos[i]));
            const QString lista = pdfPageText(pdf, 2 * i + 2);
            QVERIFY2(lista.contains(nombres[i]), qPrintable(lista));
            for (int j = 0; j < 3; ++j)
                QCOMPARE(lista.contains(nombres[j]), i == j);
        }
        qv::esperaCopiasPdf();
        for (int i = 0; i < 3; ++i) {
            const qv::BoletaImpresa b{leida(m_ids[i]).Periodo, QStringLiteral("00010000000%1").arg(i + 1),
                                      QString::number(m_ids[i]), codigos[i]};
            QVERIFY2(QFile::exists(qv::archivoBoleta(b)), qPrintable(qv::archivoBoleta(b)));
            QVERIFY(QFile::exists(qv::archivoEmpleados(b)));
            QCOMPARE(pdfText(qv::archivoBoleta(b)).contains(QStringLiteral("ANULADA")), i == 1);
        }
    }

    // On screen the job is one preview holding every page, from which the clerk prints it once.
    void variasBoletasEnUnaVistaPrevia()
    {
        qv::ReportEngine::setOutputFolder(QString());
        const QByteArray testDir = qgetenv("QUELVORA_TEST_REPORT_DIR");
        qunsetenv("QUELVORA_TEST_REPORT_DIR");
        const auto restaura = qScopeGuard([&] {
            qv::ReportEngine::setOutputFolder(m_out->path());
            if (!testDir.isEmpty())
                qputenv("QUELVORA_TEST_REPORT_DIR", testDir);
        });
        QList<int> previas;
        QTimer poll;
        qvtest::cierraVistasPrevias(poll, [&](QPrintPreviewDialog&, QPrintPreviewWidget& widget) {
            previas << widget.pageCount();
            return true;
        });
        clicEnFila(0);
        clicEnFila(1, Qt::ControlModifier);
        m_w->ImprimirBoletas1->trigger();
        poll.stop();
        QVERIFY2(m_rec->records.isEmpty(), qPrintable(m_rec->texts().join(u'|')));
        QCOMPARE(previas, QList<int>{4});
        QCOMPARE(salidas(), QStringList());
    }

    // A slip whose barcode does not read back stops the whole job before anything is printed.
    void unaBoletaMalaDetieneElTrabajo()
    {
        {
            qv::db::TableObject t(QStringLiteral("liquidaciones"));
            t.Open();
            for (t.First(); !t.Eof(); t.Next()) {
                if (t.FieldByName(QStringLiteral("id")).AsInteger() == m_ids[2]) {
                    t.Edit();
                    t.FieldByName(QStringLiteral("barCode")).setAsString(QStringLiteral("1234"));
                }
            }
            t.ApplyUpdates();
        }
        muestra();
        clicEnFila(0);
        clicEnFila(2, Qt::ShiftModifier);
        m_w->ImprimirBoletas1->trigger();
        QCOMPARE(m_rec->records.size(), 1);
        QVERIFY2(m_rec->records[0].text.contains(QStringLiteral("LA BOLETA 000100000003 NO SE IMPRIME")),
                 qPrintable(m_rec->records[0].text));
        QCOMPARE(salidas(), QStringList());
    }
};

QV_TEST_MAIN(TestAnularYVarias)
#include "test_anular_y_varias.moc"
