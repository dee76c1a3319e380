/*
 * Copies and restores the file of the embedded database, on request or once a day. Both requested
 * actions find the database in use, ask for a file, refuse the database itself and then work on
 * another thread behind a progress note. A restore also checks the chosen file, saves the present
 * data, closes the open datasets and the connection, overwrites the database, upgrades an older
 * schema and opens everything again. The daily copy has a thread member of its own, which is
 * joined before another copy starts and before the object goes; an atomic flag asks it to stop.
 */
#include "app/UnitCopiaSeguridad.h"

#include "database/CopiaSeguridad.h"
#include "database/DataSource.h"
#include "database/Dataset.h"
#include "database/Schema.h"
#include "platform/Errors.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/TrabajoDeFondo.h"
#include "platform/Ubicaciones.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace {

namespace copia = qv::db::copia;

// Runs trabajo on a thread of its own behind a progress note showing its pages, its "Cancelar" stopping the work
// where that is safe (cancelable). Rethrows its error (copia::Cancelada when stopped).
void enOtroHilo(QWidget* ventana, const QString& texto, bool cancelable, int esperaMs,
                const std::function<void(const copia::Opciones&)>& trabajo)
{
    // The work reaches avance and opciones by reference from the other thread, so trabajoDeFondo()
    // must not return before that work has ended.
    qv::AvanceDeFondo avance;
    copia::Opciones opciones;
    opciones.esperaMs = esperaMs;
    // Called by the copy with its page counts. Once parar is set the answer is false, which asks
    // the copy to stop.
    opciones.avance = [&](int hechas, int total) {
        avance.hecho = hechas;
        avance.total = total;
        return !avance.parar.load();
    };
    qv::trabajoDeFondo(
        ventana, texto, [&] { trabajo(opciones); }, &avance, cancelable);
}

} // namespace

const QString TCopiaSeguridad::kPostgreSQL =
    QStringLiteral("LA BASE DE DATOS ESTÁ EN UN SERVIDOR POSTGRESQL: SUS COPIAS DE SEGURIDAD SE HACEN CON LAS "
                   "HERRAMIENTAS DEL SERVIDOR (pg_dump Y pg_restore), COMO INDICA EL README");

TCopiaSeguridad::TCopiaSeguridad(QWidget* window, QObject* parent)
    : QObject(parent)
    , m_window(window)
{
    carpetaCopias = qv::carpetaCopias();
    esperaMs = qv::db::copia::esperaDelOrigen();
    // Both defaults read the members when they are called, not now: a carpetaCopias changed after
    // construction is the folder where the restore dialog opens.
    eligeArchivo = [this](bool guardar, const QString& sugerido) {
        const QString filtro = QStringLiteral("Bases de datos de Quelvora (*.db);;Todos los archivos (*)");
        return guardar
                   ? QFileDialog::getSaveFileName(m_window, QStringLiteral("Copia de seguridad"), sugerido, filtro)
                   : QFileDialog::getOpenFileName(m_window, QStringLiteral("Restaurar copia"), carpetaCopias, filtro);
    };
    confirma = [this](const QString& pregunta) {
        return QMessageBox::question(m_window, qv::kApplicationTitle, pregunta) == QMessageBox::Yes;
    };
}

TCopiaSeguridad::~TCopiaSeguridad()
{
    // Set before the wait, so that a running copy stops at its next progress report instead of
    // holding up the exit until it is whole. The join cannot be left out: destroying a std::thread
    // that is still joinable ends the program.
    m_parar = true;
    esperaCopiaDiaria();
}

// Callers take an empty result as the sign to stop without an error. The daily copy passes avisar
// as false, so that a PostgreSQL user is not shown the message at every start.
QString TCopiaSeguridad::baseEmbebida(bool avisar)
{
    QSqlDatabase db = qv::db::dataSource();
    if (qv::db::engineOf(db) != qv::db::Engine::SQLite) {
        if (avisar)
            qv::showPlainMessage(kPostgreSQL);
        return {};
    }
    return qv::db::copia::archivoDeLaBase(db);
}

