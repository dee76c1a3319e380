#pragma once
// Ties a grid to a query model: the window side of QueryModel, kept apart so that the data access builds without
// the window framework.
//
//   qv::db::setGridModel(view, &model);
//   qv::db::attachView(&model, view);   // column widths and hidden columns; the view's current row is the object's

#include "database/QueryModel.h"

class QAbstractItemModel;
class QAbstractItemView;
class QWidget;

namespace qv::db {

// view->setModel(model), with a table's column captions measured when it first shows rather than now: the
// measure loads the bold face of the header font, which a window built at start-up and not yet shown does not need.
void setGridModel(QAbstractItemView* view, QAbstractItemModel* model);

// Also counts the model's rows only while the view shows (countWhileVisible).
void attachView(QueryModel* model, QAbstractItemView* view);

// The rows of a long list are counted while `view` shows, from when it shows; a hidden list costs nothing.
void countWhileVisible(QueryModel* model, QWidget* view);

} // namespace qv::db
