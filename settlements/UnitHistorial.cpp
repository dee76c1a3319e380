#include "settlements/UnitHistorial.h"

#include "platform/ImageList.h"
#include "platform/Messages.h"
#include "settlements/ImpresionHistorial.h"
#include "settlements/ModuloGraficos.h"

#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QColor kRojo(0xc0, 0x00, 0x00);
const QColor kGris(0x80, 0x80, 0x80);

QString anioTexto(int anio)
{
    return QStringLiteral("%1").arg(anio, 4, 10, QLatin1Char('0'));
}

} // namespace

qv::Barras barrasDelHistorial(const qv::db::Historial& h)
{
    qv::Barras b;
    b.titulo = QStringLiteral("Monto total pagado por mes, %1").arg(anioTexto(h.anio));
    b.serie = QStringLiteral("Monto Total.");
    for (const qv::db::MesDelHistorial& m : h.meses) {
        b.categorias << qv::nombreDelMes(m.mes).left(3);
        b.valores << m.totalPagado / 10000.0;
    }
    return b;
}

QImage imagenDelGraficoHistorial(const qv::db::Historial& h, const QSize& tamanio, qreal escala)
{
    return qv::moduloGraficos().dibuja(barrasDelHistorial(h), tamanio, escala);
}

THistorialForm::THistorialForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("HistorialForm"));
    setWindowTitle(QStringLiteral("Historial."));
    setWindowIcon(qv::applicationIcon());
    resize(900, 640);

    auto* layout = new QVBoxLayout(this);
    auto* arriba = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("Año"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    anio = new QSpinBox(this);
    anio->setObjectName(QStringLiteral("anio"));
    anio->setRange(1900, 9999);
    anio->setValue(QDate::currentDate().year());
    anio->setAccelerated(true);
    Label1->setBuddy(anio);
    arriba->addWidget(Label1);
    arriba->addWidget(anio);
    arriba->addStretch();
    layout->addLayout(arriba);

    Grilla = new QTableWidget(0, Columnas, this);
    Grilla->setObjectName(QStringLiteral("Grilla"));
    Grilla->setHorizontalHeaderLabels(
        {QStringLiteral("Mes"), QStringLiteral("Nº Boleta."), QStringLiteral("Masa Salarial."),
         QStringLiteral("Cuota."), QStringLiteral("Intereses."), QStringLiteral("Monto Total."),
         QStringLiteral("Empleados."), QStringLiteral("Vinculados."), QStringLiteral("Vencimiento.")});
    Grilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grilla->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grilla->verticalHeader()->hide();
    Grilla->verticalHeader()->setDefaultSectionSize(Grilla->fontMetrics().height() + 6);
    Grilla->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(Grilla, 3);

    Grafico = qv::moduloGraficos().creaVista(this);
    Grafico->setObjectName(QStringLiteral("Grafico"));
    Grafico->setMinimumHeight(200);
    layout->addWidget(Grafico, 2);

    auto* abajo = new QHBoxLayout;
    abajo->addStretch();
    Imprimir = new QPushButton(QStringLiteral("Imprimir."), this);
    Imprimir->setObjectName(QStringLiteral("Imprimir"));
    Imprimir->setAutoDefault(false);
    abajo->addWidget(Imprimir);
    layout->addLayout(abajo);

    connect(anio, &QSpinBox::valueChanged, this, &THistorialForm::anioChange);
    connect(Imprimir, &QPushButton::clicked, this, &THistorialForm::ImprimirClick);
}

THistorialForm::~THistorialForm() = default;

void THistorialForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void THistorialForm::FormShow()
{
    qv::runHandler([this] {
        const QSignalBlocker quieto(anio);
        anio->setValue(QDate::currentDate().year());
        lee();
    });
}

void THistorialForm::anioChange()
{
    qv::runHandler([this] { lee(); });
}

void THistorialForm::lee()
{
    m_historial = qv::db::leeHistorial(anio->value());
    muestra();
}

