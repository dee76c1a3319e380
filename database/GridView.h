#pragma once
// Ties a grid to a query model: the window side of QueryModel, kept apart so that the data access builds without
// the window framework.
//
//   view->setModel(&model);
//   qv::db::attachView(&model, view);   // column widths and hidden columns; the view's current row is the object's

#include "database/QueryModel.h"

class QAbstractItemView;

namespace qv::db {

void attachView(QueryModel* model, QAbstractItemView* view);

} // namespace qv::db
