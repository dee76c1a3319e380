/*
 * Lists the stored settlements above the employees linked to the selected one, and starts what can
 * be done with them: reuse, print, link, mail and annul. The lower query is tied to the current
 * row of the upper one and follows it. While painting, the upper grid asks decoracion() for its
 * marks, which come from two caches filled on demand, m_vinculos and m_anuladas; code that changes
 * links or annulments has to drop the cached part and repaint. Linking, mailing and reuse need
 * their callback or window set beforehand, otherwise the click ends in an error.
 */
#include "settlements/UnitListarLiquidaciones.h"

#include "database/GridView.h"
#include "database/Liquidaciones.h"
#include "database/QueryModel.h"
#include "database/QueryObject.h"
#include "database/Statements.h"
#include "database/Vinculos.h"
#include "platform/Errors.h"
#include "platform/ImageList.h"
#include "platform/Log.h"
#include "platform/Medidas.h"
#include "platform/Messages.h"
#include "settlements/UnitCargarLiquidacion.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>
#include <QWindow>
#include <limits>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

// The account of the operating system's user, as the annulment mark records it.
QString cuentaDelSistema()
{
    QString cuenta;
#ifdef Q_OS_UNIX
    // The effective user's entry; null when the system has none for that number, and then the
    // environment below decides.
    if (const passwd* pw = getpwuid(geteuid()))
        cuenta = QString::fromLocal8Bit(pw->pw_name);
#endif
    // USERNAME is tried first, and USER when it is not set. With neither, the result is empty.
    if (cuenta.isEmpty())
        cuenta = qEnvironmentVariable("USERNAME", qEnvironmentVariable("USER"));
    return cuenta;
}

const QList<qv::db::GridColumn>& columnasLiquidaciones()
{
    // Field, title and width at the design font, in the order shown. Two pairs of cheque columns
    // share a title, so a column is told apart by its field name.
    static const QList<qv::db::GridColumn> columnas = {
        {QStringLiteral("Periodo"), QStringLiteral("Periodo"), 64},
        {QStringLiteral("Expr1017"), QStringLiteral("Nº Boleta."), 80},
        {QStringLiteral("totales"), QStringLiteral("Monto Total."), 100},
        {QStringLiteral("totalempleados"), QStringLiteral("Empleados."), 0},
        {QStringLiteral("totaltrabajado"), QStringLiteral("Total.Trabajado."), 82},
        {QStringLiteral("Cuota"), QStringLiteral("Cuota."), 80},
        {QStringLiteral("Otros"), QStringLiteral("Otros."), 80},
        {QStringLiteral("Otros2"), QStringLiteral("Otros2"), 80},
        {QStringLiteral("chequecasanum"), QStringLiteral("Cheque.Giro.Nº"), 80},
        {QStringLiteral("chequecasamonto"), QStringLiteral("Cheque.Giro.Monto"), 100},
        {QStringLiteral("chequenum"), QStringLiteral("Cheque.Giro.Nº"), 80},
        {QStringLiteral("chequebco"), QStringLiteral("Cheque.Giro.Banco"), 100},
        {QStringLiteral("chequemonto"), QStringLiteral("Cheque.Giro.Monto"), 100},
        {QStringLiteral("efectivo"), QStringLiteral("Efectivo."), 80},
        {QStringLiteral("lugar"), QStringLiteral("Lugar."), 100},
        {QStringLiteral("fecha"), QStringLiteral("Fecha."), 100},
        {QStringLiteral("masasalarial"), QStringLiteral("Masa Salarial."), 80},
    };
    return columnas;
}

const QList<qv::db::GridColumn>& columnasEmpleados()
{
    static const QList<qv::db::GridColumn> columnas = {
        // A name column as wide as a grid makes one for a long text field.
        {QStringLiteral("nombre"), QStringLiteral("Apellido, Nombre"), 300},
        {QStringLiteral("dni"), QStringLiteral("D.N.I."), 100},
    };
    return columnas;
}

// Keyed by field because titles repeat: keyed by title, one cheque column would replace another.
QHash<QString, QString> titulos(const QList<qv::db::GridColumn>& columnas)
{
    QHash<QString, QString> out;
    for (const auto& c : columnas)
        out.insert(c.field, c.title);
    return out;
}

