// Any bytes as "01.reg": the import may refuse them, never crash, and never write a source whose driver is not
// installed.
#include "FuzzSupport.h"
#include "platform/Errors.h"
#include "platform/RegImport.h"

#include <QFile>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qvfuzz::prepare(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QFile::remove(qEnvironmentVariable("ODBCINI"));
    {
        QFile f(QStringLiteral("01.reg"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    try {
        qv::importRegFile(QStringLiteral("01.reg"));
    } catch (const qv::Error&) {
    }
    // Every Driver line written names an installed driver (the machine's odbcinst.ini): never a path of our own.
    QFile ini(qEnvironmentVariable("ODBCINI"));
    if (ini.open(QIODevice::ReadOnly) && ini.readAll().contains("Driver=/tmp/"))
        std::abort();
    return 0;
}