void TCopiaSeguridad::CopiaSeguridadExecute()
{
    qv::runHandler([&] {
        const QString base = baseEmbebida(true);
        if (base.isEmpty())
            return;
        const QString destino =
            eligeArchivo(true, QDir::home().filePath(qv::db::copia::nombreSugerido(QDate::currentDate())));
        if (destino.isEmpty())
            return;
        // Canonical paths see through links and "..", so the database is recognised by any route
        // to it. A file that does not exist yet has an empty canonical path and passes.
        if (QFileInfo(destino).canonicalFilePath() == QFileInfo(base).canonicalFilePath())
            throw qv::IoError(QStringLiteral("LA COPIA NO PUEDE ESCRIBIRSE SOBRE LA MISMA BASE DE DATOS"));
        try {
            enOtroHilo(m_window, QStringLiteral("GUARDANDO LA COPIA DE SEGURIDAD..."), true, esperaMs,
                       [&](const copia::Opciones& o) { copia::copia(base, destino, o); });
        } catch (const copia::Cancelada&) {
            // Caught here so that a cancelled copy ends quietly and does not reach runHandler() as
            // an error.
            qCInfo(qv::lcApp) << "backup cancelled";
            return;
        }
        qCInfo(qv::lcApp).noquote() << "backup written:" << QFileInfo(destino).fileName();
        qv::showConfirmation(QStringLiteral("COPIA DE SEGURIDAD GUARDADA EN %1").arg(destino));
    });
}

