#pragma once
// The archive's copies written in the background: a print hands the pages of a report over and goes on. Each copy is
// first kept in the queue of pending copies (a file holding its target and its expanded report, in the
// "pdf-pendientes" folder of the data folder), then painted on the archive's own thread into its file, written whole
// or not at all (platform/ArchivoPdf.h), and its entry goes. Copies are written one at a time, in the order given.
// A copy still pending when the program ends (the clerk stopped the wait at exit, or the program was killed) is
// written at the next start from its entry, as it was printed.
//
//   auto copia = qv::archivaEnSegundoPlano(std::make_unique<qv::PdfAtomico>(ruta), html, painter);
//   ...
//   qv::esperaCopiaPdf(ruta); // only where the file is wanted at once (the mail's attachment)

#include "platform/ReportEngine.h"

#include <QString>
#include <functional>
#include <memory>

namespace qv {

class PdfAtomico;

class CopiaPdf
{
public:
    explicit CopiaPdf(const QString& ruta)
        : m_ruta(ruta)
    {}
    const QString& ruta() const { return m_ruta; }

    // Waits until the copy is written or has failed; a copy not yet started is painted on the calling thread.
    // True when the file is in place; motivo says why not. Must not be called from the archive's thread.
    bool espera(QString* motivo = nullptr);
    // Called once on the main thread (queued) when the copy ends, written or not; at once when it has ended.
    void alTerminar(std::function<void(bool escrita, const QString& motivo)> aviso);

private:
    friend class ArchivoEnSegundoPlano;
    QString m_ruta;
    // Guarded by the archive's lock.
    enum class Estado { EnCola, Pintando, Terminada } m_estado = Estado::EnCola;
    bool m_escrita = false;
    QString m_motivo;
    std::function<void(bool, const QString&)> m_aviso;
};

// Queues the copy: archivo has its folder made and its temporary file open (the caller said at once what it could
// not write); html is the expanded report, kept in the queue's entry; pinta paints its pages.
std::shared_ptr<CopiaPdf> archivaEnSegundoPlano(std::unique_ptr<PdfAtomico> archivo, const QString& html,
                                                ReportPainter pinta);

// Waits for the pending copy of this file, if there is one. False when it is pending and could not be written.
bool esperaCopiaPdf(const QString& ruta);

// Copies queued or being written.
int copiasPdfPendientes();

// Waits for every pending copy. avance(pending copies) is called about every tickMs; when it returns false the wait
// stops: the copy being painted is abandoned (its temporary file goes) and every copy not written stays in the
// queue on disk for the next start, none in memory. True when all were written (or failed) within the wait.
bool terminaCopiasPdf(const std::function<bool(int pendientes)>& avance, int tickMs = 50);
inline void esperaCopiasPdf()
{
    terminaCopiasPdf([](int) { return true; });
}

// Queues the copies an earlier run left in the queue (once, at start-up); they are read on the archive's thread.
// Returns how many.
int retomaCopiasPdfPendientes();

// <data folder>/pdf-pendientes
QString carpetaCopiasPdfPendientes();

} // namespace qv
