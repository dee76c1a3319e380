/*
 * Runs the entry window for a new settlement, from typed figures to the stored row. When the focus
 * leaves a watched field, eventFilter() finds its rule and aplicaRegla() copies the figures out,
 * lets AplicaRegla() work on the copy and writes the result back. Saving checks the totals, asks
 * about a repeated period, numbers and inserts the row under the write lock, then reports the new
 * key and resets the fields. The focus filter and the save button share m_campoConFoco, which
 * names the field whose rule is still due. Showing the window resets it, so values must be filled
 * in afterwards.
 */
#include "settlements/UnitCargarLiquidacion.h"

#include "database/Escritura.h"
#include "database/Liquidaciones.h"
#include "database/TableObject.h"
#include "platform/Errors.h"
#include "platform/ImageList.h"
#include "platform/Messages.h"
#include "settlements/Boleta.h"
#include "settlements/Numeracion.h"

#include <QDateEdit>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

QLineEdit* campo(QWidget* parent, const char* nombre, bool editable = true)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(nombre));
    // Room for seven digits (a period, an amount with its cents) in the font the window has, whatever its size.
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 10);
    if (!editable) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus); // passed over in the tab order
    }
    return e;
}

QLabel* rotulo(QWidget* parent, const QString& texto, QWidget* buddy = nullptr)
{
    auto* l = new QLabel(texto, parent);
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

} // namespace

