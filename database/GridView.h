#pragma once
// Ties a grid to a query model: the window side of QueryModel, kept apart so that the data access builds without
// the window framework.
//
//   qv::db::attachView(&model, view);   // the model, column widths and hidden columns; the view's current row is the
//                                       // object's

#include "database/QueryModel.h"

class QAbstractItemView;
class QWidget;

namespace qv::db {

// Gives the view its model unless it has it already; a table's column captions are measured when it first shows.
// Also counts the model's rows only while the view shows (countWhileVisible).
void attachView(QueryModel* model, QAbstractItemView* view);

// The rows of a long list are counted while `view` shows, from when it shows; a hidden list costs nothing.
void countWhileVisible(QueryModel* model, QWidget* view);

} // namespace qv::db
