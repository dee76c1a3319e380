// quelvora-prepare-database [--dsn NAME] [--replace] CONVENIO
// Prepares the database behind the data source (default "quelvora"): the schema of today on an empty one, an older
// one brought up to it (an embedded one after a copy among the data folder's copies), and the one Empresa row with
// the agreement code. With --replace, an existing row takes the new agreement code. A newer database is refused.
#include "database/CopiaSeguridad.h"
#include "database/DataSource.h"
#include "database/Schema.h"
#include "platform/Errors.h"
#include "platform/LineaDeComandos.h"
#include "platform/Log.h"
#include "platform/Ubicaciones.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>
#include <sys/stat.h>

int main(int argc, char** argv)
{
    // The database, its journal and the copy before an update hold employee data: the user's alone.
    ::umask(077);
    // Answered before the log and the data source are touched.
    if (const auto status = qv::app::atiendeAyudaYVersion(argc, argv, qv::app::kAyudaPrepararBase))
        return *status;
    QCoreApplication app(argc, argv);
    qv::log::install(QStringLiteral("quelvora-prepare-database"));
    QStringList args = app.arguments().mid(1);
    QString dsn = qv::db::kDataSourceName;
    bool replace = false;
    QString convenio;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--dsn") && !args.isEmpty())
            dsn = args.takeFirst();
        else if (a == QLatin1String("--replace"))
            replace = true;
        else if (convenio.isEmpty() && !a.startsWith(QLatin1String("--")))
            convenio = a;
        else
            convenio = QStringLiteral("?");
    }
    // Its first four characters enter every barcode as digits.
    static const QRegularExpression digits(QStringLiteral("^\\d{4,50}$"));
    if (!digits.match(convenio).hasMatch()) {
        std::fputs(qv::app::kAyudaPrepararBase, stderr);
        return 2;
    }
    try {
        const QSqlDatabase db = qv::db::dataSource(dsn);
        qv::db::prepareDatabase(db, convenio, replace, QString(), qv::db::copia::copiaAntesDeActualizarEn(db));
    } catch (const qv::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
