/*
 * Turns one year's settlements, read in a single step, into grid rows, a bar chart and a printed
 * statement. Showing the window or changing the year leads to lee(), which replaces m_historial
 * and then has muestra() rebuild rows, spans, column widths and chart from it. The grid's model
 * holds finished texts and a class for each row, and data() derives colour and font from that
 * class. Printing reads nothing again: it hands over m_historial as last read, with the chart
 * drawn from the same figures.
 */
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
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QColor kRojo(0xc0, 0x00, 0x00);
const QColor kGris(0x80, 0x80, 0x80);

QString anioTexto(int anio)
{
    // Padded with zeros to four digits: 987 gives "0987", 2024 stays as it is.
    return QStringLiteral("%1").arg(anio, 4, 10, QLatin1Char('0'));
}

} // namespace

qv::Barras barrasDelHistorial(const qv::db::Historial& h)
{
    qv::Barras b;
    b.titulo = QStringLiteral("Monto total pagado por mes, %1").arg(anioTexto(h.anio));
    b.serie = QStringLiteral("Monto Total.");
    for (const qv::db::MesDelHistorial& m : h.meses) {
        // The label under a bar is the first three characters of the month's name.
        b.categorias << qv::nombreDelMes(m.mes).left(3);
        // Scaled down by ten thousand: 12345000 is plotted as 1234.5. The divisor is a double, so
        // the fraction is kept.
        b.valores << m.totalPagado / 10000.0;
    }
    return b;
}

QImage imagenDelGraficoHistorial(const qv::db::Historial& h, const QSize& tamanio, qreal escala)
{
    // Built from the same bars as the chart on screen, so the printed picture cannot show other
    // figures.
    return qv::moduloGraficos().dibuja(barrasDelHistorial(h), tamanio, escala);
}

void FilasDelHistorial::pon(QList<Fila> filas)
{
    // The rows have to change between these two calls: at the reset the grid drops its indexes
    // into the old rows and asks for the new counts.
    beginResetModel();
    m_filas = std::move(filas);
    endResetModel();
}

int FilasDelHistorial::columnCount(const QModelIndex& parent) const
{
    // A flat table: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : THistorialForm::Columnas;
}

QVariant FilasDelHistorial::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_filas.size())
        return {};
    const Fila& f = m_filas[index.row()];
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // Some rows carry fewer texts than there are columns (the title of the annulled ones has
        // one); value() gives an empty text there instead of reading past the end.
        return f.textos.value(c);
    case Qt::TextAlignmentRole:
        return c == THistorialForm::Mes || c == THistorialForm::Boleta || c == THistorialForm::Vencimiento
                   ? int(Qt::AlignLeft | Qt::AlignVCenter)
                   : int(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if (f.clase == Clase::SinLiquidacion && c == THistorialForm::Boleta)
            return QBrush(kRojo); // a forgotten payment stands out
        if (f.clase == Clase::Anulada || f.clase == Clase::TituloAnuladas)
            return QBrush(kGris);
        return {};
    case Qt::FontRole: {
        const bool negrita = f.clase == Clase::Total || f.clase == Clase::TituloAnuladas ||
                             (f.clase == Clase::SinLiquidacion && c == THistorialForm::Boleta);
        if (!negrita && f.clase != Clase::Anulada)
            return {};
        // Just weight and strike-out are set here; the view's delegate takes family and size from
        // the grid's own font.
        QFont letra;
        letra.setBold(negrita);
        letra.setStrikeOut(f.clase == Clase::Anulada);
        return letra;
    }
    default:
        return {};
    }
}

QVariant FilasDelHistorial::headerData(int section, Qt::Orientation orientation, int role) const
{
    // In the order of THistorialForm::Columna. A column added there needs its title at the same
    // place here, and its text in the rows muestra() makes.
    static const QStringList titulos{
        QStringLiteral("Mes"),        QStringLiteral("Nº Boleta."),  QStringLiteral("Masa Salarial."),
        QStringLiteral("Cuota."),     QStringLiteral("Intereses."),  QStringLiteral("Monto Total."),
        QStringLiteral("Empleados."), QStringLiteral("Vinculados."), QStringLiteral("Vencimiento.")};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return titulos.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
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
    anio->setKeyboardTracking(false); // a typed year is read once, not at each of its digits
    Label1->setBuddy(anio);
    arriba->addWidget(Label1);
    arriba->addWidget(anio);
    arriba->addStretch();
    layout->addLayout(arriba);

    DataSource1 = new FilasDelHistorial(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    Grilla = new QTableView(this);
    Grilla->setObjectName(QStringLiteral("Grilla"));
    Grilla->setModel(DataSource1);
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
    // In a dialog a button is otherwise pressed by Enter, so confirming a typed year would also
    // print.
    Imprimir->setAutoDefault(false);
    abajo->addWidget(Imprimir);
    layout->addLayout(abajo);

    // Connected after the range and the first value are set, so building the window reads nothing.
    connect(anio, &QSpinBox::valueChanged, this, &THistorialForm::anioChange);
    connect(Imprimir, &QPushButton::clicked, this, &THistorialForm::ImprimirClick);
}

THistorialForm::~THistorialForm() = default;

void THistorialForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a return from minimised; it must
    // not throw away the year the user chose.
    if (!event->spontaneous())
        FormShow();
}

