/*
 * Writes the archive's PDF copies on a background thread and keeps unwritten ones as entries on
 * disk, so that copies left over when the program ends can be painted at a later start. A Trabajo
 * enters the queue through encola, gets its entry from guardaEntrada, is painted by escribe and
 * ended by termina, which removes the entry, wakes the waiters and posts the notice. A caller in
 * espera may take a queued copy out and have it painted on a separate thread. m_mutex guards the
 * queue and the copies' state; entries have a mutex per copy, so disk work does not block the
 * queue.
 */
#include "platform/CopiasPdf.h"

#include "platform/ArchivoPdf.h"
#include "platform/Errors.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Ubicaciones.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace qv {
namespace {

constexpr quint32 kMarca = 0x51565044; // "QVPD"
// Raise it when the layout of an entry changes: leeEntrada refuses any other number, and retoma
// then deletes the entry.
constexpr qint32 kVersionEntrada = 1;

// Thrown from the page callback to leave a half-painted report. It derives from nothing, so
// handlers for Error or std::exception do not take it for a failure.
struct Abandono
{};

// The first two are final and their entry is removed; an abandoned copy keeps its entry for a
// later start.
enum class Resultado { Escrita, Fallida, Abandonada };

struct Trabajo
{
    std::shared_ptr<CopiaPdf> copia;
    QString html; // empty for a copy taken up from the queue until its entry is read
    ReportPainter pinta;
    std::unique_ptr<PdfAtomico> archivo; // none for a copy taken up from the queue: opened when it is written
    std::mutex entradaMutex;             // its entry is written and removed under it
    QString entrada;                     // the queue's file, once kept
    bool guardada = false;               // kept, or tried
    bool cerrada = false;                // ended: its entry is not written any more
};

// Reads an entry: the target always, the report when html is given. False when it is not a whole entry.
bool leeEntrada(const QString& archivo, QString* ruta, QString* html)
{
    QFile f(archivo);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QDataStream s(&f);
    s.setVersion(QDataStream::Qt_6_0);
    quint32 marca = 0;
    qint32 version = 0;
    s >> marca >> version >> *ruta;
    if (marca != kMarca || version != kVersionEntrada || s.status() != QDataStream::Ok || ruta->isEmpty())
        return false;
    // retoma passes no html and so accepts an entry whose report is cut short; escribe reads it
    // whole later and then fails that copy. Bytes left after the report count as damage too.
    if (html) {
        QByteArray texto;
        s >> texto;
        if (s.status() != QDataStream::Ok || !s.atEnd())
            return false;
        *html = QString::fromUtf8(texto);
    }
    return true;
}

// What a writer killed halfway may have left beside the target where the system has no unnamed temporary files.
void quitaTemporales(const QString& ruta)
{
    const QFileInfo destino(ruta);
    // For boleta.pdf this matches boleta.pdf.a1B2c3 but not boleta.pdf itself; escaping keeps the
    // dots in the name literal.
    const QRegularExpression temporal(
        QStringLiteral("^%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(destino.fileName())));
    QDir carpeta(destino.absolutePath());
    for (const QString& nombre : carpeta.entryList(QDir::Files | QDir::Hidden))
        if (temporal.match(nombre).hasMatch())
            carpeta.remove(nombre);
}

} // namespace

QString carpetaCopiasPdfPendientes()
{
    return carpetaDeDatos() + QStringLiteral("/pdf-pendientes");
}

// One thread writes the copies in order; it runs while there are copies and ends when the queue is empty.
class ArchivoEnSegundoPlano
{
public:
    static ArchivoEnSegundoPlano& instancia()
    {
        // Never destroyed: the thread is stopped with the application (qAddPostRoutine).
        static ArchivoEnSegundoPlano* archivo = [] {
            auto* a = new ArchivoEnSegundoPlano;
            qAddPostRoutine([] { ArchivoEnSegundoPlano::instancia().abandona(); });
            return a;
        }();
        return *archivo;
    }

    void encola(std::shared_ptr<Trabajo> t)
    {
        std::lock_guard lock(m_mutex);
        // The thread clears m_hiloActivo under this same mutex when it finds the queue empty, so a
        // copy pushed here is either seen by the running thread or gets a new one.
        m_cola.push_back(std::move(t));
        if (m_hiloActivo)
            return;
        if (m_hilo)
            m_hilo->wait(); // it has left its loop already
        m_hiloActivo = true;
        m_hilo.reset(QThread::create([this] { corre(); })); // a Qt thread: the text layout starts timers
        m_hilo->start();
    }

    // Handles the copies of ruta in order, up to hasta (all when null): one being painted is waited for, one still
    // queued is painted here. Returns whether the last one handled was written (true when there was none).
    bool espera(const QString& ruta, const CopiaPdf* hasta)
    {
        bool escrita = true;
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (hasta && hasta->m_estado == CopiaPdf::Estado::Terminada)
                return hasta->m_escrita;
            std::shared_ptr<Trabajo> t;
            // The copy being painted was queued before those of its target still waiting, so it
            // goes first; copies of one target must finish in order for the newest to remain.
            if (m_actual && m_actual->copia->ruta() == ruta) {
                t = m_actual;
            } else {
                const auto it = std::find_if(m_cola.begin(), m_cola.end(), [&](const std::shared_ptr<Trabajo>& c) {
                    return c->copia->ruta() == ruta;
                });
                if (it != m_cola.end()) {
                    t = *it;
                    m_cola.erase(it);
                    // Taken out and marked under the lock, so neither the thread nor another
                    // waiter paints it too.
                    t->copia->m_estado = CopiaPdf::Estado::Pintando;
                }
            }
            if (!t)
                return hasta ? hasta->m_escrita : escrita;
            if (t == m_actual) {
                m_cambio.wait(lock, [&] { return t->copia->m_estado == CopiaPdf::Estado::Terminada; });
            } else {
                // termina locks m_mutex itself, and painting may take long.
                lock.unlock();
                // Painted at once on a Qt thread of its own, not behind the queue's other copies.
                QString motivo;
                Resultado r = Resultado::Fallida;
                const std::unique_ptr<QThread> hilo(QThread::create([&] {
                    r = escribe(
                        *t, [](int) {}, &motivo);
                }));
                hilo->start();
                hilo->wait();
                termina(t, r, motivo);
                lock.lock();
            }
            escrita = t->copia->m_escrita;
        }
    }

    // Holds one notice per copy, a later call replacing an earlier one. termina sets the end state
    // and takes the notice under the same mutex, so a notice is either stored in time or posted
    // from here.
    void alTerminar(CopiaPdf* copia, std::function<void(bool, const QString&)> aviso)
    {
        std::unique_lock lock(m_mutex);
        if (copia->m_estado != CopiaPdf::Estado::Terminada) {
            copia->m_aviso = std::move(aviso);
            return;
        }
        const bool escrita = copia->m_escrita;
        const QString motivo = copia->m_motivo;
        lock.unlock();
        avisa(std::move(aviso), escrita, motivo);
    }

    QString motivo(const CopiaPdf* copia)
    {
        std::lock_guard lock(m_mutex);
        return copia->m_motivo;
    }

    int pendientes()
    {
        std::lock_guard lock(m_mutex);
        return int(m_cola.size()) + (m_actual ? 1 : 0);
    }

    bool terminaTodas(const std::function<bool(int)>& avance, int tickMs)
    {
        for (;;) {
            const int n = pendientes();
            if (n == 0)
                return true;
            if (!avance(n))
                break;
            // A change between the count and this wait goes unnoticed for at most tickMs; the loop
            // then counts again, so a spurious wake does no harm.
            std::unique_lock lock(m_mutex);
            m_cambio.wait_for(lock, std::chrono::milliseconds(tickMs));
        }
        abandona();
        return false;
    }

    // Stops the thread at its next page; every copy not written stays in the queue on disk, none in memory.
    void abandona()
    {
        {
            std::lock_guard lock(m_mutex);
            m_abandona = true;
        }
        // Waits without the mutex, which the thread needs to see the flag and leave.
        if (m_hilo)
            m_hilo->wait();
        std::deque<std::shared_ptr<Trabajo>> quedan;
        {
            std::lock_guard lock(m_mutex);
            quedan.swap(m_cola);
        }
        for (const std::shared_ptr<Trabajo>& t : quedan) {
            guardaEntrada(*t);
            t->archivo.reset(); // its temporary file goes
            std::lock_guard lock(m_mutex);
            t->copia->m_estado = CopiaPdf::Estado::Terminada;
            t->copia->m_motivo = QStringLiteral("QUEDÓ PENDIENTE PARA EL PRÓXIMO INICIO");
        }
        std::lock_guard lock(m_mutex);
        m_abandona = false;
        m_cambio.notify_all();
    }

private:
    void corre()
    {
        // The clerk's work goes first: the copies take what the windows leave of the processors.
        ::setpriority(PRIO_PROCESS, ::gettid(), 10);
        for (;;) {
            guardaEntradas();
            std::shared_ptr<Trabajo> t;
            {
                std::lock_guard lock(m_mutex);
                if (m_abandona || m_cola.empty()) {
                    m_hiloActivo = false;
                    m_cambio.notify_all();
                    return;
                }
                t = m_cola.front();
                m_cola.pop_front();
                // Set under the same lock as the pop, so espera finds the copy either in the queue
                // or here.
                m_actual = t;
                t->copia->m_estado = CopiaPdf::Estado::Pintando;
            }
            guardaEntrada(*t);
            QString motivo;
            const Resultado r = escribe(
                *t,
                [this](int) {
                    // Copies queued meanwhile are kept on disk between pages, not after a long list.
                    guardaEntradas();
                    std::lock_guard lock(m_mutex);
                    if (m_abandona)
                        throw Abandono{};
                },
                &motivo);
            termina(t, r, motivo);
        }
    }

    // Paints one copy, on the queue's thread or on one started by espera. No exception gets out,
    // since one leaving a QThread function would end the program; failures come back as Fallida
    // with their reason.
    static Resultado escribe(Trabajo& t, const std::function<void(int)>& progreso, QString* motivo)
    {
        try {
            QString ruta = t.copia->ruta();
            // A copy taken up from disk loads its report only now, so a long queue does not hold
            // all those reports in memory.
            if (!t.pinta) {
                if (!leeEntrada(t.entrada, &ruta, &t.html))
                    throw ReportError(QStringLiteral("LA COPIA PENDIENTE %1 ESTÁ INCOMPLETA")
                                          .arg(QDir::toNativeSeparators(t.entrada)));
                t.pinta = reportPainter(t.html);
            }
            // A file already open is skipped: its own temporary could match the pattern and be
            // deleted.
            if (!t.archivo) {
                quitaTemporales(ruta);
                t.archivo = std::make_unique<PdfAtomico>(ruta);
            }
            t.archivo->escribe(kApplicationTitle, [&](QPagedPaintDevice& device) { t.pinta(device, progreso); });
            t.archivo.reset();
            return Resultado::Escrita;
        } catch (const Abandono&) {
            t.archivo.reset();
            return Resultado::Abandonada;
        } catch (const Error& e) {
            *motivo = e.message();
        } catch (const std::exception& e) {
            *motivo = QString::fromUtf8(e.what());
        } catch (...) {
            *motivo = QStringLiteral("ERROR DESCONOCIDO");
        }
        t.archivo.reset();
        return Resultado::Fallida;
    }

    void termina(const std::shared_ptr<Trabajo>& t, Resultado r, const QString& motivo)
    {
        if (r != Resultado::Abandonada) {
            // Written or failed for good (as a print's copy always was): its entry goes.
            std::lock_guard lock(t->entradaMutex);
            // Set before html is cleared below: a guardaEntrada still working from an older list
            // then stops, rather than storing an empty report for a copy already ended.
            t->cerrada = true;
            if (!t->entrada.isEmpty())
                QFile::remove(t->entrada);
        }
        if (r == Resultado::Fallida)
            qCWarning(lcPlatform) << "archive copy not written:" << motivo;
        t->html.clear();
        t->pinta = nullptr;
        std::function<void(bool, const QString&)> aviso;
        {
            std::lock_guard lock(m_mutex);
            if (m_actual == t)
                m_actual.reset();
            t->copia->m_estado = CopiaPdf::Estado::Terminada;
            t->copia->m_escrita = r == Resultado::Escrita;
            t->copia->m_motivo =
                r == Resultado::Abandonada ? QStringLiteral("QUEDÓ PENDIENTE PARA EL PRÓXIMO INICIO") : motivo;
            // An abandoned copy has no outcome yet, so its notice is not sent.
            if (r != Resultado::Abandonada)
                aviso = std::move(t->copia->m_aviso);
            m_cambio.notify_all();
        }
        if (aviso)
            avisa(std::move(aviso), r == Resultado::Escrita, motivo);
    }

    // Queued to the application's thread even when called from it, so aviso runs later from the
    // event loop and not inside the caller. Without an application the notice is dropped.
    static void avisa(std::function<void(bool, const QString&)> aviso, bool escrita, const QString& motivo)
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [aviso = std::move(aviso), escrita, motivo] { aviso(escrita, motivo); }, Qt::QueuedConnection);
    }

    void guardaEntradas()
    {
        std::vector<std::shared_ptr<Trabajo>> cola;
        {
            // Only the pointers are copied under the lock; writing happens after it. Entries
            // already stored return at once, so running this at every page costs little.
            std::lock_guard lock(m_mutex);
            cola.assign(m_cola.begin(), m_cola.end());
        }
        for (const std::shared_ptr<Trabajo>& t : cola)
            guardaEntrada(*t);
    }

    void guardaEntrada(Trabajo& t)
    {
        std::lock_guard lock(t.entradaMutex);
        if (t.guardada || t.cerrada)
            return;
        // Set before trying, so a failure is logged once and not retried; the copy then lives in
        // memory alone.
        t.guardada = true;
        const QString carpeta = carpetaCopiasPdfPendientes();
        if (!QDir().mkpath(carpeta)) {
            qCWarning(lcPlatform) << "pending archive copy not kept: no folder" << carpeta;
            return;
        }
        QFile::setPermissions(carpeta, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The 14-digit time makes name order follow time order: 1700000000000 gives
        // 01700000000000. The process number and the counter keep names apart within one
        // millisecond.
        const QString nombre = QStringLiteral("%1-%2-%3.copia")
                                   .arg(QDateTime::currentMSecsSinceEpoch(), 14, 10, QLatin1Char('0'))
                                   .arg(QCoreApplication::applicationPid())
                                   .arg(++m_secuencia, 6, 10, QLatin1Char('0'));
        // Appears under its .copia name only at commit, so retoma does not meet a half-written
        // entry.
        QSaveFile f(carpeta + u'/' + nombre);
        if (!f.open(QIODevice::WriteOnly)) {
            qCWarning(lcPlatform) << "pending archive copy not kept:" << f.errorString();
            return;
        }
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner); // the report holds employee data
        QDataStream s(&f);
        s.setVersion(QDataStream::Qt_6_0);
        s << kMarca << kVersionEntrada << t.copia->ruta() << t.html.toUtf8();
        if (s.status() != QDataStream::Ok || !f.commit()) {
            qCWarning(lcPlatform) << "pending archive copy not kept:" << f.errorString();
            return;
        }
        // Set only after commit, so termina removes nothing but an entry that was really written.
        t.entrada = f.fileName();
    }

    // Guards the queue, m_actual, both flags and the state of the copies. It is not held together
    // with an entradaMutex, so the two cannot deadlock.
    std::mutex m_mutex;
    std::condition_variable m_cambio; // a copy ended, or the thread did
    std::deque<std::shared_ptr<Trabajo>> m_cola;
    std::shared_ptr<Trabajo> m_actual; // being painted by the thread
    std::unique_ptr<QThread> m_hilo;
    bool m_hiloActivo = false;
    bool m_abandona = false;
    std::atomic<int> m_secuencia{0};

