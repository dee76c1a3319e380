#include "database/Escritura.h"

#include "database/ErrorCause.h"
#include "platform/Errors.h"
#include "platform/Log.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <optional>

namespace qv::db {

namespace {

// Any constant shared by every copy of the program: the key of the advisory lock of settlement saves.
constexpr qint64 kClaveBloqueo = 0x51564c51; // "QVLQ"
constexpr int kIntentos = 5;

QString textoDe(const QSqlError& e)
{
    return e.text().trimmed();
}

// A wait for the write lock this long is worth a line in the log.
constexpr qint64 kEsperaNotable = 1000;

// Takes the write lock with sql (BEGIN IMMEDIATE, or the advisory lock), waiting as long as the engine lets it.
void tomaBloqueo(const QSqlDatabase& db, QSqlQuery& q, const QString& sql)
{
    QElapsedTimer espera;
    espera.start();
    if (q.exec(sql)) {
        if (espera.elapsed() >= kEsperaNotable)
            qCInfo(lcDatabase, "write lock obtained after %lld ms", static_cast<long long>(espera.elapsed()));
        return;
    }
    const Cause causa = causeOf(q);
    const QString texto = textoDe(q.lastError());
    revisaConexion(db, causa, texto + QLatin1Char(' ') + q.lastError().nativeErrorCode());
    if (causa == Cause::LockTimeout) {
        qCWarning(lcDatabase, "write lock not obtained: another connection held it for %lld ms",
                  static_cast<long long>(espera.elapsed()));
        throw DatabaseError(QStringLiteral("LA BASE DE DATOS ESTÁ OCUPADA POR OTRO PUESTO. NO SE GUARDÓ NADA: "
                                           "INTENTE DE NUEVO EN UNOS SEGUNDOS (%1)")
                                .arg(texto),
                            causa, texto);
    }
    throw DatabaseError(QStringLiteral("NO SE PUDO INICIAR LA ESCRITURA EN LA BASE DE DATOS: %1").arg(texto), causa);
}

class Unidad
{
public:
    explicit Unidad(QSqlDatabase db)
        : m_db(std::move(db))
        , m_motor(engineOf(m_db))
    {
        QSqlQuery q(m_db);
        if (m_motor == Engine::SQLite) {
            tomaBloqueo(m_db, q, QStringLiteral("BEGIN IMMEDIATE"));
        } else {
            if (!m_db.transaction()) {
                const Cause causa = causeOf(m_db);
                revisaConexion(m_db, causa, textoDe(m_db.lastError()));
                throw DatabaseError(QStringLiteral("NO SE PUDO INICIAR LA ESCRITURA EN LA BASE DE DATOS: %1")
                                        .arg(textoDe(m_db.lastError())),
                                    causa);
            }
            try {
                tomaBloqueo(m_db, q, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kClaveBloqueo));
            } catch (...) {
                m_db.rollback();
                throw;
            }
        }
        m_abierta = true;
    }
    ~Unidad()
    {
        if (m_abierta)
            deshace();
    }

    void confirma()
    {
        m_abierta = false;
        if (m_motor == Engine::SQLite) {
            QSqlQuery q(m_db);
            if (!q.exec(QStringLiteral("COMMIT"))) {
                const Cause causa = causeOf(q);
                const QString texto = textoDe(q.lastError());
                q.exec(QStringLiteral("ROLLBACK"));
                revisaConexion(m_db, causa, texto);
                throw DatabaseError(
                    QStringLiteral("NO SE PUDO CONFIRMAR LA ESCRITURA: NO SE GUARDÓ NADA (%1)").arg(texto), causa);
            }
        } else if (!m_db.commit()) {
            const Cause causa = causeOf(m_db);
            const QString texto = textoDe(m_db.lastError());
            m_db.rollback();
            revisaConexion(m_db, causa, texto);
            throw DatabaseError(QStringLiteral("NO SE PUDO CONFIRMAR LA ESCRITURA: NO SE GUARDÓ NADA (%1)").arg(texto),
                                causa);
        }
    }

private:
    void deshace()
    {
        m_abierta = false;
        if (m_motor == Engine::SQLite) {
            QSqlQuery q(m_db);
            q.exec(QStringLiteral("ROLLBACK"));
        } else {
            m_db.rollback();
        }
    }

    QSqlDatabase m_db;
    Engine m_motor;
    bool m_abierta = false;
};

} // namespace

void escrituraExclusiva(const std::function<void()>& cuerpo, const QString& dsn)
{
    bool reabierta = false;
    for (int intento = 1;; ++intento) {
        // A data source that does not open is reported as it is, never tried again here.
        const QSqlDatabase db = dataSource(dsn);
        std::optional<Unidad> unidad;
        try {
            unidad.emplace(db);
        } catch (const DatabaseError& e) {
            // Found dead before anything was sent: open it again and go on, once.
            if (reabierta || e.cause() != Cause::ConnectionLost)
                throw;
            reabierta = true;
            continue;
        }
        try {
            cuerpo();
            unidad->confirma();
            return;
        } catch (const DatabaseError& e) {
            // A rule refused the row: most likely another station took the same number first.
            if (e.cause() != Cause::Constraint || intento >= kIntentos)
                throw;
        }
        qCInfo(lcDatabase, "write refused by a constraint; running it again (attempt %d)", intento + 1);
        QThread::msleep(20 * intento);
    }
}

} // namespace qv::db
