#include "people/UnitVinculaEmpleados.h"

#include "database/Empleados.h"
#include "database/GridView.h"
#include "database/QueryModel.h"
#include "database/QueryObject.h"
#include "database/Statements.h"
#include "database/TableObject.h"
#include "database/Values.h"
#include "database/Vinculos.h"
#include "people/UnitCargarEmpleados.h"
#include "platform/Errors.h"
#include "platform/ImageList.h"
#include "platform/Medidas.h"
#include "platform/Messages.h"
#include "platform/Texto.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {

// Each name with its document number beside it, so that namesakes can be told apart; what the box takes on a pick
// is the name alone.
class NombreConDocumento : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString dni = index.sibling(index.row(), 1).data().toString();
        if (!dni.isEmpty())
            option->text += QStringLiteral("   D.N.I. %1").arg(dni);
    }
};

} // namespace

TvinculaEmpleadosForm::TvinculaEmpleadosForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("vinculaEmpleadosForm"));
    setWindowTitle(QStringLiteral("Vincula Empleados."));

    empleados = new qv::db::TableObject(QStringLiteral("Empleados"), {}, qv::db::kDataSourceName, this);
    empleados->setObjectName(QStringLiteral("empleados"));
    empleados->Open();
    liqemp = new qv::db::TableObject(QStringLiteral("liquidacionesEmp"), {}, qv::db::kDataSourceName, this);
    liqemp->setObjectName(QStringLiteral("liqemp"));
    liqemp->Open();

    auto* label1 = new QLabel(QStringLiteral("Empleado."), this);
    label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));

    empleado = new QComboBox(this);
    empleado->setObjectName(QStringLiteral("empleado"));
    empleado->setEditable(true);
    // The typed text is what is compared: no completion that would change it, and Enter adds nothing to the list.
    empleado->setCompleter(nullptr);
    empleado->setInsertPolicy(QComboBox::NoInsert);
    // Sizing to the contents would measure every name (tens of thousands).
    empleado->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    empleado->setMaxVisibleItems(20);
    m_lista = new qv::db::QueryObject(qv::db::statements::employeeNames(), QStringLiteral("id"),
                                      qv::db::kDataSourceName, this);
    // Each window of a series reads the list anew, and a name is mostly typed: the first read fills one drop-down.
    m_lista->setFirstWindow(empleado->maxVisibleItems());
    m_nombres = new qv::db::QueryModel(m_lista, this);
    m_nombres->setColumns(
        {{QStringLiteral("Nombre"), QStringLiteral("Nombre")}, {QStringLiteral("Dni"), QStringLiteral("Dni")}});
    // Rows of one height: the list lays out without measuring every name.
    auto* vista = new QListView(empleado);
    vista->setUniformItemSizes(true);
    vista->setItemDelegate(new NombreConDocumento(vista));
    empleado->setView(vista);
    empleado->setModel(m_nombres);
    // Counted only while the list is down: each window of a series opens it anew.
    qv::db::countWhileVisible(m_nombres, vista);
    empleado->setModelColumn(0);
    empleado->lineEdit()->installEventFilter(this);
    label1->setBuddy(empleado);

    // As a name is typed, the names that hold it anywhere (letter case and accents ignored) drop down under the box,
    // read in windows as the list scrolls. Picking one writes that name in the box; Vincular looks up what the box
    // holds, as when it is typed whole.
    m_busca = new qv::db::QueryObject(qv::db::statements::employeeNames(), QStringLiteral("id"),
                                      qv::db::kDataSourceName, this);
    m_busca->setFilterIgnoresAccents(true);
    m_busca->setFirstWindow(empleado->maxVisibleItems());
    m_hallados = new qv::db::QueryModel(m_busca, this);
    m_hallados->setColumns(
        {{QStringLiteral("Nombre"), QStringLiteral("Nombre")}, {QStringLiteral("Dni"), QStringLiteral("Dni")}});
    m_completa = new QCompleter(m_hallados, this);
    m_completa->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completa->setCompletionColumn(0);
    m_completa->setMaxVisibleItems(empleado->maxVisibleItems());
    auto* hallados = new QListView;
    hallados->setUniformItemSizes(true);
    m_completa->setPopup(hallados);
    // After setPopup, which puts in a delegate of its own.
    hallados->setItemDelegate(new NombreConDocumento(hallados));
    // Set on the box's line only: the combo box would otherwise also pick its own item, or none, on a pick.
    empleado->lineEdit()->setCompleter(m_completa);
    connect(empleado->lineEdit(), &QLineEdit::textEdited, this, &TvinculaEmpleadosForm::buscaEscrito);

    Vincular = new QPushButton(qv::sharedImage(6), QStringLiteral("Vincular."), this);
    Vincular->setObjectName(QStringLiteral("Vincular"));
    Vincular->setDefault(true);
    connect(Vincular, &QPushButton::clicked, this, &TvinculaEmpleadosForm::VincularClick);

    nuevo = new QPushButton(qv::sharedImage(3), QStringLiteral("Nuevo Empleado."), this);
    nuevo->setObjectName(QStringLiteral("nuevo"));
    nuevo->setAutoDefault(false);
    connect(nuevo, &QPushButton::clicked, this, &TvinculaEmpleadosForm::nuevoClick);

    mismos =
        new QPushButton(qv::sharedImage(6), QStringLiteral("Vincular los mismos que la liquidación anterior."), this);
    mismos->setObjectName(QStringLiteral("mismos"));
    mismos->setAutoDefault(false);
    connect(mismos, &QPushButton::clicked, this, &TvinculaEmpleadosForm::mismosClick);

    liq = new QLabel(this);
    liq->setObjectName(QStringLiteral("liq"));
    liq->hide();

    // As drawn: the caption and the count over the name's box, the two buttons beside it one over the other, the
    // long button across the foot; sizes from the font.
    empleado->setMinimumWidth(qv::aLaLetra(empleado, 249));
    Vincular->setMinimumWidth(qv::aLaLetra(Vincular, 144));
    nuevo->setMinimumWidth(qv::aLaLetra(nuevo, 144));
    auto* capa = new QGridLayout(this);
    capa->setContentsMargins(8, 8, 8, 5);
    capa->setHorizontalSpacing(9);
    capa->setVerticalSpacing(3);
    auto* titulo = new QHBoxLayout;
    titulo->setSpacing(2);
    titulo->addWidget(label1);
    titulo->addWidget(Label2, 1);
    capa->addLayout(titulo, 0, 0, 1, 2);
    capa->addWidget(empleado, 1, 0, Qt::AlignTop);
    capa->addWidget(Vincular, 1, 1);
    capa->addWidget(nuevo, 2, 1);
    capa->addWidget(mismos, 3, 0, 1, 2);
    capa->setColumnStretch(0, 1);
    resize(qv::dentroDeLaPantalla(this, QSize(418, sizeHint().height())));
    // Wide enough for a long name and its number.
    hallados->setMinimumWidth(std::max(width() - 16, mismos->sizeHint().width()));
}

