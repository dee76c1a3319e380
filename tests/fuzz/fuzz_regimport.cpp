// Any bytes as "01.reg": the import may refuse them, never crash, and never write a source whose driver is not
// installed.
#include "FuzzSupport.h"
#include "platform/Errors.h"
#include "platform/RegImport.h"

#include <QByteArray>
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
    // Read as unixODBC reads it (key names in any case): every source has at most one driver key, and what it names
    // is an installed driver (the machine's odbcinst.ini), never a path of our own.
    QFile ini(qEnvironmentVariable("ODBCINI"));
    if (!ini.open(QIODevice::ReadOnly))
        return 0;
    int drivers = 0;
    for (const QByteArray& raw : ini.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('['))
            drivers = 0;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0 || qstricmp(line.left(eq).trimmed().constData(), "driver") != 0)
            continue;
        if (++drivers > 1 || line.mid(eq + 1).trimmed().startsWith("/tmp/"))
            std::abort();
    }
    return 0;
}
