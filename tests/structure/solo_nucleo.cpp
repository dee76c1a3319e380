// Links the core libraries alone and touches each, so the link line is theirs: windows must not come with them.
#include "database/DataSource.h"
#include "database/ErrorCause.h"
#include "mail/Correo.h"
#include "platform/Messages.h"
#include "platform/ReportEngine.h"
#include "settlements/Boleta.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qv::ReportEngine engine;
    const QString codigo = ArmaCodigoBarras(QStringLiteral("3021"), QStringLiteral("2012-04"),
                                            QStringLiteral("000100000042"), QStringLiteral("9,07"), QDate(2012, 6, 10));
    std::printf("%s %d\n", qPrintable(codigo),
                qv::db::causeOf(qv::db::Engine::PostgreSQL, {QStringLiteral("08S01"), 35}) ==
                    qv::DatabaseError::Cause::ConnectionLost);
    qv::showPlainMessage(QStringLiteral("sin ventanas")); // no presenter: the error output
    auto* volatile envia = &qv::mail::EnviaCorreo;        // the mail library is linked, not called
    return envia ? 0 : 1;
}