// The widths are those of the grid's design font (Tahoma 8, digits 6 pixels wide); a wider font here widens them
// alike, so a 12-digit slip number still fits its column.
QList<qv::db::GridColumn> aEscala(QList<qv::db::GridColumn> columnas, const QFontMetrics& fm)
{
    // Never below 1, so a narrow font keeps the designed widths. With digits 9 pixels wide the
    // factor is 1.5 and a column of 80 becomes 120.
    const double factor = std::max(1.0, fm.horizontalAdvance(QLatin1Char('0')) / 6.0);
    // Adding 0.5 before the cut rounds to the nearest pixel: 64 at 7/6 is 74.67 and becomes 75. A
    // width of 0 stays 0.
    for (auto& c : columnas)
        c.width = static_cast<int>(c.width * factor + 0.5);
    return columnas;
}

QTableView* grilla(const QString& nombre, QWidget* parent)
{
    auto* g = new QTableView(parent);
    g->setObjectName(nombre);
    g->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    g->horizontalHeader()->setHighlightSections(false);
    // Row height follows the font in use, with 6 pixels to spare.
    g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 6);
    return g;
}

} // namespace

TLiquidacionesListadosForm::TLiquidacionesListadosForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("LiquidacionesListadosForm"));
    setWindowTitle(QStringLiteral("Listado de Liquidaciones."));
    // As designed, within a small screen's room.
    resize(qv::dentroDeLaPantalla(this, QSize(894, 399)));

    ADODataSet1 =
        new qv::db::QueryObject(qv::db::statements::settlements(), QStringLiteral("id"), qv::db::kDataSourceName, this);
    ADODataSet1->setObjectName(QStringLiteral("ADODataSet1"));
    ADODataSet1->setUpdateTable(QStringLiteral("liquidaciones"));
    ADODataSet2 = new qv::db::QueryObject(qv::db::statements::links(), QStringLiteral("liquidacion"),
                                          qv::db::kDataSourceName, this);
    ADODataSet2->setObjectName(QStringLiteral("ADODataSet2"));
    // Ties the employee rows to the settlement list: they are those whose liquidacion equals the
    // id of its current row. The master has to exist first, hence the order of creation.
    ADODataSet2->setMaster(ADODataSet1, QStringLiteral("id"), QStringLiteral("liquidacion"));
    ADODataSet3 =
        new qv::db::QueryObject(qv::db::statements::employer(), QStringLiteral("id"), qv::db::kDataSourceName, this);
    ADODataSet3->setObjectName(QStringLiteral("ADODataSet3"));

    // 1. Top band: the period filter.
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(37);
    Label1 = new QLabel(QStringLiteral("Periodo"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFixedWidth(121);
    // Key releases in the period box reach eventFilter(), which runs the filter. Text set by code
    // sends no key and so filters nothing.
    Edit1->installEventFilter(this);
    auto* arriba = new QHBoxLayout(Panel1);
    arriba->setContentsMargins(8, 4, 8, 4);
    arriba->addWidget(Label1);
    arriba->addWidget(Edit1);
    arriba->addStretch(1);

    // 2. The settlements.
    DBGrid1 = grilla(QStringLiteral("DBGrid1"), this);
    DataSource1 = new qv::db::QueryModel(ADODataSet1, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->setColumns(aEscala(columnasLiquidaciones(), DBGrid1->fontMetrics()));
    qv::db::attachView(DataSource1, DBGrid1);
    DBGrid1->installEventFilter(this);
    // Called for rows as they are painted, so its answers have to come from the caches in the
    // usual case.
    DataSource1->setRowDecoration([this](int fila, int role) { return decoracion(fila, role); });

    rvp = new QMenu(this);
    rvp->setObjectName(QStringLiteral("rvp"));
    Reutilizar1 = rvp->addAction(qv::sharedImage(6), QStringLiteral("Reutilizar."));
    Reutilizar1->setObjectName(QStringLiteral("Reutilizar1"));
    ImprimirBoleta1 = rvp->addAction(qv::sharedImage(8), QStringLiteral("Imprimir Boleta."));
    ImprimirBoleta1->setObjectName(QStringLiteral("ImprimirBoleta1"));
    // Connected without runHandler because Reutilizar1Click() wraps its own body. The other
    // handlers can throw and are wrapped here.
    connect(Reutilizar1, &QAction::triggered, this, [this] { Reutilizar1Click(); });
    connect(ImprimirBoleta1, &QAction::triggered, this, [this] { qv::runHandler([this] { ImprimirBoleta1Click(); }); });
    VincularEmpleados1 = rvp->addAction(qv::sharedImage(6), QStringLiteral("Vincular Empleados."));
    VincularEmpleados1->setObjectName(QStringLiteral("VincularEmpleados1"));
    EnviarResumen1 = rvp->addAction(QStringLiteral("Enviar resumen."));
    EnviarResumen1->setObjectName(QStringLiteral("EnviarResumen1"));
    connect(VincularEmpleados1, &QAction::triggered, this,
            [this] { qv::runHandler([this] { VincularEmpleados1Click(); }); });
    connect(EnviarResumen1, &QAction::triggered, this, [this] { qv::runHandler([this] { EnviarResumen1Click(); }); });
    Anular1 = rvp->addAction(QStringLiteral("Anular."));
    Anular1->setObjectName(QStringLiteral("Anular1"));
    ImprimirBoletas1 = rvp->addAction(qv::sharedImage(8), QStringLiteral("Imprimir Boletas."));
    ImprimirBoletas1->setObjectName(QStringLiteral("ImprimirBoletas1"));
    EnviarResumenes1 = rvp->addAction(QStringLiteral("Enviar resúmenes."));
    EnviarResumenes1->setObjectName(QStringLiteral("EnviarResumenes1"));
    // Hidden until preparaMenu() finds more than one row selected.
    ImprimirBoletas1->setVisible(false);
    EnviarResumenes1->setVisible(false);
    connect(Anular1, &QAction::triggered, this, [this] { qv::runHandler([this] { Anular1Click(); }); });
    connect(ImprimirBoletas1, &QAction::triggered, this,
            [this] { qv::runHandler([this] { ImprimirBoletas1Click(); }); });
    connect(EnviarResumenes1, &QAction::triggered, this,
            [this] { qv::runHandler([this] { EnviarResumenes1Click(); }); });
    // Decided just before the menu opens, since the selection may have changed since the last
    // time.
    connect(rvp, &QMenu::aboutToShow, this, [this] { preparaMenu(); });
    // Several settlements at once: Ctrl adds a row, Shift a range.
    DBGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scrolling view reports the position relative to its viewport, so that is what it must be
    // mapped from; the grid itself would be off by its headers.
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { rvp->popup(DBGrid1->viewport()->mapToGlobal(pos)); });

    // 3. Bottom band: the employees of the selected settlement.
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(212);
    Label2 = new QLabel(QStringLiteral("EMPLEADOS AFECTADOS A LA LIQUIDACION SELECCIONADA"), Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignCenter);
    QFont negrita = Label2->font();
    negrita.setBold(true);
    Label2->setFont(negrita);
    DBGrid2 = grilla(QStringLiteral("DBGrid2"), Panel2);
    DataSource2 = new qv::db::QueryModel(ADODataSet2, this);
    DataSource2->setObjectName(QStringLiteral("DataSource2"));
    DataSource2->setColumns(aEscala(columnasEmpleados(), DBGrid2->fontMetrics()));
    qv::db::attachView(DataSource2, DBGrid2);
    DBGrid2->installEventFilter(this);
    // A link added or removed in the employee grid changes the count of the settlement it belongs to.
    const auto vinculosCambiados = [this] {
        if (const std::optional<qint64> id = idActual()) {
            // Forgetting the count is enough: the repaint misses it in the cache and decoracion()
            // counts again.
            m_vinculos.remove(*id);
            DBGrid1->viewport()->update();
        }
    };
    connect(DataSource2, &QAbstractItemModel::rowsInserted, this, vinculosCambiados);
    connect(DataSource2, &QAbstractItemModel::rowsRemoved, this, vinculosCambiados);
    auto* abajo = new QVBoxLayout(Panel2);
    abajo->setContentsMargins(0, 4, 0, 0);
    abajo->addWidget(Label2);
    abajo->addWidget(DBGrid2, 1);

    auto* capas = new QVBoxLayout(this);
    capas->setContentsMargins(0, 0, 0, 0);
    capas->setSpacing(0);
    capas->addWidget(Panel1);
    capas->addWidget(DBGrid1, 1);
    capas->addWidget(Panel2);

    // The reports label the fields with this window's column titles.
    m_impresion = std::make_unique<qv::ImpresionLiquidacion>(this, titulos(columnasLiquidaciones()),
                                                             titulos(columnasEmpleados()));

    // The employer record is open from creation on; a data source that cannot be reached ends the start-up.
    ADODataSet3->Open();
}

TLiquidacionesListadosForm::~TLiquidacionesListadosForm() = default;

void TLiquidacionesListadosForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Reads afresh when the program shows the window, not when the window system brings it back,
    // so the filter and the current row survive minimising.
    if (!event->spontaneous())
        qv::runHandler([this] { FormShow(); });
}