TLiquidacionCargarForm::TLiquidacionCargarForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("LiquidacionCargarForm"));
    setWindowTitle(QStringLiteral("Cargar Liquidación."));

    periodo = campo(this, "periodo");
    masasalarial = campo(this, "masasalarial");
    // The user cannot type in cuota, totales or Edit7; their texts are set from code, mostly by
    // escribeCifras() after a rule has run.
    cuota = campo(this, "cuota", false);
    otros = campo(this, "otros");
    otros2 = campo(this, "otros2");
    totales = campo(this, "totales", false);
    totaltrabajado = campo(this, "totaltrabajado");
    totalempleados = campo(this, "totalempleados");

    GroupBox1 = new QGroupBox(QStringLiteral("Datos del pago."), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    efectivo = campo(GroupBox1, "efectivo");
    Edit1 = campo(GroupBox1, "Edit1");
    Edit6 = campo(GroupBox1, "Edit6", false);
    Edit6->setText(QStringLiteral("Cargo de la casa"));
    Edit6->setMinimumWidth(Edit6->fontMetrics().horizontalAdvance(Edit6->text()) + 12);
    Edit2 = campo(GroupBox1, "Edit2");
    Edit4 = campo(GroupBox1, "Edit4");
    Edit3 = campo(GroupBox1, "Edit3");
    Edit5 = campo(GroupBox1, "Edit5");
    Edit7 = campo(GroupBox1, "Edit7", false);
    lugar = campo(GroupBox1, "lugar");
    fecha = new QDateEdit(GroupBox1);
    fecha->setObjectName(QStringLiteral("fecha"));
    fecha->setCalendarPopup(true);
    fecha->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));

    guardar = new QPushButton(QStringLiteral("Guardar."), this);
    guardar->setObjectName(QStringLiteral("guardar"));
    guardar->setIcon(qv::sharedImage(2));
    // A mouse click must move the focus to the button: the field being edited then gets its
    // FocusOut, and its rule has run before clicked() starts the save.
    guardar->setFocusPolicy(Qt::StrongFocus);
    guardar->setAutoDefault(false); // Enter in a field does not save

    Label16 = new QLabel(this);
    Label16->setObjectName(QStringLiteral("Label16"));
    Label16->setVisible(false);

    // The figures.
    auto* cifras = new QGridLayout;
    const QList<QPair<QString, QLineEdit*>> filas = {
        {QStringLiteral("Periodo."), periodo},
        {QStringLiteral("Masa Salarial"), masasalarial},
        {QStringLiteral("Cuota Social."), cuota},
        {QStringLiteral("Otros (Intereses)."), otros},
        {QStringLiteral("Otros 2."), otros2},
        {QStringLiteral("Totales."), totales},
        {QStringLiteral("Total Trabajado."), totaltrabajado},
        {QStringLiteral("Total de Empleados"), totalempleados},
    };
    for (int i = 0; i < filas.size(); ++i) {
        cifras->addWidget(rotulo(this, filas[i].first, filas[i].second), i, 0);
        cifras->addWidget(filas[i].second, i, 1);
    }
    // An empty row after the last field takes up the spare height, so the rows stay together at
    // the top: eight fields fill rows 0 to 7 and row 8 stretches. The payment grid does the same
    // with its row 7.
    cifras->setRowStretch(int(filas.size()), 1);

    // The payment: number, bank and amount columns.
    auto* pago = new QGridLayout(GroupBox1);
    pago->addWidget(rotulo(GroupBox1, QStringLiteral("Montos.")), 0, 3);
    pago->addWidget(rotulo(GroupBox1, QStringLiteral("Efectivo."), efectivo), 1, 0);
    pago->addWidget(efectivo, 1, 3);
    pago->addWidget(rotulo(GroupBox1, QStringLiteral("Cheque Giro Nº      Banco."), Edit1), 2, 0);
    pago->addWidget(Edit1, 2, 1);
    pago->addWidget(Edit6, 2, 2);
    pago->addWidget(Edit2, 2, 3);
    pago->addWidget(rotulo(GroupBox1, QStringLiteral("Cheque Giro Nº      Banco."), Edit4), 3, 0);
    pago->addWidget(Edit4, 3, 1);
    pago->addWidget(Edit3, 3, 2);
    pago->addWidget(Edit5, 3, 3);
    auto* total = rotulo(GroupBox1, QStringLiteral("TOTAL $"), Edit7);
    total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pago->addWidget(total, 4, 2);
    pago->addWidget(Edit7, 4, 3);
    pago->addWidget(rotulo(GroupBox1, QStringLiteral("Lugar."), lugar), 5, 0);
    pago->addWidget(lugar, 5, 1, 1, 3);
    pago->addWidget(rotulo(GroupBox1, QStringLiteral("Fecha (Vto. de Pago)"), fecha), 6, 0);
    pago->addWidget(fecha, 6, 1);
    pago->setRowStretch(7, 1);

    auto* cuerpo = new QHBoxLayout;
    cuerpo->addLayout(cifras);
    cuerpo->addWidget(GroupBox1, 1);
    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(guardar);
    auto* raiz = new QVBoxLayout(this);
    // Narrow margins: the window fits a 1024x768 screen at 150 %.
    raiz->setContentsMargins(4, 4, 4, 4);
    cuerpo->setSpacing(4);
    raiz->addLayout(cuerpo);
    raiz->addLayout(botones);
    raiz->addWidget(Label16);

    // Tab order; fields that are not editable take no focus and are passed over.
    const QList<QWidget*> orden = {periodo,        masasalarial, otros, otros2, totaltrabajado,
                                   totalempleados, efectivo,     Edit1, Edit2,  Edit4,
                                   Edit3,          Edit5,        lugar, fecha,  guardar};
    for (int i = 1; i < orden.size(); ++i)
        setTabOrder(orden[i - 1], orden[i]);

    // A field's leave rule runs only if it is listed both here and in reglaDeSalida().
    // totaltrabajado and totalempleados have no rule, so leaving them computes nothing.
    for (QLineEdit* e : {periodo, masasalarial, cuota, otros, otros2, totales, efectivo, Edit2, Edit5})
        e->installEventFilter(this);
    // Dates written from code go through fijaFecha, which blocks this signal: only the user's changes recompute.
    connect(fecha, &QDateEdit::dateChanged, this, &TLiquidacionCargarForm::fechaChange);
    connect(guardar, &QPushButton::clicked, this, &TLiquidacionCargarForm::guardarClick);

    // Neither table is opened here; FormShow() opens both, inside runHandler().
    liquidaciones = new qv::db::TableObject(QStringLiteral("liquidaciones"), {}, qv::db::kDataSourceName, this);
    liquidaciones->setObjectName(QStringLiteral("liquidaciones"));
    empresa = new qv::db::TableObject(QStringLiteral("Empresa"), {}, qv::db::kDataSourceName, this);
    empresa->setObjectName(QStringLiteral("empresa"));
}

