// Grabs the first-start window and the menu entry (its icon, name and comment as a launcher lists them), for the
// README.
#include "app/PrimerInicio.h"
#include "platform/ImageList.h"
#include "platform/LineaDeComandos.h"
#include "tests/support/TestMain.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QVBoxLayout>
#include <cstdio>

// Renders two pictures off one application object: first the first-start form with sample texts
// filled in, then a hand-built row imitating a launcher's menu entry. The arguments are the
// desktop entry to read and the two image paths to write, in that order. It ends with 2 when
// arguments are missing, 1 as soon as an image cannot be saved (so a failed window picture leaves
// the menu one undone), and 0 when both are written.
int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: capture_first_start <entry.desktop> <window.png> <menu.png>\n");
        return 2;
    }
    qvtest::IsolatedEnvironment environment;
    QApplication app(argc, argv);
    qv::app::cargaTraduccionesDeQt(app);
    QFont font = QApplication::font(); // as the program sets it
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Sans Serif")});
    font.setPointSize(8);
    QApplication::setFont(font);

    qv::app::PrimerInicioForm form;
    form.show();
    form.Convenio->setText(QStringLiteral("3021"));
    form.Empresa->setText(QStringLiteral("Metalúrgica del Sur S.R.L."));
    // Lets the pending show and layout events run before the grab.
    QApplication::processEvents();
    if (!form.grab().save(QString::fromLocal8Bit(argv[2])))
        return 1;

    // A desktop entry has the group and key=value shape of an INI file, so QSettings can read it.
    // A missing file or key gives empty texts, not a failure: the menu picture is then saved with
    // the icon alone.
    QSettings entry(QString::fromLocal8Bit(argv[1]), QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    QWidget menu;
    menu.setStyleSheet(QStringLiteral("background: #f4f4f4"));
    auto* icon = new QLabel(&menu);
    icon->setPixmap(qv::applicationIcon().pixmap(QSize(48, 48)));
    auto* name = new QLabel(
        QStringLiteral("<b>%1</b><br><small>%2</small>")
            .arg(entry.value(QStringLiteral("Name")).toString(), entry.value(QStringLiteral("Comment")).toString()),
        &menu);
    auto* row = new QHBoxLayout(&menu);
    row->addWidget(icon);
    row->addWidget(name);
    row->addStretch();
    menu.show();
    QApplication::processEvents();
    return menu.grab().save(QString::fromLocal8Bit(argv[3])) ? 0 : 1;
}