public:
    // Queues the readable entries in the folder without comparing them with the copies in memory,
    // so it must run before this run queues its own, or a report would be queued twice. Name order
    // takes the oldest first.
    int retoma()
    {
        QDir carpeta(carpetaCopiasPdfPendientes());
        const QStringList entradas = carpeta.entryList({QStringLiteral("*.copia")}, QDir::Files, QDir::Name);
        int n = 0;
        for (const QString& nombre : entradas) {
            const QString archivo = carpeta.filePath(nombre);
            QString ruta;
            if (!leeEntrada(archivo, &ruta, nullptr)) {
                qCWarning(lcPlatform) << "pending archive copy unreadable, removed:" << nombre;
                QFile::remove(archivo);
                continue;
            }
            auto t = std::make_shared<Trabajo>();
            t->copia = std::make_shared<CopiaPdf>(ruta);
            t->entrada = archivo;
            // Keeps guardaEntrada from writing a second entry, whose report would be empty.
            t->guardada = true;
            encola(std::move(t));
            ++n;
        }
        if (n > 0)
            qCInfo(lcPlatform) << "pending archive copies taken up:" << n;
        return n;
    }
};

bool CopiaPdf::espera(QString* motivo)
{
    ArchivoEnSegundoPlano& archivo = ArchivoEnSegundoPlano::instancia();
    // Also finishes earlier copies of the same target, up to this one.
    const bool escrita = archivo.espera(m_ruta, this);
    if (motivo)
        *motivo = archivo.motivo(this);
    return escrita;
}