TLiquidacionCargarForm::~TLiquidacionCargarForm() = default;

void TLiquidacionCargarForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored; resetting then would wipe what the user has typed.
    if (!event->spontaneous())
        FormShow();
}

// Looks the field up by identity and writes *regla only when it returns true; callers pass an
// uninitialised variable and must not read it after false.
bool TLiquidacionCargarForm::reglaDeSalida(QObject* objeto, CampoCifra* regla) const
{
    const QList<QPair<QObject*, CampoCifra>> reglas = {
        {periodo, CampoCifra::periodo},   {masasalarial, CampoCifra::masasalarial},
        {cuota, CampoCifra::cuota},       {otros, CampoCifra::otros},
        {otros2, CampoCifra::otros2},     {totales, CampoCifra::totales},
        {efectivo, CampoCifra::efectivo}, {Edit2, CampoCifra::Edit2},
        {Edit5, CampoCifra::Edit5},
    };
    for (const auto& r : reglas) {
        if (r.first == objeto) {
            *regla = r.second;
            return true;
        }
    }
    return false;
}

bool TLiquidacionCargarForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // Kept until the field is really left: losing the window's activation or opening a popup
        // does not clear it, so the rule stays due.
        m_campoConFoco = watched;
    } else if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason motivo = static_cast<QFocusEvent*>(event)->reason();
        // The window losing activation (a message box, another program) is not the user leaving the field.
        if (motivo != Qt::ActiveWindowFocusReason && motivo != Qt::PopupFocusReason && m_campoConFoco == watched) {
            // Cleared before the rule runs, so that neither guardarClick() nor another FocusOut
            // takes the same departure as still pending.
            m_campoConFoco = nullptr;
            CampoCifra regla;
            if (reglaDeSalida(watched, &regla))
                aplicaRegla(regla);
        }
    }
    return QDialog::eventFilter(watched, event);
}

CifrasLiquidacion TLiquidacionCargarForm::leeCifras() const
{
    CifrasLiquidacion c;
    c.periodo = periodo->text();
    c.masasalarial = masasalarial->text();
    c.cuota = cuota->text();
    c.otros = otros->text();
    c.otros2 = otros2->text();
    c.totales = totales->text();
    c.efectivo = efectivo->text();
    c.Edit2 = Edit2->text();
    c.Edit5 = Edit5->text();
    c.Edit7 = Edit7->text();
    c.fecha = fecha->date();
    return c;
}

// Writes the figures back after a rule. The date is not among them: leeCifras() passes it to the
// rules, but a change a rule made to it would not reach the window.
void TLiquidacionCargarForm::escribeCifras(const CifrasLiquidacion& c)
{
    const auto pon = [](QLineEdit* e, const QString& texto) {
        // setText() moves the cursor to the end and clears the undo history even for an equal
        // text, so fields the rule left alone are not touched.
        if (e->text() != texto)
            e->setText(texto);
    };
    pon(periodo, c.periodo);
    pon(masasalarial, c.masasalarial);
    pon(cuota, c.cuota);
    pon(otros, c.otros);
    pon(otros2, c.otros2);
    pon(totales, c.totales);
    pon(efectivo, c.efectivo);
    pon(Edit2, c.Edit2);
    pon(Edit5, c.Edit5);
    pon(Edit7, c.Edit7);
}

void TLiquidacionCargarForm::aplicaRegla(CampoCifra regla)
{
    qv::runHandler([&] {
        // The rule works on a copy of all the figures, so one rule may read and change several
        // fields, and the window changes only once it has ended or failed.
        CifrasLiquidacion c = leeCifras();
        try {
            AplicaRegla(regla, c);
        } catch (...) {
            escribeCifras(c); // what the steps before the failure wrote stays
            throw;
        }
        escribeCifras(c);
    });
}

// This and the other Exit methods run a field's rule directly, without a focus change. Leaving a
// field does not pass through them: eventFilter() calls aplicaRegla() itself.
void TLiquidacionCargarForm::periodoExit()
{
    aplicaRegla(CampoCifra::periodo);
}

