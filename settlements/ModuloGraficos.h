#pragma once

// The chart module (quelvora-graficos.so): Qt Charts and the OpenGL libraries it brings. The program loads it the
// first time it shows or prints a chart, so that none of those libraries is loaded at start-up. Module and program
// are built together from these sources, so Qt types cross this line; exceptions do not.
//
//   qv::moduloGraficos().muestra(view, {title, series, categories, values}); // ReportError when it cannot be loaded

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

namespace qv {

// A bar chart of one series: one bar per category, in order.
struct Barras
{
    QString titulo;
    QString serie;
    QStringList categorias;
    QList<double> valores;
};

class ModuloGraficos
{
public:
    // A chart view (a QChartView) over parent, empty until muestra().
    virtual QWidget* creaVista(QWidget* parent) = 0;
    // Shows the bars in a view made by creaVista(), in place of what it showed.
    virtual void muestra(QWidget* vista, const Barras& barras) = 0;
    // The same chart on a white picture laid out at tamanio (pixels of 96 dpi) and drawn escala times finer.
    virtual QImage dibuja(const Barras& barras, const QSize& tamanio, double escala) = 0;

protected:
    ~ModuloGraficos() = default; // the module's own, never deleted
};

// The module, loaded at the first call and kept. Throws ReportError when it cannot be loaded.
ModuloGraficos& moduloGraficos();

} // namespace qv

// The name carries the version of the interface above: a module of another build is not found instead of misused.
#define QV_GRAFICOS_ENTRADA "quelvora_graficos_v1"
extern "C" {
typedef qv::ModuloGraficos* (*QvGraficosEntrada)();
}