TvinculaEmpleadosForm::~TvinculaEmpleadosForm() = default;

void TvinculaEmpleadosForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        FormShow();
        empleado->setFocus();
    }
}

bool TvinculaEmpleadosForm::eventFilter(QObject* watched, QEvent* event)
{
    // The combo box keeps Enter for itself; in this window Enter presses the default button.
    if (watched == empleado->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The combo box steps only among the names read so far: read on before it reaches their end.
        if ((key == Qt::Key_Down || key == Qt::Key_PageDown) && empleado->currentIndex() + 1 >= empleado->count() &&
            m_nombres->canFetchMore({}))
            m_nombres->fetchMore({});
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (!empleado->view()->isVisible()) {
                Vincular->click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TvinculaEmpleadosForm::buscaEscrito(const QString& escrito)
{
    qv::runHandler([&] {
        // The line edit shows the list of what it finds once this returns (it asks the completer right after).
        if (escrito.isEmpty()) {
            m_busca->Close();
            return;
        }
        m_busca->setFilter(QStringLiteral("Nombre"), escrito);
        if (!m_busca->Active())
            m_busca->Open();
    });
}

void TvinculaEmpleadosForm::FormShow()
{
    qv::runHandler([&] {
        m_completa->popup()->hide();
        m_busca->Close();
        // The names of every row in id order, as a walk of the table from First gives them; only those on screen
        // are read, so every window of a series shows the names stored meanwhile too.
        m_lista->Close();
        m_lista->Open();
        // Names stored since (here or by others) are found when typed; the look-up reads what it needs itself. The
        // list has just read the table's highest id.
        if (!empleados->Active())
            empleados->Open();
        else if (m_lista->readsInWindows())
            empleados->SeeRowsStoredUpTo(m_lista->highestKey());
        else
            empleados->SeeRowsStoredSince();
        empleado->setCurrentIndex(-1);
        empleado->clearEditText();
    });
}

void TvinculaEmpleadosForm::nuevoClick()
{
    qv::runHandler([&] {
        if (!m_carga)
            throw qv::Error(QStringLiteral("NO HAY VENTANA DE CARGA DE EMPLEADOS"));
        m_carga->exec();
        FormShow();
    });
}

qint64 TvinculaEmpleadosForm::numeroDeLiquidacion() const
{
    // Converted as its column takes it: a text that is no number is the same error as writing it would be.
    return qv::db::toStored(qv::db::tableDef(QStringLiteral("liquidacionesEmp")).columns.at(1), liq->text())
        .toLongLong();
}

void TvinculaEmpleadosForm::VincularClick()
{
    qv::runHandler([&] {
        // The first row in id order whose name is exactly the typed text upper-cased (case and spaces count); the
        // look-up starts from the first row wherever the cursor stands.
        if (!empleados->LocateExact(QStringLiteral("nombre"), MayusculasAscii(empleado->currentText()))) {
            // Only when the name is not there: every name is read to look for near spellings.
            const QStringList parecidos = nombresParecidos(empleado->currentText(), qv::db::nombresDeEmpleados());
            qv::showRefusal(parecidos.isEmpty() ? QStringLiteral("EMPLEADO NO ENCONTRADO")
                                                : QStringLiteral("EMPLEADO NO ENCONTRADO. ¿QUISO DECIR: %1?")
                                                      .arg(parecidos.join(QStringLiteral(" / "))));
            return;
        }
        // A second link of the same employee is refused there, and the window stays for another name.
        const qint64 liquidacion = numeroDeLiquidacion();
        qv::db::vinculaEmpleado(liquidacion, empleados->FieldByName(QStringLiteral("id")).AsInteger());
        if (m_mismosUsado) {
            // After a partial "los mismos" the windows left may outnumber the employees still missing.
            const qv::db::AvanceVinculos a = qv::db::avanceVinculos(liquidacion);
            if (a.vinculados >= a.declarados)
                m_serieTerminada = true;
        }
        qv::showConfirmation(QStringLiteral("EMPLEADO VINCULADO CORRECTAMENTE"));
        accept();
    });
}

namespace {

QString pliega(const QString& s)
{
    QString out;
    for (QChar c : s.normalized(QString::NormalizationForm_D))
        if (!c.isMark())
            out += c.toUpper();
    return out.simplified();
}

int distancia(const QString& a, const QString& b, int tope)
{
    QList<int> fila(b.size() + 1);
    for (int j = 0; j <= b.size(); ++j)
        fila[j] = j;
    for (int i = 1; i <= a.size(); ++i) {
        int diagonal = fila[0];
        fila[0] = i;
        int menor = fila[0];
        for (int j = 1; j <= b.size(); ++j) {
            const int arriba = fila[j];
            fila[j] = std::min({fila[j] + 1, fila[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = arriba;
            menor = std::min(menor, fila[j]);
        }
        if (menor > tope)
            return tope + 1;
    }
    return fila[b.size()];
}

} // namespace

QStringList TvinculaEmpleadosForm::nombresParecidos(const QString& escrito, const QStringList& nombres)
{
    const QString buscado = pliega(escrito);
    if (buscado.isEmpty())
        return {};
    const int tope = std::max(1, int(buscado.size()) / 6);
    QList<std::pair<int, QString>> hallados;
    for (const QString& n : nombres) {
        const QString p = pliega(n);
        if (std::abs(int(p.size()) - int(buscado.size())) > tope)
            continue;
        const int d = p == buscado ? 0 : distancia(buscado, p, tope);
        if (d <= tope && !std::any_of(hallados.begin(), hallados.end(), [&](const auto& h) { return h.second == n; }))
            hallados.append({d, n});
    }
    std::stable_sort(hallados.begin(), hallados.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    QStringList out;
    // A name equal but for case and accents is the answer; near spellings only when there is none.
    for (int i = 0; i < hallados.size() && i < 3 && hallados[i].first <= hallados[0].first; ++i)
        out << hallados[i].second;
    return out;
}

void TvinculaEmpleadosForm::mismosClick()
{
    qv::runHandler([&] {
        const qv::db::Mismos m = qv::db::vinculaLosMismos(numeroDeLiquidacion());
        if (!m.hayAnterior) {
            qv::showRefusal(QStringLiteral("NO HAY UNA LIQUIDACIÓN DE UN PERIODO ANTERIOR A %1").arg(m.periodo));
            return;
        }
        const int total = m.yaEstaban + m.vinculados;
        if (m.vinculados == 0 && total < m.declarados) {
            qv::showRefusal(QStringLiteral("NO QUEDAN EMPLEADOS DE LA LIQUIDACIÓN ANTERIOR (PERIODO %1) POR VINCULAR")
                                .arg(m.periodoAnterior));
            return;
        }
        m_mismosUsado = true;
        if (total >= m.declarados) {
            m_serieTerminada = true;
            qv::showConfirmation(QStringLiteral("SE VINCULARON %1 EMPLEADOS DE LA LIQUIDACIÓN ANTERIOR (PERIODO %2)")
                                     .arg(m.vinculados)
                                     .arg(m.periodoAnterior));
        } else {
            qv::showConfirmation(
                QStringLiteral("SE VINCULARON %1 EMPLEADOS DE LA LIQUIDACIÓN ANTERIOR (PERIODO %2). FALTAN %3 DE LOS "
                               "%4 DECLARADOS: VINCÚLELOS EN LAS VENTANAS SIGUIENTES")
                    .arg(m.vinculados)
                    .arg(m.periodoAnterior)
                    .arg(m.declarados - total)
                    .arg(m.declarados));
        }
        accept();
    });
}