void TLiquidacionCargarForm::masasalarialExit()
{
    aplicaRegla(CampoCifra::masasalarial);
}

void TLiquidacionCargarForm::cuotaExit()
{
    aplicaRegla(CampoCifra::cuota);
}

void TLiquidacionCargarForm::otrosExit()
{
    aplicaRegla(CampoCifra::otros);
}

void TLiquidacionCargarForm::otros2Exit()
{
    aplicaRegla(CampoCifra::otros2);
}

void TLiquidacionCargarForm::efectivoExit()
{
    aplicaRegla(CampoCifra::efectivo);
}

void TLiquidacionCargarForm::Edit2Exit()
{
    aplicaRegla(CampoCifra::Edit2);
}

void TLiquidacionCargarForm::Edit5Exit()
{
    aplicaRegla(CampoCifra::Edit5);
}

void TLiquidacionCargarForm::fechaChange()
{
    aplicaRegla(CampoCifra::fecha);
}

// Puts the window in its starting state, at each show from code and again after a save. The fields
// are set before the tables are opened, so an error from the data source still leaves the defaults
// in place.
void TLiquidacionCargarForm::FormShow()
{
    qv::runHandler([this] {
        const QDate hoy = QDate::currentDate();
        periodo->setText(PeriodoPorDefecto(hoy));
        for (QLineEdit* e : {cuota, masasalarial, otros, otros2, totaltrabajado, totalempleados})
            e->setText(QStringLiteral("0"));
        lugar->setText(QStringLiteral("-"));
        fijaFecha(QDateTime(hoy, QTime(0, 0)));
        Edit1->setText(QStringLiteral("-"));
        Edit2->setText(QStringLiteral("0"));
        Edit4->setText(QStringLiteral("-"));
        Edit3->setText(QStringLiteral("-"));
        Edit5->setText(QStringLiteral("0"));
        Edit7->setText(QStringLiteral("0"));
        efectivo->setText(QStringLiteral("0"));
        totales->setText(QStringLiteral("0"));
        empresa->Open();
        empresa->Refresh();
        liquidaciones->Open();
        liquidaciones->Refresh();
    });
}

void TLiquidacionCargarForm::guardarClick()
{
    // A click from code leaves the focus where it was: the leave rule of that field is still due, and runs once.
    if (m_campoConFoco && focusWidget() == m_campoConFoco) {
        QObject* campoDejado = m_campoConFoco;
        // Cleared before setFocus() below, whose FocusOut would otherwise find the field still
        // recorded and apply its rule a second time.
        m_campoConFoco = nullptr;
        CampoCifra regla;
        if (reglaDeSalida(campoDejado, &regla))
            aplicaRegla(regla);
        guardar->setFocus(Qt::OtherFocusReason);
    }
    qv::runHandler([this] { guardar_(); });
}