void TLiquidacionesListadosForm::FormShow()
{
    // Lifting the filter first spares filtering rows that are read again at once.
    m_vinculos.clear();
    // With m_vinculos also emptied, the first paint after the reopening reads marks that match the
    // new rows.
    m_anuladas.reset();
    // Clearing by code sends no key release, so the remembered text and the query's filter are
    // reset by hand in the next two lines.
    Edit1->clear();
    m_filtroAplicado.clear();
    ADODataSet1->clearFilter();
    ADODataSet1->Close();
    ADODataSet1->Open(); // reads the rows afresh: no further refresh needed
    // Reopened after the master, whose current row decides which employees are read.
    ADODataSet2->Close();
    ADODataSet2->Open();
    ADODataSet3->Close();
    ADODataSet3->Open();
}

bool TLiquidacionesListadosForm::eventFilter(QObject* watched, QEvent* event)
{
    // Taken on release because by then the box already holds the typed character; on the press it
    // would still have the old text.
    if (watched == Edit1 && event->type() == QEvent::KeyRelease) {
        qv::runHandler([this] { Edit1KeyUp(); });
    } else if ((watched == DBGrid1 || watched == DBGrid2) && event->type() == QEvent::KeyPress) {
        // The condition above admits just the two grids, so the cast holds.
        auto* grid = static_cast<QTableView*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keys typed into an open cell editor go to the editor, not here.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            // Returning true afterwards keeps the key from the grid, which would otherwise handle
            // it as well.
            borraFila(grid);
            return true;
        }
        if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
            agregaFila(grid);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TLiquidacionesListadosForm::Edit1KeyUp()
{
    // Compared below both with the text last applied and with the query's own state, so a filter
    // lifted or lost elsewhere is applied again at the next key.
    const QString texto = Edit1->text();
    // A key that leaves the text as it was (an arrow, Shift) keeps the grid where it stands.
    if (texto == m_filtroAplicado && (texto.isEmpty() ? !ADODataSet1->Filtered() : ADODataSet1->Filtered()))
        return;
    if (texto.isEmpty())
        ADODataSet1->clearFilter();
    else
        ADODataSet1->setFilter(QStringLiteral("Periodo"), texto); // compared as plain text, never put into SQL
    // Recorded after the filter call has returned: if that throws, the old text stays and the next
    // key tries again.
    m_filtroAplicado = texto;
}

void TLiquidacionesListadosForm::quitaFiltro()
{
    // Box, remembered text and query are changed together; printing passes on m_filtroAplicado,
    // which must describe the rows shown.
    Edit1->clear();
    m_filtroAplicado.clear();
    ADODataSet1->clearFilter();
}

bool TLiquidacionesListadosForm::PosicionaEnLiquidacion(qint64 id)
{
    if (!ADODataSet1->Active())
        ADODataSet1->Open();
    auto busca = [&] {
        const int fila = ADODataSet1->rowOfKey(id); // one counting query, not a walk over the rows
        // Negative when the key is not among the rows, which under a filter may just mean that it
        // is filtered out.
        if (fila < 0)
            return false;
        ADODataSet1->setCurrentRow(fila);
        return true;
    };
    // Tried with the filter in place first, so the user's filter is kept when the settlement is
    // within it.
    if (busca())
        return true;
    // Without a filter a second search would give the same answer.
    if (!ADODataSet1->Filtered())
        return false;
    // The filter hid the row or the row does not exist; lifting it and searching once more tells
    // which. The filter stays lifted even when the search fails.
    quitaFiltro();
    return busca();
}

void TLiquidacionesListadosForm::agregaFila(QTableView* grid)
{
    auto* model = qobject_cast<qv::db::QueryModel*>(grid->model());
    // Inserting needs an open query that accepts changes; otherwise the key does nothing.
    if (!model || !model->query()->isWritable() || !model->query()->Active())
        return;
    // The new row goes at the end and becomes current in the column the user was in. With no
    // current cell the column is -1, which max() turns into 0.
    if (model->insertRows(model->rowCount(), 1))
        grid->setCurrentIndex(model->index(model->rowCount() - 1, std::max(0, grid->currentIndex().column())));
}

void TLiquidacionesListadosForm::borraFila(QTableView* grid)
{
    auto* model = qobject_cast<qv::db::QueryModel*>(grid->model());
    if (!model || !model->query()->isWritable() || !grid->currentIndex().isValid())
        return;
    // Taken before the question, so the row deleted is the one that was current when the key was
    // pressed.
    const int fila = grid->currentIndex().row();
    QMessageBox pregunta(QMessageBox::Question, qv::kApplicationTitle, QStringLiteral("¿BORRAR EL REGISTRO?"),
                         QMessageBox::Ok | QMessageBox::Cancel, this);
    pregunta.setObjectName(QStringLiteral("ConfirmaBorrado"));
    // Enter alone then deletes nothing.
    pregunta.setDefaultButton(QMessageBox::Cancel);
    if (pregunta.exec() != QMessageBox::Ok)
        return;
    model->removeRows(fila, 1);
}

void TLiquidacionesListadosForm::setVentanaDeCarga(TLiquidacionCargarForm* carga)
{
    // Needed before "Reutilizar." can work: until a window is set, that action ends in an error.
    m_carga = carga;
}

void TLiquidacionesListadosForm::Reutilizar1Click()
{
    qv::runHandler([this] {
        TLiquidacionCargarForm* carga = m_carga;
        if (!carga)
            throw qv::Error(QStringLiteral("NO EXISTE LA VENTANA DE CARGA DE LIQUIDACIONES"));
        // A window already open is not shown again, so its defaults are not restored and the
        // fields Reutiliza() leaves alone keep what was typed.
        if (!carga->isVisible()) {
            // Kept usable beside this window even while this one is modal.
            carga->winId();
            // The native window exists only after winId() has forced its creation; before that
            // windowHandle() may be null and there would be nothing to attach.
            if (carga->windowHandle() && windowHandle() && isVisible())
                carga->windowHandle()->setTransientParent(windowHandle());
            carga->show(); // its show handler puts every field to its default now
        }
        carga->raise();
        carga->activateWindow();

        // The settlement as stored, through its record; no row, or one deleted since, copies empty texts.
        qv::Liquidacion l;
        if (ADODataSet1->Active() && ADODataSet1->HasCurrentRow())
            qv::db::leeLiquidacion(ADODataSet1->FieldByName(QStringLiteral("id")).Value().toLongLong(), &l);
        // Has to follow show(), whose defaults would otherwise overwrite the copied figures.
        carga->Reutiliza(l);
    });
}

void TLiquidacionesListadosForm::ImprimirBoleta1Click()
{
    // Stays empty without a current row, and printing is called even so: the missing row is left
    // for it to deal with.
    std::optional<qint64> id;
    if (ADODataSet1->Active() && ADODataSet1->HasCurrentRow())
        id = ADODataSet1->FieldByName(QStringLiteral("id")).Value().toLongLong();
    m_impresion->imprime(id, m_filtroAplicado);
}

void TLiquidacionesListadosForm::MuestraLiquidacion(qint64 id)
{
    // Reopening reads the rows afresh (a Refresh after it would read them again); the detail, when open, follows.
    m_vinculos.clear();
    // Both caches go before the reopening, so a settlement just saved and linked is counted anew.
    m_anuladas.reset();
    ADODataSet1->Close();
    ADODataSet1->Open();
    // PosicionaEnLiquidacion() has by now also tried without the filter, so a failure means the
    // key is not in the list at all.
    if (!PosicionaEnLiquidacion(id))
        throw qv::DatabaseError(
            QStringLiteral("LA LIQUIDACIÓN GUARDADA (NÚMERO INTERNO %1) NO APARECE EN EL LISTADO").arg(id));
}

std::optional<qint64> TLiquidacionesListadosForm::idActual() const
{
    // Both tests are needed before the field is read: a closed query has no row, and an open one
    // may be empty. Callers take the empty result as nothing to do.
    if (ADODataSet1->Active() && ADODataSet1->HasCurrentRow())
        return ADODataSet1->FieldByName(QStringLiteral("id")).Value().toLongLong();
    return std::nullopt;
}

QVariant TLiquidacionesListadosForm::decoracion(int fila, int role)
{
    // Looked up by name, so the marks do not depend on the order of the query's columns. Without
    // either column the row is painted plain.
    const int colId = ADODataSet1->columnIndex(QStringLiteral("id"));
    const int colDeclarados = ADODataSet1->columnIndex(QStringLiteral("totalempleados"));
    if (colId < 0 || colDeclarados < 0)
        return {};
    const QVariant id = ADODataSet1->valueAt(fila, colId);
    if (!id.isValid())
        return {}; // a row being added
    // Tested before the link count: an annulled settlement is struck out and never marked as
    // incomplete as well.
    if (const auto a = anuladas().constFind(id.toLongLong()); a != anuladas().constEnd()) {
        switch (role) {
        case Qt::ForegroundRole:
            return colorAnulada();
        case Qt::FontRole: {
            QFont tachada = DBGrid1->font();
            tachada.setStrikeOut(true);
            return tachada;
        }
        case Qt::ToolTipRole:
            // The three texts go in with one arg() call, so a reason that itself contains "%1" is
            // shown as typed and not replaced.
            return QStringLiteral("ANULADA EL %1 POR %2: %3")
                .arg(QLocale().toString(a->el, QStringLiteral("dd/MM/yyyy HH:mm")), a->por, a->motivo);
        default:
            return {};
        }
    }
    // The remaining marks are a background and a tooltip; leaving here keeps other roles from
    // starting a count.
    if (role != Qt::BackgroundRole && role != Qt::ToolTipRole)
        return {};
    const int declarados = ADODataSet1->valueAt(fila, colDeclarados).toInt();
    // With no employees declared nothing can be missing. A text that is not a number reads as 0
    // and ends here too.
    if (declarados <= 0)
        return {};
    if (!m_vinculos.contains(id.toLongLong())) {
        // The rows on screen below this one are counted in the same statement: one per screen, not one per row,
        // whatever the number of settlements. Only rows the grid shows, which are read already: asking for others
        // would read further windows of the list while it paints.
        constexpr int kLote = 64;
        QList<qint64> ids;
        // The row at the lowest visible pixel, or -1 when no row reaches that far down.
        int ultima = DBGrid1->rowAt(DBGrid1->viewport()->height() - 1);
        if (ultima < 0) // the rows end above the bottom (all shown to the end), or the grid shows none
            ultima = DBGrid1->rowAt(0) < 0 ? fila : DataSource1->rowCount() - 1;
        // With row 10 asked, row 29 the last on screen and 500 rows, this is min(74, 30, 500) =
        // 30, so rows 10 to 29 are counted together. The batch size matters just on screens
        // showing more than 64 rows.
        const int hasta = std::min({fila + kLote, ultima + 1, DataSource1->rowCount()});
        for (int f = fila; f < hasta; ++f) {
            const QVariant otro = ADODataSet1->valueAt(f, colId);
            // Rows counted earlier are left out, so scrolling by a few lines asks for just the new
            // ones.
            if (otro.isValid() && !m_vinculos.contains(otro.toLongLong()))
                ids << otro.toLongLong();
        }
        // A row below the visible part gives the loop no turns; its own key is then asked alone.
        if (ids.isEmpty())
            ids << id.toLongLong();
        QHash<qint64, int> contados;
        try {
            contados = qv::db::cuentaVinculos(ids);
        } catch (const qv::Error& e) {
            // Painting goes on unmarked (the list's own reads report the data source's faults), and these rows
            // are not asked again until the rows are read afresh.
            qCWarning(qv::lcSettlements) << "links not counted for the list:" << e.message();
            // The largest int is never below the declared number, so the comparison further down
            // finds nothing missing and the row stays unmarked.
            for (const qint64 i : ids)
                m_vinculos.insert(i, std::numeric_limits<int>::max());
            return {};
        }
        // A key absent from the answer counts as 0. Storing that too keeps a settlement without
        // links from being counted at each paint.
        for (const qint64 i : ids)
            m_vinculos.insert(i, contados.value(i, 0));
    }
    const int vinculados = m_vinculos.value(id.toLongLong());
    // With 12 declared and 9 linked the row is coloured and its tooltip says "9 DE 12 EMPLEADOS
    // VINCULADOS"; with 12 or more it gets no mark.
    if (vinculados >= declarados)
        return {};
    if (role == Qt::BackgroundRole)
        return colorIncompleta();
    return QStringLiteral("%1 DE %2 EMPLEADOS VINCULADOS").arg(vinculados).arg(declarados);
}

void TLiquidacionesListadosForm::VincularEmpleados1Click()
{
    const std::optional<qint64> id = idActual();
    if (!id)
        return;
    if (!m_alVincular)
        throw qv::Error(QStringLiteral("NO EXISTE LA VENTANA DE VINCULAR EMPLEADOS"));
    {
        // The row's mark is read again also when the linking ends in an error: what was linked before it stays.
        const auto olvida = qScopeGuard([&] {
            // Runs as the block is left, by return or by exception, and so before the employee
            // grid is refreshed.
            m_vinculos.remove(*id);
            DBGrid1->viewport()->update();
        });
        m_alVincular(*id);
    }
    // The links written show in the employee grid.
    if (ADODataSet2->Active())
        ADODataSet2->Refresh();
}

void TLiquidacionesListadosForm::EnviarResumen1Click()
{
    const std::optional<qint64> id = idActual();
    if (!id)
        return;
    // The callback is set from outside; without it the user gets an error instead of a click that
    // does nothing.
    if (!m_alEnviarResumen)
        throw qv::Error(QStringLiteral("NO EXISTE LA VENTANA DE CORREO"));
    m_alEnviarResumen(*id);
}

const QHash<qint64, qv::db::Anulacion>& TLiquidacionesListadosForm::anuladas()
{
    // Read at the first need and kept until reset() empties it. The reference returned is valid
    // just until then, so a caller that lets events run in between needs a copy.
    if (!m_anuladas) {
        try {
            m_anuladas = qv::db::leeAnuladas();
        } catch (const qv::Error& e) {
            // Painted unmarked: the list's own reads report the data source's faults.
            qCWarning(qv::lcSettlements) << "annulled settlements not read for the list:" << e.message();
            // An empty set counts as read: without it each painted row would repeat the failing
            // query.
            m_anuladas.emplace();
        }
    }
    return *m_anuladas;
}

QList<qint64> TLiquidacionesListadosForm::idsSeleccionados() const
{
    QList<int> filas;
    if (const QItemSelectionModel* seleccion = DBGrid1->selectionModel()) {
        // The selection lists cells, so a selected row turns up once for each of its columns; the
        // test keeps it once.
        for (const QModelIndex& i : seleccion->selectedIndexes())
            if (!filas.contains(i.row()))
                filas << i.row();
    }
    // Selection order depends on how the user clicked; sorted, slips and summaries go out in the
    // order of the list.
    std::sort(filas.begin(), filas.end());
    QList<qint64> ids;
    const int colId = ADODataSet1->columnIndex(QStringLiteral("id"));
    for (const int fila : std::as_const(filas)) {
        // A row still being added has no key yet and is passed over.
        const QVariant id = colId < 0 ? QVariant() : ADODataSet1->valueAt(fila, colId);
        if (id.isValid())
            ids << id.toLongLong();
    }
    // Nothing selected falls back to the current row, so the caller gets an empty list just when
    // there is no stored row to act on.
    if (ids.isEmpty()) {
        if (const std::optional<qint64> id = idActual())
            ids << *id;
    }
    return ids;
}

void TLiquidacionesListadosForm::preparaMenu()
{
    const bool varias = idsSeleccionados().size() > 1;
    // These act on the current row alone, which would be misleading with several selected; the two
    // plural actions below take their place.
    for (QAction* una : {Reutilizar1, ImprimirBoleta1, VincularEmpleados1, EnviarResumen1, Anular1})
        una->setVisible(!varias);
    ImprimirBoletas1->setVisible(varias);
    EnviarResumenes1->setVisible(varias);
}

void TLiquidacionesListadosForm::Anular1Click()
{
    const std::optional<qint64> id = idActual();
    if (!id)
        return;
    qv::Liquidacion l;
    // Read from the database and not from the painted list, which may be old: the row can have
    // been deleted or annulled meanwhile.
    if (!qv::db::leeLiquidacion(*id, &l))
        throw qv::DatabaseError(
            QStringLiteral("LA LIQUIDACIÓN (NÚMERO INTERNO %1) YA NO ESTÁ EN LA BASE DE DATOS").arg(*id));
    // Refused before the question, so no reason is typed in vain.
    if (l.anulada())
        throw qv::Refusal(qv::db::kYaAnulada);

    QInputDialog pregunta(this);
    pregunta.setObjectName(QStringLiteral("MotivoAnulacion"));
    pregunta.setWindowTitle(QStringLiteral("Anular liquidación."));
    pregunta.setLabelText(
        QStringLiteral("MOTIVO DE LA ANULACIÓN DE LA BOLETA %1 (PERIODO %2):").arg(l.numeropref + l.numero, l.Periodo));
    pregunta.setInputMode(QInputDialog::TextInput);
    // The dialog offers no length limit of its own, so its inner text field is looked up and
    // limited directly.
    if (auto* campo = pregunta.findChild<QLineEdit*>())
        campo->setMaxLength(200); // the width of the stored reason
    if (pregunta.exec() != QDialog::Accepted)
        return;
    // Trimmed before the test, so a reason made of spaces counts as none.
    const QString motivo = pregunta.textValue().trimmed();
    if (motivo.isEmpty())
        throw qv::Refusal(qv::db::kMotivoObligatorio);

    // Refused when another clerk annulled it since it was read above.
    qv::db::anulaLiquidacion(*id, motivo, cuentaDelSistema());
    qCInfo(qv::lcSettlements) << "settlement annulled, id" << *id;
    // The annulment is stored by now. Dropping the marks makes the repaint read them again, and
    // the row appears struck out.
    m_anuladas.reset();
    DBGrid1->viewport()->update();
    qv::showConfirmation(QStringLiteral("LIQUIDACIÓN ANULADA CORRECTAMENTE"));
}

void TLiquidacionesListadosForm::ImprimirBoletas1Click()
{
    // In list order, or the current row alone when nothing is selected; empty just when there is
    // no stored row.
    const QList<qint64> ids = idsSeleccionados();
    if (ids.isEmpty())
        return;
    m_impresion->imprimeVarias(ids, m_filtroAplicado);
}

void TLiquidacionesListadosForm::EnviarResumenes1Click()
{
    const QList<qint64> ids = idsSeleccionados();
    if (ids.isEmpty())
        return;
    if (!m_alEnviarEnLote)
        throw qv::Error(QStringLiteral("NO EXISTE LA VENTANA DE CORREO"));
    // Read now: another clerk may have annulled one since the list was painted.
    m_anuladas.reset();
    // A copy, not the reference: a modal progress dialog handles events in setValue(), and a reset
    // of m_anuladas meanwhile would leave a reference dangling.
    const QHash<qint64, qv::db::Anulacion> anuladasAhora = anuladas();

    // A settlement dealt with goes into exactly one of these, so their sizes add up to the number
    // selected.
    QStringList enviadas, anuladasOmitidas, fallidas;
    QProgressDialog progreso(QString(), QStringLiteral("Cancelar"), 0, int(ids.size()), this);
    progreso.setObjectName(QStringLiteral("ProgresoResumenes"));
    progreso.setWindowTitle(qv::kApplicationTitle);
    progreso.setWindowModality(Qt::WindowModal);
    progreso.setMinimumDuration(0);
    // Otherwise the dialog would hide itself on reaching the last value; it is closed by hand
    // after the loop.
    progreso.setAutoClose(false);
    progreso.setValue(0);
    for (int i = 0; i < ids.size(); ++i) {
        const qint64 id = ids[i];
        // The internal key names the settlement until its record is read; a failure before that
        // can then still be reported by something.
        QString numero = QStringLiteral("(NÚMERO INTERNO %1)").arg(id);
        // Cancelling does not leave the loop: the remaining ones are listed as not sent, and those
        // already mailed stay in the sent list.
        if (progreso.wasCanceled()) {
            fallidas << numero + QStringLiteral(": ENVÍO CANCELADO");
            continue;
        }
        try {
            qv::Liquidacion l;
            if (!qv::db::leeLiquidacion(id, &l))
                throw qv::DatabaseError(QStringLiteral("YA NO ESTÁ EN LA BASE DE DATOS"));
            numero = l.numeropref + l.numero;
            progreso.setLabelText(QStringLiteral("Enviando el resumen de la boleta %1 (%2 de %3)…")
                                      .arg(numero)
                                      .arg(i + 1)
                                      .arg(ids.size()));
            // Either source is enough. The record is the newer one, read just before sending; the
            // set may be empty when its read failed.
            if (l.anulada() || anuladasAhora.contains(id)) {
                anuladasOmitidas << numero;
            } else {
                m_alEnviarEnLote(id);
                // Reached when the callback returns without throwing; an error jumps to the catch
                // and lists the settlement as failed instead.
                enviadas << numero;
            }
        } catch (const qv::Error& e) {
            // The others still go; the clerk learns at the end which did not and why.
            qCWarning(qv::lcSettlements) << "summary not sent, id" << id << ":" << e.message();
            fallidas << numero + QStringLiteral(": ") + e.message();
        }
        // Failed and annulled settlements advance the bar as well, so it measures those handled,
        // not those sent.
        progreso.setValue(i + 1);
    }
    progreso.close();

    // With one sent, one failed and one annulled out of three, the report has the heading,
    // "ENVIADOS (1)", "NO ENVIADOS (1)" followed by that failure on its own line, and the line of
    // annulled ones.
    QStringList lineas;
    if (fallidas.isEmpty())
        lineas << QStringLiteral("SE ENVIARON %1 RESÚMENES: %2.").arg(enviadas.size()).arg(enviadas.join(u", "));
    else
        lineas << QStringLiteral("NO SE ENVIARON TODOS LOS RESÚMENES.")
               << QStringLiteral("ENVIADOS (%1): %2.")
                      .arg(enviadas.size())
                      .arg(enviadas.isEmpty() ? QStringLiteral("NINGUNO") : enviadas.join(u", "))
               << QStringLiteral("NO ENVIADOS (%1):").arg(fallidas.size()) << fallidas;
    // Annulled settlements are named in either case but do not count as failures.
    if (!anuladasOmitidas.isEmpty())
        lineas << QStringLiteral("ANULADAS, NO SE ENVÍAN (%1): %2.")
                      .arg(anuladasOmitidas.size())
                      .arg(anuladasOmitidas.join(u", "));
    // A cancelled batch has entries in fallidas, so it too is reported as a refusal and not as a
    // confirmation.
    if (fallidas.isEmpty())
        qv::showConfirmation(lineas.join(u'\n'));
    else
        qv::showRefusal(lineas.join(u'\n'));
}
