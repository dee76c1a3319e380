#include "database/GridView.h"

#include "platform/Messages.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPointer>
#include <QTableView>

namespace qv::db {

namespace {

class CountOnShow : public QObject
{
public:
    CountOnShow(QueryModel* model, QWidget* view)
        : QObject(view)
        , m_model(model)
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && m_model)
            m_model->countWhenIdle();
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QueryModel> m_model;
};

// Ctrl+End goes to the true last row even before the rows are all counted: the view alone would stop at the last
// row it knows of (the end of the first windows).
class LastRowKey : public QObject
{
public:
    LastRowKey(QueryModel* model, QAbstractItemView* view)
        : QObject(view)
        , m_model(model)
        , m_view(view)
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !m_model || !m_view)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        QueryObject* query = m_model->query();
        if (key->key() != Qt::Key_End || !(key->modifiers() & Qt::ControlModifier) || !query || !query->Active() ||
            query->allRowsKnown())
            return QObject::eventFilter(watched, event);
        qv::runHandler([&] {
            query->Last(); // counts the rest
            m_model->fetchMore({});
            const int row = query->currentRow();
            if (row >= 0)
                m_view->setCurrentIndex(m_model->index(row, std::max(0, m_view->currentIndex().column())));
        });
        return true;
    }

private:
    QPointer<QueryModel> m_model;
    QPointer<QAbstractItemView> m_view;
};

// view->setModel(model), with a table's column captions measured when it first shows rather than now: the measure
// loads the bold face of the header font, which a window built at start-up and not yet shown does not need.
void setGridModel(QAbstractItemView* view, QAbstractItemModel* model)
{
    auto* table = qobject_cast<QTableView*>(view);
    QHeaderView* header = table ? table->horizontalHeader() : nullptr;
    // A hidden header is left out of the view's geometry, so its size hint is not asked for until it shows.
    const bool measure = !header || header->isHidden() || view->isVisible();
    if (!measure)
        header->hide();
    view->setModel(model);
    if (!measure)
        header->show();
}

} // namespace

void countWhileVisible(QueryModel* model, QWidget* view)
{
    QPointer<QWidget> watched(view);
    model->setCountWhile([watched] { return watched && watched->isVisible(); });
    view->installEventFilter(new CountOnShow(model, view));
}

void attachView(QueryModel* model, QAbstractItemView* view)
{
    if (view->model() != model)
        setGridModel(view, model);
    countWhileVisible(model, view);
    view->installEventFilter(new LastRowKey(model, view));
    auto applyColumns = [model, view] {
        if (auto* table = qobject_cast<QTableView*>(view)) {
            const QList<GridColumn>& shown = model->shownColumns();
            for (int i = 0; i < shown.size(); ++i) {
                table->setColumnHidden(i, !shown[i].visible);
                if (shown[i].width > 0)
                    table->setColumnWidth(i, shown[i].width);
            }
        }
    };
    applyColumns();
    QObject::connect(model, &QAbstractItemModel::modelReset, view, applyColumns);
    auto follow = [model, view] {
        QueryObject* query = model->query();
        if (!query || !view->selectionModel())
            return;
        const int row = query->currentRow();
        if (row >= 0 && view->currentIndex().row() != row)
            view->setCurrentIndex(model->index(row, std::max(0, view->currentIndex().column())));
    };
    if (model->query())
        QObject::connect(model->query(), &Dataset::currentChanged, view, follow);
    QObject::connect(model, &QAbstractItemModel::modelReset, view, follow);
    if (view->selectionModel()) {
        QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, model,
                         [model](const QModelIndex& current) {
                             if (model->query() && current.isValid())
                                 model->query()->setCurrentRow(current.row());
                         });
    }
    follow();
}

} // namespace qv::db
