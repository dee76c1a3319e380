#pragma once
// The printer calibration window ("Calibrar impresora."): offsets and scale per printer, kept in the user's
// settings (platform/Calibracion.h), and a test page to measure them with a ruler. Owned by the main window and
// shown modally from its ribbon.

#include "platform/Calibracion.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QPushButton;

class TCalibrarImpresoraForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCalibrarImpresoraForm(QWidget* parent = nullptr);

    QComboBox* impresora; // editable: a printer not installed yet can be prepared by name
    QDoubleSpinBox* horizontal;
    QDoubleSpinBox* vertical;
    QDoubleSpinBox* escala;
    QPushButton* Guardar;
    QPushButton* PaginaPrueba;

    qv::CalibracionImpresora valores() const;

    // Handlers, run through qv::runHandler.
    // Shows the chosen printer's stored values, unless values typed since the last read or save are on screen.
    void impresoraChange();
    void GuardarClick();
    // Prints the test page on the chosen printer with the values on screen and says it was sent; with the test
    // destination set it writes "pagina-de-prueba.pdf" there instead, true to size. Returns that file, otherwise
    // an empty text.
    QString PaginaPruebaClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_cargando = false;  // the values on screen are being set from the stored ones
    bool m_tecleados = false; // the clerk changed them since they were read or saved
};
