// Queues one archive copy of an expanded report and stops in the middle of painting it, for the test that kills a
// program while it writes its copies:
//
//   archivador REPORT.html TARGET.pdf     prints "pintando" once the second page is being painted, then waits
#include "platform/ArchivoPdf.h"
#include "platform/CopiasPdf.h"
#include "platform/ReportEngine.h"

#include <QFile>
#include <QGuiApplication>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quelvora"));
    if (argc != 3)
        return 2;
    QFile f(QString::fromLocal8Bit(argv[1]));
    if (!f.open(QIODevice::ReadOnly))
        return 2;
    const QString html = QString::fromUtf8(f.readAll());
    const qv::ReportPainter real = qv::reportPainter(html);
    qv::archivaEnSegundoPlano(std::make_unique<qv::PdfAtomico>(QString::fromLocal8Bit(argv[2])), html,
                              [real](QPagedPaintDevice& device, const std::function<void(int)>& avance) {
                                  real(device, [&](int pagina) {
                                      avance(pagina);
                                      if (pagina == 2) {
                                          std::printf("pintando\n");
                                          std::fflush(stdout);
                                          QThread::sleep(600);
                                      }
                                  });
                              });
    QThread::sleep(600);
    return 0;
}
