#pragma once

#include <QHeaderView>
#include <QTableView>
#include <QTest>

namespace qvtest {

// A shown grid's column captions are on screen above its rows, at the height they measure.
inline void verificaCabecera(const QTableView* grilla)
{
    const QHeaderView* cabecera = grilla->horizontalHeader();
    QVERIFY(cabecera->isVisible());
    QVERIFY(cabecera->height() > 0);
    QCOMPARE(cabecera->height(), cabecera->sizeHint().height());
    QCOMPARE(grilla->viewport()->geometry().top(), cabecera->geometry().bottom() + 1);
}

} // namespace qvtest
