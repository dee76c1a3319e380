/*
 * Imports employees from a CSV file in two steps, preview and then save. ElegirClick gets a path,
 * cargaArchivo has leeArchivo build a Vista on a background thread, and muestra spreads it over
 * the two tables and the summary; ImportarClick hands that same Vista to importa. m_vista is the
 * one source for what is shown and what is saved, so a change to it must be followed by muestra.
 * m_ocupada makes both buttons' handlers return at once while either job runs.
 */
#include "people/UnitImportarEmpleados.h"

#include "database/DataSource.h"
#include "platform/ImageList.h"
#include "platform/Medidas.h"
#include "platform/Messages.h"
#include "platform/TrabajoDeFondo.h"

#include <QAbstractTableModel>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace qv::people {

// The preview's rows without one item object per cell: tens of thousands of rows show at once.
class FilasModel : public QAbstractTableModel
{
public:
    FilasModel(QStringList titulos, QObject* parent)
        : QAbstractTableModel(parent)
        , m_titulos(std::move(titulos))
    {}
    void setFilas(const FilasCsv& filas)
    {
        // The reset pair makes attached views drop their old indexes and row count. Copying filas
        // is cheap however many rows it has: its members are Qt containers, which share their data
        // until one side is changed.
        beginResetModel();
        m_filas = filas;
        endResetModel();
    }
    // A valid parent is a cell, and cells of a table have no children, hence 0.
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : int(m_filas.size()); }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (role != Qt::DisplayRole || !i.isValid())
            return {};
        // The row is rebuilt from its packed UTF-8 text on each call, once per cell. That stays
        // affordable because a view asks for the cells it has to draw, not for the whole list.
        const FilaCsv f = m_filas.at(i.row());
        switch (i.column()) {
        case 0:
            return f.linea;
        case 1:
            return f.nombre;
        case 2:
            return f.dni;
        default:
            return f.motivo;
        }
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        // value() gives an empty string for a section beyond the titles, where at() would assert.
        if (role == Qt::DisplayRole && o == Qt::Horizontal)
            return m_titulos.value(s);
        return QAbstractTableModel::headerData(s, o, role);
    }

private:
    QStringList m_titulos;
    FilasCsv m_filas;
};

} // namespace qv::people

namespace {

// The chosen file's path, whole while it fits; a longer one is cut in the middle with "…", the whole path as the
// tooltip, and never widens the window past the screen.
class RutaArchivo : public QLabel
{
public:
    using QLabel::QLabel;
    // QLabel would ask for the full width of its text. Asking for 0 leaves the width to the
    // layout, where the stretch of 1 gives this label what the button does not use.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect r = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, r.width());
        // Set while painting because whether the path is cut depends on the current width; a
        // resize repaints and so brings the tooltip up to date.
        setToolTip(shown == text() ? QString() : text());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
};

QTableView* tabla(QAbstractItemModel* model, const QString& name, QWidget* parent)
{
    auto* t = new QTableView(parent);
    t->setObjectName(name);
    t->setModel(model);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->hide();
    // Rows grow with the font but never go below 20 pixels: a font 12 high gives 20, one 18 high
    // gives 24.
    t->verticalHeader()->setDefaultSectionSize(std::max(20, t->fontMetrics().height() + 6));
    t->horizontalHeader()->setStretchLastSection(true);
    // Widths can be set only after setModel, since the header has no sections until then. The
    // fourth column gets none because it stretches over the rest.
    t->setColumnWidth(0, qv::aLaLetra(t, 50));
    t->setColumnWidth(1, qv::aLaLetra(t, 220));
    t->setColumnWidth(2, qv::aLaLetra(t, 100));
    return t;
}

} // namespace

