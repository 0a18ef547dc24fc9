// The screen's record form (text form, equality, hash), kept apart from its wiring.
#include "blotter/controller/ticket/LanzadorController.h"

#include "blotter/controller/book/LibroEmergenteController.h"
#include "blotter/controller/widgets/TextForm.h"
#include "module/protocolbuff/utils/MessageUtils.h"
#include "ui_Lanzador.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QListWidget>

// ---- text form ---------------------------------------------------------------------------------

using TextForm::flagText;
using TextForm::listText;
using TextForm::nullText;
using TextForm::objectText;

// Gathers the three list-valued fields first, then lays out a table of name and text pairs and
// hands it to TextForm::compose. The table's order is the order of the text, so a new field goes
// in at its own place and not at the end. The names are literals and need not match the members:
// popupVisible_ is written as isPopupVisible, and idLibrazo_ as IdLibrazo. Members such as
// filling_, compact_ and host_ have no entry. The form and the suggestions list must exist before
// the call, because ui_ and suggestionsList_ are dereferenced without a check.
QString LanzadorController::toString() const {
    QStringList panes;
    // The panes are held as QPointer, so data() gives null for one that has been destroyed since
    // it was linked. Its entry is still written, which keeps the printed list as long as the
    // vector: three linked panes with one destroyed give three entries. Reading through the
    // QPointer is what keeps a closed pane from being touched.
    for (const auto& pane : libroEmergenteControllerList_)
        panes << objectText(pane.data());
    QStringList routings;
    // Each key becomes one "key=list" piece. entry() returns an optional, and value_or turns a key
    // without an entry into an empty list, so the key still appears in the text. The pieces are
    // joined below with a comma and a space inside braces: keys A and B give "{A=..., B=...}", and
    // a routing without keys gives "{}".
    for (const QString& key : deaultoForm_.keys())
        routings << key + QLatin1Char('=') + listText(deaultoForm_.entry(key).value_or(QStringList()));
    QStringList suggestions;
    // Reads the rows from the list widget itself, in the order it shows them, because the ticket
    // has no separate member for the filtered symbols. These texts are used only when allSymbols_
    // holds a value. Without one, both allSymbols and filteredList are written as null, which
    // tells symbols that were never loaded from a search that matched nothing, where filteredList
    // is an empty list.
    for (int i = 0; i < suggestionsList_->count(); ++i)
        suggestions << suggestionsList_->item(i)->text();

    // Every field in declaration order; null for those the ticket never fills.
    const std::pair<const char*, QString> fields[] = {
        {"TIME_FMT", QStringLiteral("HH:mm")},
        {"LblsecurityType", objectText(ui_->LblsecurityType)},
        {"currencylb", objectText(ui_->currencylb)},
        {"strategylb", objectText(ui_->strategylb)},
        {"spreadlb", objectText(ui_->spreadlb)},
        {"limitlb", objectText(ui_->limitlb)},
        {"text", nullText()},
        {"titelpanelLauncher", nullText()},
        {"myHBox", objectText(ui_->myHBox)},
        {"lblSerach", objectText(ui_->lblSerach)},
        {"stackPane", objectText(ui_->ticket->layout())},
        {"cOperadorlb", objectText(ui_->cOperadorlb)},
        {"vboxNemo", objectText(ui_->vboxNemo)},
        {"labelBroker", objectText(ui_->labelBroker)},
        {"ticket", objectText(ui_->ticket)},
        {"searchIconLabel", objectText(ui_->ticket->findChild<QLabel*>(QStringLiteral("searchIconLabel")))},
        {"addBookButton", objectText(ui_->addBookButton)},
        {"addpreselect", objectText(ui_->addpreselect)},
        {"VboxTmoneda", objectText(ui_->VboxTmoneda)},
        {"anchopane", nullText()},
        {"paste", objectText(ui_->paste)},
        {"VboxLiquidacion", objectText(ui_->VboxLiquidacion)},
        {"VboxSecurityType", objectText(ui_->VboxSecurityType)},
        {"VboxEstrategia", objectText(ui_->VboxEstrategia)},
        {"VboxCodOperador", objectText(ui_->VboxCodOperador)},
        {"VboxTipo", objectText(ui_->VboxTipo)},
        {"VboxSpread", objectText(ui_->VboxSpread)},
        {"VboxLimit", objectText(ui_->VboxLimit)},
        {"VboxSecExc", objectText(ui_->VboxSecExc)},
        {"vboxTimeEffective", objectText(ui_->vboxTimeEffective)},
        {"vboxTimeExpire", objectText(ui_->vboxTimeExpire)},
        {"VboxBroker", nullText()},
        {"VboxHandInst", nullText()},
        {"VboxTIF", nullText()},
        {"VboxOPCI", nullText()},
        {"VboxCash", objectText(ui_->VboxCash)},
        {"pane9", objectText(ui_->pane9)},
        {"pane8", objectText(ui_->pane8)},
        {"brokerOrder", objectText(ui_->brokerOrder)},
        {"gpLauncher", objectText(ui_->gpLauncher)},
        {"lblAgreement", objectText(ui_->lblAgreement)},
        {"sideOrder", objectText(ui_->sideOrder)},
        {"quantity", objectText(ui_->quantity)},
        {"priceOrder", objectText(ui_->priceOrder)},
        {"cash", objectText(ui_->cash)},
        {"currency", objectText(ui_->currency)},
        {"hourSpinnerEffective", objectText(ui_->hourSpinnerEffective)},
        {"minuteSpinnerEffective", objectText(ui_->minuteSpinnerEffective)},
        {"hourSpinnerExpire", objectText(ui_->hourSpinnerExpire)},
        {"minuteSpinnerExpire", objectText(ui_->minuteSpinnerExpire)},
        {"slice", objectText(ui_->slice)},
        {"settltypeOrder", objectText(ui_->settltypeOrder)},
        {"iceberg", objectText(ui_->iceberg)},
        {"acAccount", objectText(ui_->acAccount)},
        {"strategOrder", objectText(ui_->strategOrder)},
        {"islibrazo", flagText(islibrazo_)},
        {"cOperador", objectText(ui_->cOperador)},
        {"typeOrder", objectText(ui_->typeOrder)},
        {"spread", objectText(ui_->spread)},
        {"limit", objectText(ui_->limit)},
        {"secExchOrder", objectText(ui_->secExchOrder)},
        // The hidden broker selector of the view belongs to no field.
        {"brokerComboBox", nullText()},
        {"handInstOrder", objectText(ui_->handInstOrder)},
        {"tifOrder", objectText(ui_->tifOrder)},
        {"chkIndivisible", objectText(ui_->chkIndivisible)},
        {"securityType", objectText(ui_->securityType)},
        {"routeOrder", objectText(ui_->routeOrder)},
        {"bestR", objectText(ui_->bestR)},
        {"hitR", objectText(ui_->hitR)},
        {"clean", objectText(ui_->clean)},
        {"unlock", objectText(ui_->unlock)},
        {"securityExchangeFilter", nullText()},
        {"sideFilter", nullText()},
        {"suggestionsList", objectText(suggestionsList_)},
        {"libroEmergenteControllerList", listText(panes)},
        {"suggestionsPopup", objectText(suggestionsPopup_.data())},
        {"isUpdatingFromPortfolio", flagText(updatingFromPortfolio_)},
        {"allSymbols", allSymbols_ ? listText(*allSymbols_) : nullText()},
        {"filteredList", allSymbols_ ? listText(suggestions) : nullText()},
        {"deaultoForm", QLatin1Char('{') + routings.join(QStringLiteral(", ")) + QLatin1Char('}')},
        {"orderSelected",
         orderSelected() ? QString::fromStdString(MessageUtils::redactedText(*orderSelected())) : nullText()},
        {"isProgrammaticChange", flagText(programmaticChange_)},
        {"selectedInWorkingOrder", flagText(selectedInWorkingOrder_)},
        {"isPopupVisible", flagText(popupVisible_)},
        {"isSettingValues", flagText(settingValues_)},
        {"stage", objectText(stage_.data())},
        {"skipConfirmationAlert", flagText(skipConfirmationAlert_)},
        {"IdLibrazo", idLibrazo_.empty() ? nullText() : QString::fromStdString(idLibrazo_)},
        {"workingOrderController", nullText()},
        {"isActiveLanzador", flagText(isActiveLanzador_)},
        {"routingController", nullText()},
        {"isUpdatingFromOtherSource", flagText(updatingFromOtherSource_)},
    };
    // By now every value is plain text taken while the table was built, so compose works on a
    // snapshot and reads no control. The selected order has already passed through
    // MessageUtils::redactedText, and an entry that shows an order must keep that step so that its
    // full content stays out of the text. An empty pane id was turned into null in the same way.
    return TextForm::compose("LanzadorController", fields);
}