void THistorialForm::muestra()
{
    const qv::db::Historial& h = m_historial;
    Grilla->setUpdatesEnabled(false);
    const auto pinta = qScopeGuard([this] { Grilla->setUpdatesEnabled(true); });
    Grilla->clearSpans();
    Grilla->setRowCount(0);
    // The rows are made at once: one at a time, each makes the view lay out its rows again.
    int filas = 1 + (h.anuladas.isEmpty() ? 0 : 1 + int(h.anuladas.size()));
    for (const qv::db::MesDelHistorial& m : h.meses)
        filas += std::max(1, int(m.liquidaciones.size()));
    Grilla->setRowCount(filas);
    int siguiente = 0;
    auto celda = [](const QString& texto, Qt::Alignment alineacion = Qt::AlignLeft | Qt::AlignVCenter) {
        auto* item = new QTableWidgetItem(texto);
        item->setTextAlignment(alineacion);
        return item;
    };
    const Qt::Alignment derecha = Qt::AlignRight | Qt::AlignVCenter;
    auto agregaFila = [&](const qv::db::LiquidacionDelHistorial& l, const QString& mes) {
        const int r = siguiente++;
        Grilla->setItem(r, Mes, celda(mes));
        Grilla->setItem(r, Boleta, celda(l.boleta));
        Grilla->setItem(r, MasaSalarial, celda(qv::db::textoImporte(l.masasalarial), derecha));
        Grilla->setItem(r, Cuota, celda(qv::db::textoImporte(l.Cuota), derecha));
        Grilla->setItem(r, Otros, celda(qv::db::textoImporte(l.Otros), derecha));
        Grilla->setItem(r, Totales, celda(qv::db::textoImporte(l.totales), derecha));
        Grilla->setItem(r, Empleados, celda(l.totalempleados, derecha));
        Grilla->setItem(r, Vinculados, celda(QString::number(l.vinculados), derecha));
        Grilla->setItem(r, Vencimiento,
                        celda(l.fecha.isValid() ? l.fecha.date().toString(QStringLiteral("dd/MM/yyyy")) : QString()));
        return r;
    };
    for (const qv::db::MesDelHistorial& m : h.meses) {
        if (m.liquidaciones.isEmpty()) {
            // A forgotten payment stands out.
            const int r = siguiente++;
            Grilla->setItem(r, Mes, celda(qv::nombreDelMes(m.mes)));
            auto* sin = celda(QStringLiteral("SIN LIQUIDACIÓN"));
            sin->setForeground(kRojo);
            QFont negrita = Grilla->font();
            negrita.setBold(true);
            sin->setFont(negrita);
            Grilla->setItem(r, Boleta, sin);
            Grilla->setSpan(r, Boleta, 1, Columnas - Boleta);
            continue;
        }
        for (int i = 0; i < m.liquidaciones.size(); ++i)
            agregaFila(m.liquidaciones[i], i == 0 ? qv::nombreDelMes(m.mes) : QString());
    }

    const int t = siguiente++;
    QFont negrita = Grilla->font();
    negrita.setBold(true);
    const QList<std::pair<int, QString>> totales{
        {Mes, QStringLiteral("TOTAL %1").arg(anioTexto(h.anio))},
        {Boleta, QStringLiteral("%1 liquidaciones").arg(h.total.liquidaciones)},
        {MasaSalarial, qv::db::textoImporte(h.total.masasalarial)},
        {Cuota, qv::db::textoImporte(h.total.Cuota)},
        {Otros, qv::db::textoImporte(h.total.Otros)},
        {Totales, qv::db::textoImporte(h.total.totales)},
        {Empleados, QString::number(h.total.totalempleados)},
        {Vinculados, QString::number(h.total.vinculados)},
    };
    for (const auto& [columna, texto] : totales) {
        auto* item = celda(texto, columna == Mes || columna == Boleta ? Qt::AlignLeft | Qt::AlignVCenter : derecha);
        item->setFont(negrita);
        Grilla->setItem(t, columna, item);
    }

    if (!h.anuladas.isEmpty()) {
        // Annulled settlements stay on record, apart and out of the totals.
        const int a = siguiente++;
        auto* titulo = celda(QStringLiteral("ANULADAS"));
        titulo->setFont(negrita);
        titulo->setForeground(kGris);
        Grilla->setItem(a, Mes, titulo);
        for (const qv::db::LiquidacionDelHistorial& l : h.anuladas) {
            const int r = agregaFila(l, qv::nombreDelMes(l.mes));
            for (int c = 0; c < Columnas; ++c) {
                QTableWidgetItem* item = Grilla->item(r, c);
                QFont tachada = Grilla->font();
                tachada.setStrikeOut(true);
                item->setFont(tachada);
                item->setForeground(kGris);
            }
        }
    }
    // Widths from the texts themselves: asking each cell for its size hint costs far more in a crowded year.
    const QFontMetrics normal(Grilla->font());
    const QFontMetrics gruesa(negrita);
    QList<int> anchos(Columnas, 0);
    for (int c = 0; c < Columnas; ++c)
        anchos[c] = Grilla->horizontalHeader()->sectionSizeHint(c);
    for (int r = 0; r < Grilla->rowCount(); ++r)
        for (int c = 0; c < Columnas; ++c)
            if (const QTableWidgetItem* item = Grilla->item(r, c); item && Grilla->columnSpan(r, c) == 1)
                anchos[c] =
                    std::max(anchos[c], (item->font().bold() ? gruesa : normal).horizontalAdvance(item->text()) + 12);
    for (int c = 0; c < Columnas; ++c)
        Grilla->setColumnWidth(c, anchos[c]);

    qv::moduloGraficos().muestra(Grafico, barrasDelHistorial(h));
}

void THistorialForm::ImprimirClick()
{
    qv::runHandler([this] {
        m_pdf.clear();
        if (!m_impresion)
            m_impresion = std::make_unique<qv::ImpresionHistorial>(this);
        // Drawn as the report places it (680 x 303 pixels of 96 dpi, 180 mm wide), three times finer: sharp on paper.
        m_pdf = m_impresion->imprime(m_historial, imagenDelGraficoHistorial(m_historial, QSize(680, 303), 3));
    });
}
