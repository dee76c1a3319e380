#pragma once

#include "people/ImportaEmpleados.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTableView;

namespace qv::people {
class FilasModel;
}

// The employee import window: the clerk picks a CSV file, sees which rows will be added and which are left out and
// why, and "Importar." adds them all in one transaction.
//
//   importar->eligeArchivo = [] { return QStringLiteral("/tmp/empleados.csv"); };   // tests: no file dialog
//   importar->exec();
class TImportarEmpleadosForm : public QDialog
{
    Q_OBJECT
public:
    explicit TImportarEmpleadosForm(QWidget* parent = nullptr);
    ~TImportarEmpleadosForm() override;

    // Asks for the file; empty when the clerk cancels. The default shows the file dialog.
    std::function<QString()> eligeArchivo;

    QPushButton* Elegir;
    QLabel* archivo;
    QLabel* resumen;
    QTableView* agregar;
    QTableView* omitidas;
    QPushButton* Importar;

    void ElegirClick();
    void ImportarClick();
    // Reads path and shows its preview; a file that cannot be read empties the preview and says so.
    void cargaArchivo(const QString& path);
    const qv::people::Vista& vista() const { return m_vista; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void muestra();
    qv::people::Vista m_vista;
    qv::people::FilasModel* m_agregar;
    qv::people::FilasModel* m_omitidas;
    bool m_ocupada = false; // a read or an import runs on its own thread
};