void TLiquidacionCargarForm::guardar_()
{
    // The totals are compared as texts, not as parsed amounts. An untouched window passes, since
    // FormShow() sets both to "0"; the check that follows looks at the period and the two worker
    // counts.
    if (MayusculasAscii(totales->text()) != MayusculasAscii(Edit7->text())) {
        qv::showRefusal(QStringLiteral("LOS TOTALES DEBEN SER IGUALES"));
        return;
    }

    // No result is looked at here, so this can stop the save only by throwing.
    VerificaParaGuardar(periodo->text(), totaltrabajado->text(), totalempleados->text());

    // Asked before the write lock is taken, so that no other clerk waits while this one thinks. One stored meanwhile
    // only changes the number the save gives.
    qv::Liquidacion primera;
    // Answering no returns before anything is written and leaves the typed values in place for
    // correction.
    if (qv::db::leePrimeraDelPeriodo(periodo->text(), &primera) &&
        !qv::askQuestion(QStringLiteral("YA EXISTE UNA LIQUIDACIÓN DEL PERIODO %1 (BOLETA %2-%3). ¿GUARDAR OTRA?")
                             .arg(primera.Periodo, primera.numeropref, primera.numero),
                         false))
        return;

    // Numbering and insert are one unit under the data source's write lock: another clerk saving at the same moment
    // waits, then numbers after this row.
    qv::db::escrituraExclusiva([this] {
        // One statement for the number and one for the row: on a server every statement is a wait on the network.
        const NumeroBoleta numero = NumeraBoletaEnUnaLectura(periodo->text(), *liquidaciones);
        // The hidden label carries the number's text to ArmaCodigoBarras() below, so it must be
        // set before the barcode is built; otherwise the code would hold the previous slip's
        // number.
        Label16->setText(numero.texto);

        qv::Liquidacion l;
        l.Periodo = periodo->text();
        l.Cuota = cuota->text();
        l.Otros = otros->text();
        l.Otros2 = otros2->text();
        l.totaltrabajado = totaltrabajado->text();
        l.totalempleados = totalempleados->text();
        l.lugar = lugar->text();
        // Stored at midnight: only the day is meaningful.
        l.fecha = QDateTime(fecha->date(), QTime(0, 0));
        l.efectivo = efectivo->text();
        l.chequecasanum = Edit1->text();
        l.chequecasamonto = Edit2->text();
        l.chequenum = Edit4->text();
        l.chequebco = Edit3->text();
        l.chequemonto = Edit5->text();
        l.totales = totales->text();
        if (!empresa->Active())
            empresa->Open();
        // The barcode needs the employer's convenio. Without an employer row the exception leaves
        // the locked block before the insert, so no settlement is stored.
        if (!empresa->HasCurrentRow())
            throw qv::Refusal(kErrorSinEmpresa);
        // Takes its total from Edit7 while the row stores totales; the comparison at the start of
        // the save is what keeps the two in agreement.
        l.barCode = ArmaCodigoBarras(empresa->FieldByName(QStringLiteral("convenio")).AsString(), periodo->text(),
                                     Label16->text(), Edit7->text(), fecha->date());
        l.numero = RellenaOcho(QString::number(numero.numero));
        l.numeropref = RellenaCuatro(QString::number(numero.prefijo));
        l.masasalarial = masasalarial->text();

        // A value its column cannot take adds no row; the row is not read back (the road after the save does).
        m_idGuardado = qv::db::insertaLiquidacion(l);
    });
    // Shown after the locked block has ended, so an open message keeps no other clerk waiting. If
    // the block threw, this point is not reached and the typed values stay.
    qv::showConfirmation(QStringLiteral("LIQUIDACIÓN REGISTRADA CORRECTAMENTE"));

    // The listener is optional. It gets the new row's key before FormShow() resets the fields.
    if (m_alGuardar)
        m_alGuardar(m_idGuardado);

    FormShow();
}

void TLiquidacionCargarForm::setAlGuardar(std::function<void(qint64)> alGuardar)
{
    m_alGuardar = std::move(alGuardar);
}

void TLiquidacionCargarForm::fijaFecha(const QDateTime& valor)
{
    // setDateTime() would emit dateChanged() and run the date rule on fields that may be only half
    // filled. The blocker lifts itself when the function returns.
    const QSignalBlocker sinRegla(fecha);
    fecha->setDateTime(valor);
}

// Fills the window from a stored settlement. setText() moves no focus and fijaFecha() silences the
// date signal, so no rule runs and the values arrive as stored. Call it once the window is shown,
// because FormShow() would overwrite them.
void TLiquidacionCargarForm::Reutiliza(const qv::Liquidacion& l)
{
    periodo->setText(l.Periodo);
    cuota->setText(l.Cuota);
    otros->setText(l.Otros);
    otros2->setText(l.Otros2);
    totaltrabajado->setText(l.totaltrabajado);
    totalempleados->setText(l.totalempleados);
    efectivo->setText(l.efectivo);
    Edit1->setText(l.chequecasanum);
    Edit2->setText(l.chequecasamonto);
    Edit4->setText(l.chequenum);
    Edit3->setText(l.chequebco);
    Edit5->setText(l.chequemonto);
    lugar->setText(l.lugar);
    // The zero date of the date-time type, which a missing date reads as.
    fijaFecha(l.fecha.isValid() ? l.fecha : QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
}
