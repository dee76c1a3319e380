#include "database/Escritura.h"

#include "platform/Errors.h"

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

bool esOcupada(const QString& texto)
{
    return texto.contains(QLatin1String("locked"), Qt::CaseInsensitive) ||
           texto.contains(QLatin1String("busy"), Qt::CaseInsensitive);
}

void ejecuta(const QSqlDatabase& db, QSqlQuery& q, const QString& sql)
{
    if (q.exec(sql))
        return;
    const QString texto = textoDe(q.lastError());
    revisaConexion(db, texto + QLatin1Char(' ') + q.lastError().nativeErrorCode());
    if (esOcupada(texto))
        throw DatabaseError(QStringLiteral("LA BASE DE DATOS ESTÁ OCUPADA POR OTRO PUESTO. NO SE GUARDÓ NADA: "
                                           "INTENTE DE NUEVO EN UNOS SEGUNDOS (%1)")
                                .arg(texto));
    throw DatabaseError(QStringLiteral("NO SE PUDO INICIAR LA ESCRITURA EN LA BASE DE DATOS: %1").arg(texto));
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
            ejecuta(m_db, q, QStringLiteral("BEGIN IMMEDIATE"));
        } else {
            if (!m_db.transaction()) {
                revisaConexion(m_db, textoDe(m_db.lastError()));
                throw DatabaseError(QStringLiteral("NO SE PUDO INICIAR LA ESCRITURA EN LA BASE DE DATOS: %1")
                                        .arg(textoDe(m_db.lastError())));
            }
            try {
                ejecuta(m_db, q, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kClaveBloqueo));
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
                const QString texto = textoDe(q.lastError());
                q.exec(QStringLiteral("ROLLBACK"));
                revisaConexion(m_db, texto);
                throw DatabaseError(
                    QStringLiteral("NO SE PUDO CONFIRMAR LA ESCRITURA: NO SE GUARDÓ NADA (%1)").arg(texto));
            }
        } else if (!m_db.commit()) {
            const QString texto = textoDe(m_db.lastError());
            m_db.rollback();
            revisaConexion(m_db, texto);
            throw DatabaseError(QStringLiteral("NO SE PUDO CONFIRMAR LA ESCRITURA: NO SE GUARDÓ NADA (%1)").arg(texto));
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

bool esViolacionDeUnicidad(const QString& texto)
{
    return texto.contains(QLatin1String("UNIQUE constraint failed"), Qt::CaseInsensitive) ||
           texto.contains(QLatin1String("duplicate key"), Qt::CaseInsensitive) ||
           texto.contains(QLatin1String("23505"));
}

void escrituraExclusiva(const std::function<void()>& cuerpo, const QString& dsn)
{
    bool reabierta = false;
    for (int intento = 1;; ++intento) {
        std::optional<Unidad> unidad;
        try {
            unidad.emplace(dataSource(dsn));
        } catch (const DatabaseError& e) {
            // Found dead before anything was sent: open it again and go on, once.
            if (reabierta || !e.message().startsWith(kConexionPerdida))
                throw;
            reabierta = true;
            continue;
        }
        try {
            cuerpo();
            unidad->confirma();
            return;
        } catch (const DatabaseError& e) {
            if (!esViolacionDeUnicidad(e.message()) || intento >= kIntentos)
                throw;
        }
        QThread::msleep(20 * intento);
    }
}

} // namespace qv::db