TImportarEmpleadosForm::TImportarEmpleadosForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ImportarEmpleadosForm"));
    setWindowTitle(QStringLiteral("Importar Empleados."));
    resize(qv::dentroDeLaPantalla(this, QSize(700, 480)));
    // Kept as a replaceable function, so a path can be supplied without the dialog. An empty
    // result means nothing was chosen.
    eligeArchivo = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Archivo de empleados"), QString(),
                                            QStringLiteral("Archivos CSV (*.csv *.txt);;Todos los archivos (*)"));
    };

    m_agregar = new qv::people::FilasModel({QStringLiteral("Línea"), QStringLiteral("Apellidos, Nombres"),
                                            QStringLiteral("D.N.I."), QStringLiteral("Advertencia")},
                                           this);
    m_omitidas = new qv::people::FilasModel({QStringLiteral("Línea"), QStringLiteral("Apellidos, Nombres"),
                                             QStringLiteral("D.N.I."), QStringLiteral("Motivo")},
                                            this);

    auto* layout = new QVBoxLayout(this);
    auto* arriba = new QHBoxLayout;
    Elegir = new QPushButton(qv::sharedImage(4), QStringLiteral("Elegir archivo."), this);
    Elegir->setObjectName(QStringLiteral("Elegir"));
    // Otherwise this button would become the default one while it has the focus, and Enter would
    // not go to Importar.
    Elegir->setAutoDefault(false);
    connect(Elegir, &QPushButton::clicked, this, &TImportarEmpleadosForm::ElegirClick);
    archivo = new RutaArchivo(this);
    archivo->setObjectName(QStringLiteral("archivo"));
    arriba->addWidget(Elegir);
    arriba->addWidget(archivo, 1);
    layout->addLayout(arriba);
    resumen = new QLabel(this);
    resumen->setObjectName(QStringLiteral("resumen"));
    // A long summary wraps within the window rather than widening it.
    resumen->setWordWrap(true);
    layout->addWidget(resumen);
    layout->addWidget(new QLabel(QStringLiteral("Se agregarán:"), this));
    agregar = tabla(m_agregar, QStringLiteral("agregar"), this);
    layout->addWidget(agregar, 3);
    layout->addWidget(new QLabel(QStringLiteral("No se agregarán:"), this));
    omitidas = tabla(m_omitidas, QStringLiteral("omitidas"), this);
    layout->addWidget(omitidas, 2);
    auto* abajo = new QHBoxLayout;
    abajo->addStretch();
    Importar = new QPushButton(qv::sharedImage(2), QStringLiteral("Importar."), this);
    Importar->setObjectName(QStringLiteral("Importar"));
    Importar->setDefault(true);
    connect(Importar, &QPushButton::clicked, this, &TImportarEmpleadosForm::ImportarClick);
    abajo->addWidget(Importar);
    layout->addLayout(abajo);
    // Must come last: it uses both models, archivo, resumen and Importar.
    muestra();
}

TImportarEmpleadosForm::~TImportarEmpleadosForm() = default;

void TImportarEmpleadosForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        // Each showing starts without a file: a preview left from before may no longer match the register.
        m_vista = {};
        archivo->clear();
        muestra();
    }
}

namespace {

// Runs trabajo behind a progress note on a thread of its own, with its own connection to the data source, closed
// when the work ends. With avance, the note shows how far the work is and has "Cancelar".
void enSegundoPlano(QWidget* ventana, const QString& texto, const std::function<void()>& trabajo,
                    qv::AvanceDeFondo* avance = nullptr)
{
    // trabajo and the lambda here work on the callers' local variables by reference, and the
    // callers read the results straight afterwards, so this must not return before the work has
    // ended.
    qv::trabajoDeFondo(
        ventana, texto,
        [&] {
            // Created inside the lambda, so the closing runs on the worker's thread, and also when
            // trabajo throws.
            const auto cierra = qScopeGuard([] { qv::db::closeDataSource(); });
            trabajo();
        },
        avance, true);
}

} // namespace

void TImportarEmpleadosForm::ElegirClick()
{
    if (m_ocupada)
        return; // still reading or importing: the window answers, its buttons wait
    const QString path = eligeArchivo ? eligeArchivo() : QString();
    // A cancelled dialog ends here, so the preview already on screen is kept.
    if (!path.isEmpty())
        cargaArchivo(path);
}

