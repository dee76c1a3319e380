// guardador PUESTO CUANTAS: saves CUANTAS settlements of new periods through the entry window, as a clerk at
// workstation PUESTO would, on the data source of the environment. Prints one line per refused save and exits 1
// when any save did not end in the confirmation. Used by the concurrency test and benchmark.
#include "platform/Messages.h"
#include "settlements/UnitCargarLiquidacion.h"

#include <QApplication>
#include <QLineEdit>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const int puesto = QString::fromLocal8Bit(argv[1]).toInt();
    const int cuantas = QString::fromLocal8Bit(argv[2]).toInt();
    int fallas = 0;
    QString ultimo;
    qv::setMessageHook([&](const qv::MessageRecord& r) {
        ultimo = r.text;
        if (r.kind != qv::MessageKind::Confirmation) {
            ++fallas;
            std::fprintf(stderr, "puesto %d: %s\n", puesto, qPrintable(r.text));
        }
    });
    TLiquidacionCargarForm carga;
    carga.FormShow();
    for (int i = 0; i < cuantas; ++i) {
        // A period no other workstation uses: each save opens a new slip number.
        carga.periodo->setText(
            QStringLiteral("%1-%2").arg(2100 + puesto * 100 + i / 12).arg(i % 12 + 1, 2, 10, QLatin1Char('0')));
        carga.guardarClick();
    }
    return fallas == 0 ? 0 : 1;
}
