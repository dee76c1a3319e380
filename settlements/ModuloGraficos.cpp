// The chart module's side: Qt Charts lives here and nowhere else in the program. Nothing here throws into the
// program (see ModuloGraficos.h).
#include "settlements/ModuloGraficos.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>

namespace {

// Builds a chart that has no parent yet, so the caller must hand it to an owner: muestra() gives
// it to the view, dibuja() to a scene. The bar set passes to the series, and the series and both
// axes pass to the chart, as each is added.
QChart* grafico(const qv::Barras& b)
{
    auto* barras = new QBarSet(b.serie);
    barras->setColor(QColor(0x3a, 0x6e, 0xb5));
    barras->setBorderColor(QColor(0x24, 0x4f, 0x8c));
    double maximo = 0;
    for (double v : b.valores) {
        barras->append(v);
        maximo = std::max(maximo, v);
    }
    auto* serie = new QBarSeries;
    serie->append(barras);
    auto* chart = new QChart;
    chart->addSeries(serie);
    chart->setTitle(b.titulo);
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setDropShadowEnabled(false);
    auto* ejeX = new QBarCategoryAxis;
    ejeX->append(b.categorias);
    chart->addAxis(ejeX, Qt::AlignBottom);
    // The series and the axis must both be in the chart before they are attached; unattached, the
    // bars would not follow the axis.
    serie->attachAxis(ejeX);
    auto* ejeY = new QValueAxis;
    // With no value above zero the range becomes 0 to 1, since 0 to 0 would leave the axis nothing
    // to scale.
    ejeY->setRange(0, maximo > 0 ? maximo : 1);
    ejeY->applyNiceNumbers();
    ejeY->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(ejeY, Qt::AlignLeft);
    serie->attachAxis(ejeY);
    return chart;
}

class Graficos final : public qv::ModuloGraficos
{
public:
    QWidget* creaVista(QWidget* parent) override
    {
        auto* vista = new QChartView(parent);
        vista->setRenderHint(QPainter::Antialiasing);
        return vista;
    }

    void muestra(QWidget* vista, const qv::Barras& barras) override
    {
        auto* v = qobject_cast<QChartView*>(vista);
        if (!v)
            return;
        // Taken before setChart(), after which chart() would already return the new one.
        QChart* anterior = v->chart();
        v->setChart(grafico(barras));
        delete anterior; // the view gives up a chart it no longer shows
    }

    QImage dibuja(const qv::Barras& barras, const QSize& tamanio, double escala) override
    {
        QGraphicsScene escena;
        QChart* chart = grafico(barras); // the scene owns it
        escena.addItem(chart);
        chart->setGeometry(QRectF(QPointF(0, 0), tamanio));
        // Only the pixels grow with escala: 600x400 at 2 gives a 1200x800 image, and render()
        // enlarges onto it a chart still laid out at 600x400, so its proportions stay the same.
        QImage imagen((QSizeF(tamanio) * escala).toSize(), QImage::Format_RGB32);
        imagen.fill(Qt::white);
        QPainter painter(&imagen);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        escena.render(&painter, QRectF(imagen.rect()), QRectF(QPointF(0, 0), tamanio));
        return imagen;
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) qv::ModuloGraficos* quelvora_graficos_v1()
{
    static_assert(std::is_same_v<decltype(&quelvora_graficos_v1), QvGraficosEntrada>);
    // Each call returns this one object, and the caller gets no ownership of it.
    static Graficos graficos;
    return &graficos;
}
