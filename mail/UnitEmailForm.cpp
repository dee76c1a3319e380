#include "mail/UnitEmailForm.h"

#include "mail/Correo.h"
#include "platform/Medidas.h"
#include "platform/Messages.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <memory>

namespace {

QFont letraFija()
{
    if (QFontDatabase::families().contains(QStringLiteral("Lucida Console")))
        return QFont(QStringLiteral("Lucida Console"));
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (QFontInfo(f).fixedPitch())
        return f;
    // Some platforms (offscreen among them) name a fixed font that does not resolve to one.
    for (const QString& familia : QFontDatabase::families())
        if (QFontDatabase::isFixedPitch(familia))
            return QFont(familia);
    return f;
}

QPushButton* botonNegrita(const QString& texto, const QString& nombre, QWidget* parent)
{
    auto* b = new QPushButton(texto, parent);
    b->setObjectName(nombre);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    return b;
}

QLabel* etiqueta(const QString& texto, const QString& nombre, QWidget* parent)
{
    auto* l = new QLabel(texto, parent);
    l->setObjectName(nombre);
    return l;
}

// The note shown while a send waits on the server. Modal, and the clerk cannot close it: it goes when the
// transfer has ended.
class AvisoEnvio : public QDialog
{
public:
    explicit AvisoEnvio(QWidget* parent)
        : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
        setObjectName(QStringLiteral("AvisoEnvio"));
        setWindowTitle(qv::kApplicationTitle);
        auto* capa = new QVBoxLayout(this);
        capa->addWidget(etiqueta(QStringLiteral("Enviando correo…"), QStringLiteral("Label1"), this));
        capa->setSizeConstraint(QLayout::SetFixedSize);
    }

    void termina()
    {
        m_terminado = true;
        accept();
    }

    // Escape and the window's close both end here.
    void reject() override
    {
        if (m_terminado)
            QDialog::reject();
    }

private:
    bool m_terminado = false;
};

} // namespace

TEmailForm::TEmailForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("EmailForm"));
    setWindowTitle(QStringLiteral("Enviar E-Mail."));

    asunto = new QLineEdit(QStringLiteral("asunto"), this);
    asunto->setObjectName(QStringLiteral("asunto"));

    cuerpo = new QPlainTextEdit(QStringLiteral("cuerpo"), this);
    cuerpo->setObjectName(QStringLiteral("cuerpo"));
    cuerpo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    cuerpo->setLineWrapMode(QPlainTextEdit::NoWrap);

    adjunto = new QLineEdit(QStringLiteral("adjunto"), this);
    adjunto->setObjectName(QStringLiteral("adjunto"));
    adjunto->setReadOnly(true);

    Button2 = botonNegrita(QStringLiteral("Adjuntar."), QStringLiteral("Button2"), this);
    Button1 = botonNegrita(QStringLiteral("Enviar."), QStringLiteral("Button1"), this);

    auto* capa = new QVBoxLayout(this);
    capa->addWidget(etiqueta(QStringLiteral("Asunto del mensaje."), QStringLiteral("Label1"), this));
    capa->addWidget(asunto);
    capa->addWidget(etiqueta(QStringLiteral("Cuerpo del Mensaje."), QStringLiteral("Label2"), this));
    capa->addWidget(cuerpo, 1);
    capa->addWidget(etiqueta(QStringLiteral("Archivo Adjunto."), QStringLiteral("Label3"), this));
    auto* filaAdjunto = new QHBoxLayout;
    filaAdjunto->addWidget(adjunto, 1);
    filaAdjunto->addWidget(Button2);
    capa->addLayout(filaAdjunto);
    auto* filaEnviar = new QHBoxLayout;
    filaEnviar->addStretch(1);
    filaEnviar->addWidget(Button1);
    capa->addLayout(filaEnviar);
    resize(qv::dentroDeLaPantalla(this, QSize(738, 492)));

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void TEmailForm::EscribeMensaje(const QString& textoAsunto, const QStringList& lineas)
{
    asunto->setText(textoAsunto);
    cuerpo->clear();
    cuerpo->setPlainText(lineas.join(QLatin1Char('\n')));
}

QStringList TEmailForm::LineasCuerpo() const
{
    return cuerpo->toPlainText().split(QLatin1Char('\n'));
}

void TEmailForm::Enviar(const QList<qv::mail::Adjunto>& adjuntos, qv::mail::Avisos avisos)
{
    qv::mail::EnviaCorreo(
        asunto->text(), LineasCuerpo(), adjuntos, qv::mail::kArchivoConfiguracion,
        [this](const std::function<void()>& t) { transfiereEsperando(t); }, avisos);
}

void TEmailForm::transfiereEsperando(const std::function<void()>& transferencia)
{
    // This window is never on screen: the note sits over the one the clerk is working in.
    QWidget* encima = QApplication::activeWindow();
    QPointer<AvisoEnvio> aviso = new AvisoEnvio(encima ? encima : this);
    std::unique_ptr<QThread> hilo(QThread::create(transferencia));
    connect(hilo.get(), &QThread::finished, aviso, &AvisoEnvio::termina);
    hilo->start();
    aviso->exec();
    // The note only goes early when its parent is destroyed; the transfer's results live in the caller's frame.
    hilo->wait();
    delete aviso.data();
}

// Made when the window is first shown: the road only fills and sends this window, and a file dialog costs a
// noticeable part of the start-up (file system model, style icons).
QFileDialog* TEmailForm::dialogoAdjunto()
{
    if (!OpenDialog1) {
        OpenDialog1 = new QFileDialog(this);
        OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
        OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    }
    return OpenDialog1;
}

void TEmailForm::Button1Click()
{
    // No exception may cross the event loop: a click shows the raised errors as the general error report.
    qv::runHandler([this] { Enviar(); });
}

void TEmailForm::Button2Click()
{
    qv::runHandler([this] {
        QFileDialog* dialogo = dialogoAdjunto();
        if (dialogo->exec() == QDialog::Accepted && !dialogo->selectedFiles().isEmpty())
            adjunto->setText(QDir::toNativeSeparators(dialogo->selectedFiles().constFirst()));
    });
}

bool TEmailForm::event(QEvent* event)
{
    // The body's fixed font is put when the window is first made ready to show: loading that face at start-up, for a
    // window the settlement road fills without showing, would only delay the main window.
    if (event->type() == QEvent::Polish)
        cuerpo->setFont(letraFija());
    return QDialog::event(event);
}

void TEmailForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TEmailForm::FormShow()
{
    dialogoAdjunto()->setDirectory(QCoreApplication::applicationDirPath());
    cuerpo->clear();
    adjunto->clear();
}
