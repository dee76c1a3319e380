#include "platform/LineaDeComandos.h"
#include "platform/Log.h"
#include "setup/UnitPrincipal.h"

#include <QApplication>
#include <sys/stat.h>

int main(int argc, char** argv)
{
    // The data source file it writes names the database; the user's alone, like everything of Quelvora.
    ::umask(077);
    QApplication::setApplicationName(QStringLiteral("tarnel"));
    if (const auto status = qv::app::atiendeLineaDeComandos(argc, argv, qv::app::kAyudaTarnel))
        return *status;
    qv::log::install();
    QApplication app(argc, argv);
    TForm1 Form1;
    Form1.show();
    return app.exec();
}
