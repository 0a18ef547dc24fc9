// The screen's record form (text form, equality, hash), kept apart from its wiring.
#include "blotter/controller/orders/RoutingController.h"

#include "blotter/controller/orders/ExecutionsController.h"
#include "blotter/controller/widgets/TextForm.h"
#include "ui_RoutingView.h"

#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QCompleter>

// Builds the record as name and text pairs, in the order listed, and hands them to
// TextForm::compose. It reads live widgets and members, so call it on the UI thread after setupUi;
// two calls can differ when the typed account text, the flags or allAccounts_ changed in between.
// A field added to the screen appears here only if it gets its own row in the table.
QString RoutingController::toString() const {
    using TextForm::flagText;
    using TextForm::objectText;
    // The suggestions the typed account text currently matches.
    QStringList matching;
    // completionModel() holds just the rows that match the completer's current prefix, not the
    // whole account list. Without a completer the loop is skipped and the list stays empty.
    if (QAbstractItemModel* completions = accountCompleter_ ? accountCompleter_->completionModel() : nullptr)
        for (int row = 0; row < completions->rowCount(); ++row)
            matching << completions->index(row, 0).data().toString();
    // QCompleter::popup() creates its list view on first use, so this call can bring the popup
    // into being although the method is const. In inline completion it can give null, which the
    // popup row below checks before asking for the window.
    QAbstractItemView* suggestions = accountCompleter_ ? accountCompleter_->popup() : nullptr;
    // Each QString is held by value in its pair, so the texts live until compose has read them.
    // The names on the left are part of the resulting text and need not match the member: working_
    // is written as workingOrderController.
    const std::pair<const char*, QString> fields[] = {
        {"workingOrderController", objectText(working_)},
        {"executionsOrderController", objectText(executed_)},
        {"best", objectText(ui_->best)},
        {"hit", objectText(ui_->hit)},
        {"tickMas", objectText(ui_->tickMas)},
        {"tickMenos", objectText(ui_->tickMenos)},
        {"limit2", objectText(ui_->limit2)},
        {"priceOrder2", objectText(ui_->priceOrder2)},
        {"replaceOrder", objectText(ui_->replaceOrder)},
        {"quantity2", objectText(ui_->quantity2)},
        {"spread2", objectText(ui_->spread2)},
        {"visibleid", objectText(ui_->visibleid)},
        {"lblquantity", objectText(ui_->lblquantity)},
        {"lblpriceOrder2", objectText(ui_->lblpriceOrder2)},
        {"cancelOrder", objectText(ui_->cancelOrder)},
        {"estrategiaLabel", objectText(ui_->estrategiaLabel)},
        {"estrategia2", objectText(ui_->estrategia2)},
        {"spreadLabel", objectText(ui_->spreadLabel)},
        {"limitLabel", objectText(ui_->limitLabel)},
        {"StopAll", objectText(ui_->StopAll)},
        {"visible", objectText(ui_->visible)},
        {"accountFilter", objectText(ui_->accountFilter)},
        {"securityExchangeFilter", objectText(ui_->securityExchangeFilter)},
        {"statusFilter", objectText(ui_->statusFilter)},
        {"sideFilter", objectText(ui_->sideFilter)},
        {"symbolFilter", objectText(ui_->symbolFilter)},
        {"hideIDs", objectText(ui_->hideIDs)},
        {"tabRuteo", objectText(ui_->tabRuteo)},
        {"isVertical", flagText(isVertical_)},
        {"accountFilterShim", objectText(accountFilterShim_)},
        {"filteredAccountList", TextForm::listText(matching)},
        {"accountSuggestionsList", objectText(suggestions)},
        {"accountSuggestionsPopup", objectText(suggestions ? suggestions->window() : nullptr)},
        {"isUpdatingFromAccount", flagText(isUpdatingFromAccount_)},
        // A first pick is never undone here, so the flag is always off.
        {"ignoreFirstAccountSelect", flagText(false)},
        {"allAccounts", TextForm::listText(allAccounts_)},
    };
    return TextForm::compose("RoutingController", fields);
}
