// importador ARCHIVO SEÑAL: reads the employee file's preview at once, waits until the file SEÑAL exists, then
// imports it, as a clerk at another workstation would, on the data source of the environment. Exits 0 when the rows
// were added, 3 when the import was refused because a number was registered meanwhile, 1 on any other failure.
#include "people/ImportaEmpleados.h"
#include "platform/Errors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    try {
        const qv::people::Vista v = qv::people::leeArchivo(QString::fromLocal8Bit(argv[1]));
        QElapsedTimer espera;
        espera.start();
        while (!QFile::exists(QString::fromLocal8Bit(argv[2])) && espera.elapsed() < 60000)
            QThread::msleep(5);
        qv::people::importa(v);
        return 0;
    } catch (const qv::DatabaseError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return e.message().contains(QStringLiteral("SE REGISTRÓ DESPUÉS")) ? 3 : 1;
    } catch (const qv::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
