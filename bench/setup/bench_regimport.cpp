// Times importing a registry file with many data source keys. Baseline in the same run: the same sources written
// one key per unixODBC call, as before, on a tenth of the keys (the full count takes minutes that way). Not a
// test: prints figures, never fails on them.
#include "platform/RegImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <odbcinst.h>

namespace {

struct Figures
{
    double min, median;
};

Figures measure(int repeat, const std::function<void()>& body)
{
    QList<double> times;
    for (int i = 0; i < repeat; ++i) {
        // Each run starts without the file that ODBCINI names, so that none finds the keys of the
        // run before. Removed ahead of the timer; a file that is not there yet is no error.
        QFile::remove(qEnvironmentVariable("ODBCINI"));
        QElapsedTimer t;
        t.start();
        body();
        times << t.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return {times.first(), times[times.size() / 2]};
}

// One section per source, with three values in each. The dword is hexadecimal: 00001388 is 5000,
// the Timeout that perKey() writes as text.
QByteArray regFile(int keys)
{
    QByteArray reg = "REGEDIT4\r\n";
    for (int i = 0; i < keys; ++i)
        reg +=
            QStringLiteral("\r\n[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\fuente%1]\r\n\"Driver\"=\"SQLite3\"\r\n"
                           "\"Database\"=\"/srv/datos/fuente%1.db\"\r\n\"Timeout\"=dword:00001388\r\n")
                .arg(i)
                .toUtf8();
    return reg;
}

// Writes the same values as regFile() holds, one call for each: 500 keys make 1500 calls.
void perKey(int keys)
{
    // Sends the writes to the user's data sources, here the file named by ODBCINI, and not to the
    // system's.
    SQLSetConfigMode(ODBC_USER_DSN);
    for (int i = 0; i < keys; ++i) {
        const QByteArray s = QStringLiteral("fuente%1").arg(i).toUtf8();
        const QByteArray db = QStringLiteral("/srv/datos/fuente%1.db").arg(i).toUtf8();
        SQLWritePrivateProfileString(s.constData(), "Database", db.constData(), "odbc.ini");
        SQLWritePrivateProfileString(s.constData(), "Driver", "SQLite3", "odbc.ini");
        SQLWritePrivateProfileString(s.constData(), "Timeout", "5000", "odbc.ini");
    }
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // Both variables point into the temporary folder before anything is measured: measure()
    // deletes the file ODBCINI names, which could otherwise be the user's own.
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("ODBCINI", (home.path() + QStringLiteral("/.odbc.ini")).toLocal8Bit());
    QCoreApplication app(argc, argv);
    for (int keys : {500, 5000}) {
        const QString path = home.filePath(QStringLiteral("%1.reg").arg(keys));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(regFile(keys));
        f.close();
        const Figures now = measure(7, [&] { qv::importRegFile(path); });
        std::printf("import, %5d keys: min %8.1f ms  median %8.1f ms\n", keys, now.min, now.median);
        // Compared at 500 keys only, against the import of the same size: medians of 400 ms and 20
        // ms would print 20x.
        if (keys == 500) {
            const Figures before = measure(3, [&] { perKey(keys); });
            std::printf("  one unixODBC write per value, %d keys (baseline): min %8.1f ms  median %8.1f ms  "
                        "(%.0fx the import)\n",
                        keys, before.min, before.median, before.median / now.median);
        }
        std::fflush(stdout);
    }
    return 0;
}
