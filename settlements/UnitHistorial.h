#pragma once
// The history window: one year's settlements month by month, a month without any marked "SIN LIQUIDACIÓN", the
// year's totals and a bar chart of what each month paid; "Imprimir." prints and archives the yearly statement.

#include "database/Historial.h"

#include <QDialog>
#include <QImage>
#include <memory>

class QChart;
class QChartView;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace qv {
class ImpresionHistorial;
}

// The chart of the monthly totals paid, January to December; the caller owns it.
QChart* armaGraficoHistorial(const qv::db::Historial& historial);
// The same chart drawn on a white picture of the given size in points, at `escala` pixels per point.
QImage imagenDelGraficoHistorial(const qv::db::Historial& historial, const QSize& tamanio, qreal escala);

class THistorialForm : public QDialog
{
    Q_OBJECT
public:
    explicit THistorialForm(QWidget* parent = nullptr);
    ~THistorialForm() override;

    QLabel* Label1;
    QSpinBox* anio; // arrows and typing
    QTableWidget* Grilla;
    QChartView* Grafico;
    QPushButton* Imprimir;

    // What the window shows, as last read.
    const qv::db::Historial& historial() const { return m_historial; }
    // The archive file of the last print; empty when none was written.
    const QString& pdfHistorial() const { return m_pdf; }

    // Grid columns.
    enum Columna { Mes, Boleta, MasaSalarial, Cuota, Otros, Totales, Empleados, Vinculados, Vencimiento, Columnas };

public slots:
    void FormShow();   // the current year, read afresh
    void anioChange(); // the chosen year, read afresh
    void ImprimirClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void lee();
    void muestra();

    qv::db::Historial m_historial;
    std::unique_ptr<qv::ImpresionHistorial> m_impresion;
    QString m_pdf;
};