void TImportarEmpleadosForm::cargaArchivo(const QString& path)
{
    // Emptied before reading, so a failed or cancelled read leaves nothing to import. The tables
    // go on showing the old rows until muestra runs at the end; m_ocupada turns clicks away
    // meanwhile.
    m_vista = {};
    archivo->setText(path);
    bool cancelada = false;
    m_ocupada = true;
    const bool ok = qv::runHandler([&] {
        // A file of a million rows takes seconds to read and check against the register: read in blocks, with its
        // progress shown, and stopped at once by "Cancelar".
        qv::AvanceDeFondo avance;
        qv::people::Vista vista;
        try {
            enSegundoPlano(
                this, QStringLiteral("LEYENDO %1…").arg(path),
                [&] {
                    vista = qv::people::leeArchivo(path, [&](qint64 hecho, qint64 total) {
                        avance.hecho = hecho;
                        avance.total = total;
                        // Runs on the worker's thread. Once "Cancelar" has set parar this answers
                        // false, and leeArchivo ends by throwing Cancelada.
                        return !avance.parar.load();
                    });
                },
                &avance);
            // The worker fills only the local vista; m_vista is replaced here, after the work has
            // ended, so it never holds a half-read file.
            m_vista = std::move(vista);
        } catch (const qv::people::Cancelada&) {
            // Caught inside the handler so that stopping is not reported as an error. runHandler
            // then answers true, which is why a separate flag is needed.
            cancelada = true;
        }
    });
    m_ocupada = false;
    // muestra takes an empty path as "no file chosen" and shows the instructions instead of a
    // summary.
    if (!ok || cancelada)
        archivo->clear();
    muestra();
}

void TImportarEmpleadosForm::muestra()
{
    m_agregar->setFilas(m_vista.agregar);
    m_omitidas->setFilas(m_vista.omitidas);
    Importar->setEnabled(!m_vista.agregar.isEmpty());
    if (archivo->text().isEmpty()) {
        resumen->setText(QStringLiteral("Elija un archivo CSV con dos columnas: apellidos y nombres, y D.N.I."));
        return;
    }
    int advertencias = 0;
    // tieneMotivo only compares offsets, so counting over a million rows decodes no text.
    for (qsizetype i = 0; i < m_vista.agregar.size(); ++i)
        advertencias += m_vista.agregar.tieneMotivo(i) ? 1 : 0;
    const QString sep = m_vista.separador == QLatin1Char('\t') ? QStringLiteral("tabulación")
                                                               : QStringLiteral("\"%1\"").arg(m_vista.separador);
    // The first arg call fills %1 to %3 in one pass; each later one fills the lowest number left,
    // so their order matters. With 120 rows to add, 3 of them with a warning, and 5 left out, it
    // ends "Se agregarán 120 (3 con advertencia); no se agregarán 5."
    resumen->setText(
        QStringLiteral("%1, separador %2%3. Se agregarán %4 (%5 con advertencia); no se agregarán %6.")
            .arg(m_vista.codificacion, sep, m_vista.encabezado ? QStringLiteral(", con fila de títulos") : QString())
            .arg(m_vista.agregar.size())
            .arg(advertencias)
            .arg(m_vista.omitidas.size()));
}

void TImportarEmpleadosForm::ImportarClick()
{
    if (m_ocupada)
        return;
    m_ocupada = true;
    qv::runHandler([&] {
        // All or nothing under the write lock: once started it is not stopped halfway.
        int n = 0;
        // No avance is passed, so the note has no "Cancelar". The worker reads m_vista itself, not
        // a copy; m_ocupada keeps ElegirClick from replacing it meanwhile.
        enSegundoPlano(this, QStringLiteral("IMPORTANDO %1 EMPLEADOS…").arg(m_vista.agregar.size()),
                       [&] { n = qv::people::importa(m_vista); });
        // Reached only on success. When importa throws, the preview and path stay as they were and
        // the import can be tried again.
        m_vista = {};
        archivo->clear();
        muestra();
        qv::showConfirmation(QStringLiteral("SE IMPORTARON %1 EMPLEADOS").arg(n));
    });
    // Cleared after the handler, whether the import succeeded or failed; left set, it would block
    // both buttons for good.
    m_ocupada = false;
}
