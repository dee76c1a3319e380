#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>

class QWidget;

// The main window's backup actions on the embedded database: "Copia de seguridad.", "Restaurar copia." and the daily
// copy, made once a day on a thread of its own shortly after start-up. On PostgreSQL they only say that the server's
// own tools do this. Copies, restores and their check run off the window's thread behind a progress dialog.
//
//   copias->eligeArchivo = [](bool guardar, const QString& sugerido) { return ...; };   // tests: no file dialog
//   copias->confirma = [](const QString&) { return true; };                              // tests: no question box
class TCopiaSeguridad : public QObject
{
    Q_OBJECT
public:
    explicit TCopiaSeguridad(QWidget* window, QObject* parent = nullptr);
    // Stops a daily copy still running (its partial file goes) and waits for its thread.
    ~TCopiaSeguridad() override;

    // The file to write (guardar) or to read; empty when the clerk cancels. The default shows the file dialog.
    std::function<QString(bool guardar, const QString& sugerido)> eligeArchivo;
    // Yes or no to a question. The default asks with a question box.
    std::function<bool(const QString& pregunta)> confirma;
    // Where the daily copies and the safety copies go (default: the user's data folder, "copias"); the restore
    // dialog opens there.
    QString carpetaCopias;
    // How long a copy waits for another clerk's write lock before it gives up (default: the data source's time-out).
    int esperaMs;

    void CopiaSeguridadExecute();
    void RestaurarCopiaExecute();
    // Today's copy, the last ten kept, written now. Does nothing on PostgreSQL.
    void copiaDiaria(const QDate& hoy = QDate::currentDate());
    // The same on a thread of its own, when carpetaCopias holds no copy of hoy yet; failures only go to the log.
    // Partial files an interrupted copy left are removed first.
    void iniciaCopiaDiaria(const QDate& hoy = QDate::currentDate());
    // Waits until a daily copy started above has ended.
    void esperaCopiaDiaria();

    static const QString kPostgreSQL;

private:
    // The embedded database's file, or empty after telling the clerk that the server's tools do this.
    QString baseEmbebida(bool avisar);
    QWidget* m_window;
    std::thread m_diaria;
    std::atomic<bool> m_parar{false};
};