void CopiaPdf::alTerminar(std::function<void(bool, const QString&)> aviso)
{
    ArchivoEnSegundoPlano::instancia().alTerminar(this, std::move(aviso));
}

std::shared_ptr<CopiaPdf> archivaEnSegundoPlano(std::unique_ptr<PdfAtomico> archivo, const QString& html,
                                                ReportPainter pinta)
{
    auto t = std::make_shared<Trabajo>();
    // html and pinta must describe the same report: this run paints with pinta, a later start
    // rebuilds the painter from the stored html.
    t->copia = std::make_shared<CopiaPdf>(archivo->ruta());
    t->html = html;
    t->pinta = std::move(pinta);
    t->archivo = std::move(archivo);
    std::shared_ptr<CopiaPdf> copia = t->copia;
    ArchivoEnSegundoPlano::instancia().encola(std::move(t));
    return copia;
}

bool esperaCopiaPdf(const QString& ruta)
{
    return ArchivoEnSegundoPlano::instancia().espera(ruta, nullptr);
}

int copiasPdfPendientes()
{
    return ArchivoEnSegundoPlano::instancia().pendientes();
}

bool terminaCopiasPdf(const std::function<bool(int)>& avance, int tickMs)
{
    return ArchivoEnSegundoPlano::instancia().terminaTodas(avance, tickMs);
}

int retomaCopiasPdfPendientes()
{
    return ArchivoEnSegundoPlano::instancia().retoma();
}

} // namespace qv
