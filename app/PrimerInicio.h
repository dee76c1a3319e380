#pragma once
// The first start without a terminal: when the data source "quelvora" does not exist yet, a small window offers
// to create the embedded database in the user's data folder, as scripts/run, tarnel and the database preparation
// tool do together.
//
//   qv::app::preparaCarpetaDeDatos();          // copies of the installed report files and "sender.tma"
//   if (!qv::app::existeOrigenDeDatos() && !qv::app::ofrecePrimerInicio())
//       ...                                    // cancelled: the usual start-up failure follows

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qv::app {

// True when unixODBC knows the data source (user or system).
bool existeOrigenDeDatos(const QString& nombre = QStringLiteral("quelvora"));

// Makes an existing data folder and its copies folder the user's alone (0700, their files 0600). Creates the
// user's data folder when there are installed copies, and copies into it "boleta.rav", "Empleados.rav" and the
// commented example as "sender.tma" (mode 600) where they are missing.
void preparaCarpetaDeDatos();

// Creates the data folder, its "01.reg" naming the database "quelvora.db" (SQLite, lock time-out 5 seconds),
// the user data source from it, the tables and the employer row with the agreement code and, when given and the
// row has none, the employer's name. Throws qv::Error.
void creaBaseIncorporada(const QString& convenio, const QString& empresa);

class PrimerInicioForm : public QDialog
{
    Q_OBJECT
public:
    explicit PrimerInicioForm(QWidget* parent = nullptr);

    // Where a quelvora.db is in the data folder already: asks whether to use it or set it aside; false when the
    // clerk keeps it and wants nothing created. Throws qv::Error when it cannot be set aside.
    bool decideSobreBaseExistente();

    QLineEdit* Convenio;
    QLineEdit* Empresa;
    QLabel* Aviso; // why the last creation failed
    QPushButton* Crear;
    QPushButton* Cancelar;

private:
    void crear();
};

// Shows the window; true once the database was created. A test switch (QUELVORA_TEST_PRIMER_INICIO set to
// "CONVENIO|NOMBRE" or "cancelar") fills it in and presses a button, for the check of an installed copy.
bool ofrecePrimerInicio();

// Test switch QUELVORA_TEST_CLOSE: once the main window is on screen, reports it on the error output and closes it.
void cierraAlAbrirseParaPruebas(QWidget* principal);

} // namespace qv::app
