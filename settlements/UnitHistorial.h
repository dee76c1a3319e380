#pragma once
// The history window: one year's settlements month by month, a month without any marked "SIN LIQUIDACIÓN", the
// year's totals and a bar chart of what each month paid; "Imprimir." prints and archives the yearly statement.

#include "database/Historial.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QImage>
#include <QList>
#include <QStringList>
#include <memory>

class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;

namespace qv {
class ImpresionHistorial;
struct Barras;
} // namespace qv

// The chart of the monthly totals paid, January to December (settlements/ModuloGraficos.h).
qv::Barras barrasDelHistorial(const qv::db::Historial& historial);
// That chart on a white picture laid out at tamanio (pixels of 96 dpi) and drawn escala times finer.
QImage imagenDelGraficoHistorial(const qv::db::Historial& historial, const QSize& tamanio, qreal escala);

// The grid's rows: a month's settlements (the month named on its first), "SIN LIQUIDACIÓN" for a month without any,
// the year's totals, and the annulled settlements apart. Made whole at each read: a crowded year costs one reset.
class FilasDelHistorial : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum class Clase { Liquidacion, SinLiquidacion, Total, TituloAnuladas, Anulada };
    struct Fila
    {
        Clase clase = Clase::Liquidacion;
        QStringList textos; // one per column
    };

    using QAbstractTableModel::QAbstractTableModel;
    void pon(QList<Fila> filas);
    const QList<Fila>& filas() const { return m_filas; }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_filas.size()); }
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<Fila> m_filas;
};

class THistorialForm : public QDialog
{
    Q_OBJECT
public:
    explicit THistorialForm(QWidget* parent = nullptr);
    ~THistorialForm() override;

    QLabel* Label1;
    QSpinBox* anio; // arrows and typing
    QTableView* Grilla;
    FilasDelHistorial* DataSource1; // the grid's rows
    QWidget* Grafico;               // a chart view of the chart module, made with the window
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
