#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <functional>

class QWidget;

// The main window's backup actions on the embedded database: "Copia de seguridad.", "Restaurar copia." and the daily
// copy kept at each exit. On PostgreSQL they only say that the server's own tools do this.
//
//   copias->eligeArchivo = [](bool guardar, const QString& sugerido) { return ...; };   // tests: no file dialog
//   copias->confirma = [](const QString&) { return true; };                              // tests: no question box
class TCopiaSeguridad : public QObject
{
    Q_OBJECT
public:
    explicit TCopiaSeguridad(QWidget* window, QObject* parent = nullptr);

    // The file to write (guardar) or to read; empty when the clerk cancels. The default shows the file dialog.
    std::function<QString(bool guardar, const QString& sugerido)> eligeArchivo;
    // Yes or no to a question. The default asks with a question box.
    std::function<bool(const QString& pregunta)> confirma;
    // Where the daily copies and the safety copies go (default: the user's data folder, "copias").
    QString carpetaCopias;

    void CopiaSeguridadExecute();
    void RestaurarCopiaExecute();
    // At exit: today's copy, the last ten kept. Does nothing on PostgreSQL.
    void copiaDiaria(const QDate& hoy = QDate::currentDate());

    static const QString kPostgreSQL;

private:
    // The embedded database's file, or empty after telling the clerk that the server's tools do this.
    QString baseEmbebida(bool avisar);
    QWidget* m_window;
};
