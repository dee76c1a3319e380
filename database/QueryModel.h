#pragma once
// A Qt item model over a query object, for the grids.
//
//   qv::db::QueryModel model(&settlements);
//   model.setColumns({{"Periodo", "Período", 80}, {"totales", "Total", 90}, {"id", "", 0, false}});
//   qv::db::attachView(&model, view);   // the grid's side, in database/GridView.h
//
// Cells show the display forms (",#.00" for money, dd/MM/yyyy[ hh:mm:ss] for dates); editors get the plain form.
// When the query object is writable (QueryObject::setUpdateTable), editing a cell, inserting and removing rows
// write to the data source at once; a value the column cannot take is refused with the error report and the
// stored value stays as it was.

#include "database/QueryObject.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <functional>

namespace qv::db {

struct GridColumn
{
    QString field;
    QString title;
    int width = 0; // pixels; 0 leaves the view's default
    bool visible = true;
};

class QueryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit QueryModel(QueryObject* query, QObject* parent = nullptr);

    QueryObject* query() const { return m_query; }
    // The grid's columns in order; without it every column of the statement shows under its own name.
    void setColumns(const QList<GridColumn>& columns);
    // The columns as shown, one per model column.
    const QList<GridColumn>& shownColumns() const { return m_shown; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool insertRows(int row, int count, const QModelIndex& parent = {}) override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;
    // Windowed queries are not counted up front: the grid grows as it scrolls.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // A whole row's decoration (Qt::BackgroundRole, Qt::ForegroundRole, Qt::FontRole, Qt::ToolTipRole), asked only for
    // the rows a view paints; an empty answer leaves the view's own.
    void setRowDecoration(std::function<QVariant(int row, int role)> decoration)
    {
        m_decoration = std::move(decoration);
    }

    // The query's column shown in a model column (-1 when the statement lacks it).
    int queryColumn(int modelColumn) const;

    // A windowed query's rows are counted in short steps while nothing else waits, so that the scroll bar spans
    // them all and the end of the list is one key away, as with a list read whole; only while `wanted` says so
    // (by default always). Called again when a view that was hidden shows.
    void setCountWhile(std::function<bool()> wanted) { m_countWanted = std::move(wanted); }
    void countWhenIdle();

private:
    void rebuild();
    void catchUp(); // shows the rows the query has come to know since
    bool rowsLeftToCount() const;

    QPointer<QueryObject> m_query;
    QList<GridColumn> m_wanted;
    QList<GridColumn> m_shown;
    QList<int> m_map;
    bool m_writing = false;
    int m_rows = 0; // rows the views were told of
    bool m_countPending = false;
    std::function<bool()> m_countWanted;
    std::function<QVariant(int, int)> m_decoration;
};

} // namespace qv::db
