#pragma once

// The settlement entry window: the figures of one period's settlement, the payment, and its save as a new row of
// table liquidaciones. Created once at start-up; shown modally by the main window, or without modality by the
// settlement list window, which then writes a stored settlement into the fields through Reutiliza. What follows a
// save (links, printing, mail) is not this window's business: it only reports the stored key through setAlGuardar.

#include "database/Registros.h"
#include "settlements/Cifras.h"

#include <QDateTime>
#include <QDialog>
#include <functional>

class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv::db {
class TableObject;
}

class TLiquidacionCargarForm : public QDialog
{
    Q_OBJECT
public:
    explicit TLiquidacionCargarForm(QWidget* parent = nullptr);
    ~TLiquidacionCargarForm() override;

    // Handlers. Each runs its body through qv::runHandler, so none throws.
    void FormShow();     // the defaults, and open + refresh empresa and liquidaciones
    void guardarClick(); // the save; also what a click on "Guardar." runs
    void periodoExit();
    void masasalarialExit();
    void cuotaExit();
    void otrosExit();
    void otros2Exit(); // also the leave rule of totales
    void efectivoExit();
    void Edit2Exit();
    void Edit5Exit();
    void fechaChange(); // runs when the user changes the date; fijaFecha() from code runs nothing

    // Writes a date without running the date's rule (defaults, a copied settlement).
    void fijaFecha(const QDateTime& valor);
    // Copies a stored settlement into the fields, as "Reutilizar." does: the figures without the wage bill, the
    // payment, the place and the date (an invalid date as the zero date). Other fields keep their texts.
    void Reutiliza(const qv::Liquidacion& liquidacion);

    // Fields (object names are these names).
    QLineEdit* periodo;
    QLineEdit* masasalarial;
    QLineEdit* cuota; // read-only
    QLineEdit* otros;
    QLineEdit* otros2;
    QLineEdit* totales; // read-only
    QLineEdit* totaltrabajado;
    QLineEdit* totalempleados;
    QGroupBox* GroupBox1;
    QLineEdit* efectivo;
    QLineEdit* Edit1; // number of the cheque drawn on the receiving bank itself
    QLineEdit* Edit6; // its bank: always "Cargo de la casa", read-only
    QLineEdit* Edit2; // its amount
    QLineEdit* Edit4; // number of the cheque drawn on another bank
    QLineEdit* Edit3; // that bank
    QLineEdit* Edit5; // its amount
    QLineEdit* Edit7; // payment total, read-only
    QLineEdit* lugar;
    QDateEdit* fecha;
    QPushButton* guardar;
    QLabel* Label16; // never visible: the last slip number text

    // Table objects: liquidaciones (settlements, rows in id order) and empresa (its current row gives convenio).
    // Opened by the first show and kept open.
    qv::db::TableObject* liquidaciones;
    qv::db::TableObject* empresa;

    // Runs with the key of each stored settlement, after the confirmation and before the defaults come back. An
    // error it throws ends the save there (general error report) and the fields keep the saved settlement.
    void setAlGuardar(std::function<void(qint64)> alGuardar);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CifrasLiquidacion leeCifras() const;
    void escribeCifras(const CifrasLiquidacion& c);
    void aplicaRegla(CampoCifra campo);
    void guardar_();
    bool reglaDeSalida(QObject* campo, CampoCifra* regla) const;

    std::function<void(qint64)> m_alGuardar;
    QObject* m_campoConFoco = nullptr; // field whose leave rule is still due
    qint64 m_idGuardado = 0;           // key of the settlement the last save stored
};