void TCopiaSeguridad::RestaurarCopiaExecute()
{
    qv::runHandler([&] {
        const QString base = baseEmbebida(true);
        if (base.isEmpty())
            return;
        const QString origen = eligeArchivo(false, QString());
        if (origen.isEmpty())
            return;
        if (QFileInfo(origen).canonicalFilePath() == QFileInfo(base).canonicalFilePath())
            throw qv::IoError(QStringLiteral("ESE ARCHIVO ES LA BASE DE DATOS EN USO"));
        // Written on the other thread and read only after enOtroHilo() has returned. It decides
        // below whether the restored data needs an upgrade.
        int version = 0;
        try {
            enOtroHilo(m_window, QStringLiteral("REVISANDO LA COPIA..."), false, esperaMs,
                       [&](const copia::Opciones&) { version = copia::verifica(origen); });
        } catch (const qv::Error& e) {
            qCWarning(qv::lcApp).noquote() << "restore refused:" << QFileInfo(origen).fileName() << e.message();
            qv::showRefusal(e.message());
            return;
        }
        // Asked only after the check, so the clerk never agrees to a file that is then refused.
        if (!confirma(QStringLiteral("LOS DATOS ACTUALES SE REEMPLAZARÁN POR LOS DE %1. ¿CONTINUAR?").arg(origen)))
            return;
        if (!QDir().mkpath(carpetaCopias))
            throw qv::IoError(QStringLiteral("NO SE PUEDE CREAR LA CARPETA \"%1\"").arg(carpetaCopias));
        // The time in the name keeps the safety copies of one day apart: one made at 15:04:05 ends
        // in "-150405.db".
        const QString resguardo =
            QDir(carpetaCopias)
                .filePath(QStringLiteral("antes-de-restaurar-%1.db")
                              .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"))));
        try {
            // Nothing has been changed yet, so this step may be cancelled, and any other error
            // leaves through runHandler() with the database as it was.
            enOtroHilo(m_window, QStringLiteral("GUARDANDO LOS DATOS ACTUALES..."), true, esperaMs,
                       [&](const copia::Opciones& o) { copia::copia(base, resguardo, o); });
        } catch (const copia::Cancelada&) {
            qCInfo(qv::lcApp) << "restore cancelled before anything changed";
            return;
        }

        // Every window's table and query objects let go of the connection, and open again on the restored data.
        QList<QPointer<qv::db::Dataset>> abiertos;
        for (QWidget* w : QApplication::topLevelWidgets())
            for (qv::db::Dataset* d : w->findChildren<qv::db::Dataset*>())
                if (d->Active()) {
                    // Only datasets that were open are noted, so the others stay closed
                    // afterwards. The QPointer turns null if one is destroyed in the meantime,
                    // which the loop below tests.
                    abiertos << d;
                    d->Close();
                }
        qv::db::closeDataSource();
        QString fallo;
        // Not to be stopped half-way: the database is replaced at once when the copy is whole.
        try {
            enOtroHilo(m_window, QStringLiteral("RESTAURANDO LA COPIA..."), false, esperaMs,
                       [&](const copia::Opciones& o) { copia::copia(origen, base, o); });
        } catch (const qv::Error& e) {
            // Kept instead of thrown: the connection and the datasets have to be opened again
            // first, whether the restore worked or not.
            fallo = e.message();
        }
        // A copy of an older version is brought up to the schema of today before anything reads it.
        if (fallo.isEmpty() && version < qv::db::kVersionEsquema) {
            try {
                // Opens the connection again, now on the restored file.
                qv::db::actualizaEsquema(qv::db::dataSource());
            } catch (const qv::Error& e) {
                fallo = e.message();
                // The connection is let go once more before the safety copy is written over the
                // same file.
                qv::db::closeDataSource();
                try {
                    qv::db::copia::copia(resguardo, base);
                } catch (const qv::Error&) {
                }
            }
        }
        qv::db::dataSource();
        for (const auto& d : abiertos)
            if (d)
                d->Open();
        if (!fallo.isEmpty())
            qCWarning(qv::lcApp).noquote() << "restore failed, previous data kept:" << fallo;
        else
            qCInfo(qv::lcApp).noquote() << "restored:" << QFileInfo(origen).fileName() << "schema version" << version;
        // Thrown only now, with the datasets open again, so the windows behind the message have
        // their data.
        if (!fallo.isEmpty())
            throw qv::IoError(fallo + QStringLiteral(". LOS DATOS ANTERIORES SIGUEN EN USO; HAY UNA COPIA EN ") +
                              resguardo);
        qv::showConfirmation(
            QStringLiteral("COPIA RESTAURADA. LOS DATOS ANTERIORES QUEDARON GUARDADOS EN %1").arg(resguardo));
    });
}

void TCopiaSeguridad::copiaDiaria(const QDate& hoy)
{
    qv::runHandler([&] {
        const QString base = baseEmbebida(false);
        // The empty progress function means that nothing can stop this copy; it runs on the
        // caller's thread until it ends.
        if (!base.isEmpty())
            qv::db::copia::copiaDiaria(base, carpetaCopias, hoy, 10, {esperaMs, {}});
    });
}

void TCopiaSeguridad::iniciaCopiaDiaria(const QDate& hoy)
{
    // Assigning to a std::thread that is still joinable ends the program, so an earlier copy is
    // waited for first. It also means that no thread is reading m_parar when it is reset below.
    esperaCopiaDiaria();
    QString base;
    try {
        base = baseEmbebida(false);
    } catch (const qv::Error& e) {
        qCWarning(qv::lcApp).noquote() << "daily copy not made:" << e.message();
        return;
    }
    if (base.isEmpty())
        return;
    // Done before the thread starts, so the clean-up cannot touch a file the new copy is writing.
    copia::limpiaParciales({carpetaCopias, QFileInfo(base).absolutePath()});
    if (copia::hayCopiaDelDia(carpetaCopias, hoy))
        return;
    m_parar = false;
    // The path, folder and wait are captured by value, so later changes to the members do not
    // reach the thread; it uses this only for the atomic m_parar.
    m_diaria = std::thread([this, base, hoy, carpeta = carpetaCopias, espera = esperaMs] {
        try {
            copia::copiaDiaria(base, carpeta, hoy, 10, {espera, [this](int, int) { return !m_parar.load(); }});
        } catch (const copia::Cancelada&) {
            qCInfo(qv::lcApp) << "daily copy stopped at exit; the next start makes it";
        } catch (const qv::Error& e) {
            // An exception leaving a thread's function would end the program, so this error ends
            // in the log.
            qCWarning(qv::lcApp).noquote() << "daily copy not made:" << e.message();
        }
    });
}

void TCopiaSeguridad::esperaCopiaDiaria()
{
    // False when no copy was started or it was already joined, so repeated calls do no harm.
    if (m_diaria.joinable())
        m_diaria.join();
}
