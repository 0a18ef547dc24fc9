/*
 * Shared wiring for account tables: column setup, the filter's suggestions and the link notice.
 * Each function connects objects the caller supplies and hands back the helper it created.
 */
#include "blotter/controller/account/AccountTab.h"

#include "blotter/controller/widgets/ColumnFit.h"
#include "blotter/controller/widgets/LinkNotice.h"
#include "module/protocolbuff/utils/LogAndContinue.h"

#include "blotter/model/RowFilterProxy.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableView>

namespace AccountTab {

ColumnFit* setUpTable(QTableView* table, QAbstractItemModel* model, const QList<int>& hidden) {
    // The model goes in first, since the header has no sections to hide until it knows the
    // columns.
    table->setModel(model);
    for (int c : hidden)
        table->setColumnHidden(c, true);
    table->horizontalHeader()->setSortIndicatorShown(true);
    // Column -1 means no sort column, which leaves the rows in the model's own order.
    table->sortByColumn(-1, Qt::AscendingOrder);
    table->verticalHeader()->setDefaultSectionSize(22);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    return ColumnFit::install(table);
}

AccountSuggestions* wireFilter(QLineEdit* field, const std::shared_ptr<spdlog::logger>& log,
                               AccountSuggestions::Caret caret) {
    auto* suggestions = new AccountSuggestions(field);
    // textEdited fires for the user's typing but not for setText, so filling in a picked account
    // below does not reopen the suggestions.
    QObject::connect(field, &QLineEdit::textEdited, suggestions, [suggestions, log, caret](const QString& typed) {
        logAndContinue(log, "accountFilter", [&] { suggestions->followTyped(typed, caret); });
    });
    QObject::connect(suggestions, &AccountSuggestions::picked, field, [suggestions, field](const QString& account) {
        field->setText(account.toUpper());
        suggestions->hide();
    });
    return suggestions;
}

QLabel* followLink(QWidget* tab, RowFilterProxy* proxy, std::function<void()> linkBack) {
    return LinkNotice::install(tab, qobject_cast<QBoxLayout*>(tab->layout()), 0,
                               [proxy, linkBack = std::move(linkBack)](bool lastKnown) {
                                   // The mark is cleared before linkBack runs; the check on
                                   // linkBack matters because calling an empty std::function
                                   // throws.
                                   proxy->setLastKnown(lastKnown);
                                   if (!lastKnown && linkBack)
                                       linkBack();
                               });
}

}  // namespace AccountTab