void THistorialForm::FormShow()
{
    qv::runHandler([this] {
        // Without the block a changed year would be read twice, once through anioChange() and once
        // below. The explicit lee() is needed because an unchanged year sends no signal.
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
    // When the read throws, the assignment does not happen and muestra() is not reached: grid,
    // chart and print stay with the year read before.
    m_historial = qv::db::leeHistorial(anio->value());
    muestra();
}

void THistorialForm::muestra()
{
    using Clase = FilasDelHistorial::Clase;
    const qv::db::Historial& h = m_historial;
    const auto fecha = [](const QDateTime& f) {
        return f.isValid() ? f.date().toString(QStringLiteral("dd/MM/yyyy")) : QString();
    };
    // One layout for valid and annulled settlements, its texts in the order of Columna. The month
    // comes from the caller, since a month's later rows leave it empty.
    const auto deLiquidacion = [&](const qv::db::LiquidacionDelHistorial& l, const QString& mes, Clase clase) {
        return FilasDelHistorial::Fila{clase,
                                       {mes, l.boleta, qv::db::textoImporte(l.masasalarial),
                                        qv::db::textoImporte(l.Cuota), qv::db::textoImporte(l.Otros),
                                        qv::db::textoImporte(l.totales), l.totalempleados,
                                        QString::number(l.vinculados), fecha(l.fecha)}};
    };
    QList<FilasDelHistorial::Fila> filas;
    // Rows to be spanned, remembered by number because the spans can be set only once the model
    // holds the rows.
    QList<int> sinLiquidacion;
    for (const qv::db::MesDelHistorial& m : h.meses) {
        if (m.liquidaciones.isEmpty()) {
            // The size before the append is the number of the row about to be added: after two
            // January rows, an empty February is row 2.
            sinLiquidacion << int(filas.size());
            filas.append({Clase::SinLiquidacion, {qv::nombreDelMes(m.mes), QStringLiteral("SIN LIQUIDACIÓN")}});
            continue;
        }
        for (int i = 0; i < m.liquidaciones.size(); ++i)
            filas << deLiquidacion(m.liquidaciones[i], i == 0 ? qv::nombreDelMes(m.mes) : QString(),
                                   Clase::Liquidacion);
    }
    filas.append({Clase::Total,
                  {QStringLiteral("TOTAL %1").arg(anioTexto(h.anio)),
                   QStringLiteral("%1 liquidaciones").arg(h.total.liquidaciones),
                   qv::db::textoImporte(h.total.masasalarial), qv::db::textoImporte(h.total.Cuota),
                   qv::db::textoImporte(h.total.Otros), qv::db::textoImporte(h.total.totales),
                   QString::number(h.total.totalempleados), QString::number(h.total.vinculados), QString()}});
    if (!h.anuladas.isEmpty()) {
        // Annulled settlements stay on record, apart and out of the totals.
        filas.append({Clase::TituloAnuladas, {QStringLiteral("ANULADAS")}});
        // These rows are not grouped by month, so each names its own.
        for (const qv::db::LiquidacionDelHistorial& l : h.anuladas)
            filas << deLiquidacion(l, qv::nombreDelMes(l.mes), Clase::Anulada);
    }

    // Widths from the texts themselves: asking each cell for its size hint costs far more in a crowded year.
    QFont negrita = Grilla->font();
    // Bold text is wider; measured in the normal font, the totals would be cut off.
    negrita.setBold(true);
    const QFontMetrics normal(Grilla->font());
    const QFontMetrics gruesa(negrita);
    QList<int> anchos(Columnas, 0);
    for (const FilasDelHistorial::Fila& f : filas) {
        if (f.clase == Clase::SinLiquidacion) {
            // Just the month counts here: the long mark would widen the slip column for nothing.
            anchos[Mes] = std::max(anchos[Mes], normal.horizontalAdvance(f.textos.value(Mes)) + 12);
            continue; // its mark spans the other columns
        }
        const QFontMetrics& fm = f.clase == Clase::Total || f.clase == Clase::TituloAnuladas ? gruesa : normal;
        for (int c = 0; c < f.textos.size() && c < Columnas; ++c)
            anchos[c] = std::max(anchos[c], fm.horizontalAdvance(f.textos[c]) + 12);
    }

    // Spans belong to row numbers, not to contents. Left in place, those of the former year would
    // cover settlements of the new one.
    Grilla->clearSpans();
    DataSource1->pon(std::move(filas));
    for (int r : sinLiquidacion)
        Grilla->setSpan(r, Boleta, 1, Columnas - Boleta);
    // The header's own size is the lower limit, so a column of short texts still shows its title.
    for (int c = 0; c < Columnas; ++c)
        Grilla->setColumnWidth(c, std::max(anchos[c], Grilla->horizontalHeader()->sectionSizeHint(c)));

    qv::moduloGraficos().muestra(Grafico, barrasDelHistorial(h));
}

void THistorialForm::ImprimirClick()
{
    qv::runHandler([this] {
        // Emptied first, so a print that fails does not leave the path of an earlier file behind.
        m_pdf.clear();
        if (!m_impresion)
            m_impresion = std::make_unique<qv::ImpresionHistorial>(this);
        // Drawn as the report places it (680 x 303 pixels of 96 dpi, 180 mm wide), three times finer: sharp on paper.
        m_pdf = m_impresion->imprime(m_historial, imagenDelGraficoHistorial(m_historial, QSize(680, 303), 3));
    });
}
