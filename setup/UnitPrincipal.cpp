#include "setup/UnitPrincipal.h"

#include "platform/Errors.h"
#include "platform/Log.h"
#include "platform/RegImport.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>

TForm1::TForm1(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Configura acceso a la base de datos."));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Button));
    setPalette(p);
    setAutoFillBackground(true);
    setWindowIcon(puzzleIcon());
    setFixedSize(418, 25);

    Button1 = new QPushButton(QStringLiteral("Button1"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(176, 0, 75, 25);
    Button1->setFocus();
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
}

QIcon TForm1::puzzleIcon()
{
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath piece;
    piece.addRoundedRect(QRectF(6, 14, 30, 30), 3, 3);
    piece.addEllipse(QRectF(15, 5, 12, 12));  // knob on top
    piece.addEllipse(QRectF(31, 23, 12, 12)); // knob on the right
    piece.setFillRule(Qt::WindingFill);
    QPainterPath hole;
    hole.addEllipse(QRectF(1, 23, 10, 12)); // socket on the left
    piece = piece.simplified().subtracted(hole);
    painter.setPen(QPen(QColor(150, 70, 0), 1.5));
    painter.setBrush(QColor(255, 140, 0));
    painter.drawPath(piece);
    painter.end();
    return QIcon(pm);
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TForm1::FormShow()
{
    Button1->click();
    // Closed once the show has finished, so the user sees at most a flash of the window.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TForm1::Button1Click()
{
    // The shell's "open" of the file: here our registry import, in this process. Like the shell's, its outcome is
    // not examined and nothing is reported.
    try {
        qv::importRegFile(QStringLiteral("01.reg"));
    } catch (const qv::Error& e) {
        // Into the log only: tarnel says nothing, not even on its error output.
        qCInfo(qv::lcSetup).noquote() << "01.reg not imported:" << e.message();
    } catch (...) {
        qCInfo(qv::lcSetup) << "01.reg not imported";
    }
}
