#pragma once
// Small helpers of the people window tests: a fresh database per test, rows put in and read back with plain SQL.

#include "database/DataSource.h"
#include "platform/Errors.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QVariant>

namespace peopletest {

inline void exec(const QString& sql, const QVariantList& binds = {})
{
    QSqlQuery q(qv::db::dataSource());
    q.prepare(sql);
    for (const QVariant& b : binds)
        q.addBindValue(b);
    if (!q.exec())
        throw qv::DatabaseError(q.lastError().text() + QStringLiteral(" in ") + sql);
}

// Rows of one statement, each as its column values (no value as an invalid QVariant).
inline QList<QVariantList> rows(const QString& sql)
{
    QSqlQuery q(qv::db::dataSource());
    if (!q.exec(sql))
        throw qv::DatabaseError(q.lastError().text() + QStringLiteral(" in ") + sql);
    QList<QVariantList> out;
    while (q.next()) {
        QVariantList r;
        for (int i = 0; i < q.record().count(); ++i)
            r << (q.isNull(i) ? QVariant() : q.value(i));
        out << r;
    }
    return out;
}

// Appends an employee with plain SQL and returns its id.
inline int addEmployee(const QString& nombre, const QString& dni = QString())
{
    exec(QStringLiteral("INSERT INTO Empleados (Nombre, Dni) VALUES (?, ?)"), {nombre, dni});
    return rows(QStringLiteral("SELECT MAX(id) FROM Empleados")).at(0).at(0).toInt();
}

// Types text as a user would, one character at a time (also letters outside ASCII).
inline void type(QWidget* widget, const QString& text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

} // namespace peopletest
