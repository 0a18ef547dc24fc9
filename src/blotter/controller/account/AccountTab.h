#pragma once

#include "blotter/controller/widgets/LinkNotice.h"

#include "blotter/controller/widgets/AccountSuggestions.h"

#include <QtCore/QList>

#include <functional>
#include <memory>

class ColumnFit;
class QAbstractItemModel;
class QLabel;
class RowFilterProxy;
class QLineEdit;
class QTableView;

namespace spdlog {
class logger;
}

// What the account tabs of the positions area (custody, simultaneous operations, loans) set up
// alike. UI thread only.
namespace AccountTab {

// The table shows the model with these columns hidden, sorts on a header click starting from the
// model's own order, keeps one row height and fits its columns to their texts. The columns are
// hidden before the fitting starts, so it never waits on columns that are going away.
ColumnFit* setUpTable(QTableView* table, QAbstractItemModel* model, const QList<int>& hidden = {});

// The account filter's pop-up: what is typed turns upper case and refreshes the suggestions, and
// a picked account fills the field upper-cased and hides the pop-up. The owner still decides
// what a change of the field's text filters.
AccountSuggestions* wireFilter(QLineEdit* field, const std::shared_ptr<spdlog::logger>& log,
                               AccountSuggestions::Caret caret);

// While the link is down the tab says so above its table (label "linkNotice") and marks its
// rows as the last known; both go when the link is back, after which `linkBack` runs.
inline constexpr const char* kLinkDownNotice = LinkNotice::kText;
QLabel* followLink(QWidget* tab, RowFilterProxy* proxy, std::function<void()> linkBack = {});

}  // namespace AccountTab
