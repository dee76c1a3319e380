/*
 * Edits one printer's offsets and scale, and prints a page to measure them by. A change of printer
 * name loads the values stored under it into the three number fields, saving stores what the
 * fields show, and the test page on a printer uses the fields as they stand, saved or not. Two
 * flags keep loading and typing apart: one is set while code fills the fields, the other once the
 * user has changed them, and while the second is set a new name loads nothing. Each opening of the
 * window reads the printer list again and drops unsaved values.
 */
#include "app/UnitCalibrarImpresora.h"

#include "platform/ArchivoPdf.h"
#include "platform/Errors.h"
#include "platform/Medidas.h"
#include "platform/Messages.h"
#include "platform/ModuloImpresion.h"
#include "platform/ReportEngine.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Reads "2,5" and "2.5" alike and shows the decimal comma, whatever the system's language.
class CampoDecimal : public QDoubleSpinBox
{
public:
    explicit CampoDecimal(QWidget* parent)
        : QDoubleSpinBox(parent)
    {
        // In this locale the point groups thousands. Groups are rejected so that the point has one
        // meaning here, the decimal one that validate() and valueFromText() give it.
        QLocale coma(QLocale::Spanish, QLocale::Argentina);
        coma.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
        setLocale(coma);
    }

protected:
    QValidator::State validate(QString& texto, int& posicion) const override
    {
        // Changed in place, so a typed "2.5" stands in the field as "2,5". One character replaces
        // one, which keeps posicion right.
        texto.replace(u'.', u',');
        return QDoubleSpinBox::validate(texto, posicion);
    }
    double valueFromText(const QString& texto) const override
    {
        return QDoubleSpinBox::valueFromText(QString(texto).replace(u'.', u','));
    }
};

QDoubleSpinBox* campo(const QString& nombre, double minimo, double maximo, const QString& sufijo, QWidget* parent)
{
    auto* s = new CampoDecimal(parent);
    s->setObjectName(nombre);
    s->setRange(minimo, maximo);
    // Values are rounded to tenths: 2.34 set from code is held and read back as 2.3.
    s->setDecimals(1);
    s->setSingleStep(0.5);
    s->setSuffix(sufijo);
    return s;
}

} // namespace

TCalibrarImpresoraForm::TCalibrarImpresoraForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CalibrarImpresoraForm"));
    setWindowTitle(QStringLiteral("Calibrar impresora."));

    impresora = new QComboBox(this);
    impresora->setObjectName(QStringLiteral("impresora"));
    impresora->setEditable(true);
    impresora->setMinimumWidth(qv::aLaLetra(impresora, 260));
    using C = qv::CalibracionImpresora;
    horizontal = campo(QStringLiteral("horizontal"), -C::kDesplazamientoMaximoMm, C::kDesplazamientoMaximoMm,
                       QStringLiteral(" mm"), this);
    vertical = campo(QStringLiteral("vertical"), -C::kDesplazamientoMaximoMm, C::kDesplazamientoMaximoMm,
                     QStringLiteral(" mm"), this);
    escala = campo(QStringLiteral("escala"), C::kEscalaMinima, C::kEscalaMaxima, QStringLiteral(" %"), this);
    // Set before valueChanged is connected below, so this start value does not count as typed. The
    // offsets need none: a new field stands at 0, the middle of their range.
    escala->setValue(100);
    Guardar = new QPushButton(QStringLiteral("Guardar."), this);
    Guardar->setObjectName(QStringLiteral("Guardar"));
    PaginaPrueba = new QPushButton(QStringLiteral("Imprimir página de prueba."), this);
    PaginaPrueba->setObjectName(QStringLiteral("PaginaPrueba"));

    auto* formulario = new QFormLayout;
    formulario->addRow(QStringLiteral("Impresora:"), impresora);
    formulario->addRow(QStringLiteral("Desplazamiento horizontal:"), horizontal);
    formulario->addRow(QStringLiteral("Desplazamiento vertical:"), vertical);
    formulario->addRow(QStringLiteral("Escala:"), escala);
    auto* ayuda = new QLabel(QStringLiteral("Imprima la página de prueba y mida el cuadrado: sus lados deben medir "
                                            "100 mm y empezar a 40 mm de los bordes. Corrija con los valores de "
                                            "arriba (positivo: a la derecha y hacia abajo). Los PDF no se corrigen."),
                             this);
    ayuda->setObjectName(QStringLiteral("ayuda"));
    ayuda->setWordWrap(true);
    auto* botones = new QHBoxLayout;
    botones->addWidget(PaginaPrueba);
    botones->addStretch(1);
    botones->addWidget(Guardar);
    auto* capa = new QVBoxLayout(this);
    capa->addLayout(formulario);
    capa->addWidget(ayuda);
    capa->addLayout(botones);

    // The box is editable, so this fires for each letter typed as well as for a pick from the
    // list: the stored values follow the name while it is being written.
    connect(impresora, &QComboBox::currentTextChanged, this, [this] { qv::runHandler([this] { impresoraChange(); }); });
    // valueChanged also fires when impresoraChange() fills the fields. Without the m_cargando test
    // a loaded value would count as typed and block the load for the next printer.
    for (QDoubleSpinBox* valor : {horizontal, vertical, escala})
        connect(valor, &QDoubleSpinBox::valueChanged, this, [this] {
            if (!m_cargando)
                m_tecleados = true;
        });
    connect(Guardar, &QPushButton::clicked, this, [this] { qv::runHandler([this] { GuardarClick(); }); });
    connect(PaginaPrueba, &QPushButton::clicked, this, [this] { qv::runHandler([this] { PaginaPruebaClick(); }); });
}

void TCalibrarImpresoraForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimized window is restored;
    // going on would throw away values still being typed.
    if (event->spontaneous())
        return;
    // The printers installed now; the default one first chosen.
    const QSignalBlocker bloqueo(impresora);
    // Read before clear(), which can empty the text along with the list.
    const QString elegida = impresora->currentText();
    impresora->clear();
    QString porDefecto;
    // Without the print module the list stays empty and says why; a printer can still be named by hand.
    qv::runHandler([&] { impresora->addItems(qv::moduloImpresion().impresoras(porDefecto)); });
    // An earlier choice wins over the default printer, even when it is no longer in the list,
    // since an editable box takes any text.
    impresora->setCurrentText(!elegida.isEmpty() ? elegida : porDefecto);
    // Opened again: what was typed and not saved last time is gone.
    m_tecleados = false;
    // The box's signals are blocked here, so the load is called by hand. It must follow the reset
    // of m_tecleados, or it would return at once.
    impresoraChange();
}

qv::CalibracionImpresora TCalibrarImpresoraForm::valores() const
{
    return {horizontal->value(), vertical->value(), escala->value()};
}

void TCalibrarImpresoraForm::impresoraChange()
{
    // Values typed and not saved yet belong to the printer being chosen or named: they stay on screen.
    if (m_tecleados)
        return;
    const qv::CalibracionImpresora c = qv::leeCalibracion(impresora->currentText());
    // Puts the flag back on every way out, an exception included; left at true, later typing would
    // go unnoticed.
    const QScopedValueRollback cargando(m_cargando, true);
    horizontal->setValue(c.horizontalMm);
    vertical->setValue(c.verticalMm);
    escala->setValue(c.escala);
}

void TCalibrarImpresoraForm::GuardarClick()
{
    if (impresora->currentText().trimmed().isEmpty())
        throw qv::Refusal(QStringLiteral("ELIJA O ESCRIBA EL NOMBRE DE LA IMPRESORA"));
    qv::guardaCalibracion(impresora->currentText(), valores());
    // Reached only when the save did not throw. After a failed save the values still count as
    // typed, and a change of printer leaves them on screen.
    m_tecleados = false;
    qv::showConfirmation(QStringLiteral("CALIBRACIÓN GUARDADA PARA LA IMPRESORA ") + impresora->currentText());
}

QString TCalibrarImpresoraForm::PaginaPruebaClick()
{
    // With an output folder set, the page goes to a file and the method ends before it looks at
    // printers, so neither the name nor the values on screen play a part.
    const QString carpeta = qv::ReportEngine::outputFolder();
    if (!carpeta.isEmpty()) {
        const QString ruta = QDir(carpeta).filePath(QStringLiteral("pagina-de-prueba.pdf"));
        qv::escribePdfAtomico(ruta, qv::kApplicationTitle, [](QPagedPaintDevice& device) {
            QPainter p(&device);
            qv::dibujaPaginaDePrueba(p, device);
        });
        return ruta;
    }
    const QString nombre = impresora->currentText().trimmed();
    QString porDefecto;
    // Asked before the name is checked: with no printer installed that is the message shown,
    // whether or not a name was typed.
    if (qv::moduloImpresion().impresoras(porDefecto).isEmpty())
        throw qv::Refusal(QStringLiteral("NO HAY IMPRESORAS INSTALADAS"));
    if (nombre.isEmpty())
        throw qv::Refusal(QStringLiteral("ELIJA O ESCRIBA EL NOMBRE DE LA IMPRESORA"));
    const qv::CalibracionImpresora calibracion = valores();
    bool encontrada = false;
    const std::exception_ptr fallo = qv::moduloImpresion().imprime(
        nombre, QStringLiteral("Quelvora - página de prueba"),
        [&](QPagedPaintDevice& printer) {
            // Declared before the painter, so it is in force when the painter begins and is
            // destroyed only after the painter.
            const qv::CalibracionAplicada aplicada(&printer, calibracion);
            QPainter p;
            if (!p.begin(&printer))
                throw qv::ReportError(QStringLiteral("NO SE PUEDE IMPRIMIR EN ") + nombre);
            p.setTransform(qv::transformacionDe(printer));
            qv::dibujaPaginaDePrueba(p, printer);
            p.end();
        },
        encontrada);
    // Looked at before encontrada, so an error that came with the job is reported as itself and
    // not as a printer that was not found.
    if (fallo)
        std::rethrow_exception(fallo);
    if (!encontrada)
        throw qv::ReportError(QStringLiteral("NO SE ENCUENTRA LA IMPRESORA ") + nombre);
    qv::showConfirmation(QStringLiteral("PÁGINA DE PRUEBA ENVIADA A ") + nombre);
    return {};
}
