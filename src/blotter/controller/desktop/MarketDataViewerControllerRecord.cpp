// The screen's record form (text form, equality, hash), kept apart from its wiring.
#include "blotter/controller/desktop/MarketDataViewerController.h"

#include "blotter/controller/desktop/DesktopBookController.h"
#include "blotter/controller/watch/TradeGeneralesController.h"
#include "blotter/controller/watch/TradeMKDController.h"
#include "blotter/controller/widgets/TextForm.h"
#include "blotter/model/market/TradeGeneralTableModel.h"
#include "blotter/model/market/TradeSortProxy.h"
#include "blotter/utils/FieldHash.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// The fields the view itself provides, by their names in the form.
const std::set<std::string>& boundByView() {
    // Names listed here are looked up by record() as child objects of the window, so each must
    // match a widget's object name exactly. A reference field that is neither here nor handled by
    // another branch of record() comes out empty, as "chkIndivisible" does. Adding a name here has
    // no effect unless referenceFields() also lists it.
    static const std::set<std::string> names{"tabRuteo",
                                             "tabmkd",
                                             "tabmkd2",
                                             "titelpaneMarketData",
                                             "titelpaneMarketDataMercadoGeneral",
                                             "Splid",
                                             "containerbajo",
                                             "lblquantity",
                                             "lblpriceOrder2",
                                             "securityExchangeFilter",
                                             "statusFilter",
                                             "tabpanel",
                                             "sideFilter",
                                             "symbolFilter",
                                             "tpMkData",
                                             "add",
                                             "quantity2",
                                             "priceOrder2",
                                             "StopAll",
                                             "estrategia2",
                                             "spread2",
                                             "limit2",
                                             "visible",
                                             "visibleid",
                                             "best",
                                             "hit",
                                             "hideIDs",
                                             "tickMas",
                                             "tickMenos",
                                             "orderlauncher",
                                             "replaceOrder",
                                             "ButtonbarFiltros",
                                             "cancelOrder",
                                             "hboxMKD",
                                             "estrategiaLabel",
                                             "spreadLabel",
                                             "limitLabel"};
    return names;
}

// Folds the rows into one number in the order the proxy shows them, so the same trades sorted
// another way hash differently. It starts at 1 and multiplies by 31 before adding each row: rows
// hashing to 5 and 7 give 31 * 1 + 5 = 36, then 31 * 36 + 7 = 1123. With no rows the result is 1.
std::uint32_t tradeGeneralsHash(const TradeSortProxy* sorted) {
    std::uint32_t h = 1;
    // The cast yields null when the source is another kind of model; the loop condition tests it,
    // so the hash then stays at 1.
    auto* model = qobject_cast<const TradeGeneralTableModel*>(sorted->sourceModel());
    // The loop counts proxy rows while tradeAt() takes rows of the source model, hence the
    // mapToSource() step. A row without a trade adds nothing, not even the multiplication. The
    // unsigned arithmetic wraps on overflow, which is well defined.
    for (int r = 0; model && r < sorted->rowCount(); ++r)
        if (const auto t = model->tradeAt(sorted->mapToSource(sorted->index(r, 0)).row()))
            h = 31u * h + static_cast<std::uint32_t>(std::hash<std::string>{}(t->SerializeAsString()));
    return h;
}

// Compares the two tapes row by row in displayed order, by serialized content. It walks the same
// rows in the same order as tradeGeneralsHash(), so tapes that match here also hash alike; a
// change to one must be carried to the other.
bool sameTradeGenerals(const TradeSortProxy* a, const TradeSortProxy* b) {
    // Settles tapes of different length early, and lets the loop below use one row index for both
    // sides.
    if (a->rowCount() != b->rowCount())
        return false;
    auto* ma = qobject_cast<const TradeGeneralTableModel*>(a->sourceModel());
    auto* mb = qobject_cast<const TradeGeneralTableModel*>(b->sourceModel());
    for (int r = 0; r < a->rowCount(); ++r) {
        // A source model of another type is treated like a row without a trade.
        const auto ta = ma ? ma->tradeAt(a->mapToSource(a->index(r, 0)).row()) : std::nullopt;
        const auto tb = mb ? mb->tradeAt(b->mapToSource(b->index(r, 0)).row()) : std::nullopt;
        // A missing trade on either side counts as a difference, even when both sides lack it. Two
        // tapes with no rows never get here and are equal.
        if (!ta || !tb || ta->SerializeAsString() != tb->SerializeAsString())
            return false;
    }
    return true;
}

}  // namespace

// One field of the record: empty, an object compared by identity, a text, the market-wide rows
// or the broker map.
struct MarketDataViewerController::Field {
    // The kind decides what the other members mean. toString(), hashCode() and equals() each
    // switch on it, so a new kind needs a case in all three.
    enum class Kind { Empty, Identity, Text, Trades, Brokers };
    // Starting as empty is what lets record() leave a name it has no source for untouched.
    Kind kind = Kind::Empty;
    // Borrowed, never owned: the pointer is good only while the window and its widgets live, so a
    // record is meant to be built, read and dropped at once. The type is lost here and restored by
    // kind: a Trades field is cast back to TradeSortProxy, and an Identity field to QObject when
    // its text is needed.
    const void* object = nullptr;
    // Filled for the Text kind only. The market-wide rows are reached through the object pointer,
    // and the broker map is read from the controller itself.
    QString text;
    // Its text form, when it is not the object's class and name.
    std::optional<QString> shown;
};

// ---- the record -----------------------------------------------------------------------------------

const std::vector<const char*>& MarketDataViewerController::referenceFields() {
    // The order is part of the result: record() produces one field per name in this order,
    // hashCode() feeds the hash in it, and toString() finds the name of field i at position i.
    // Moving a name changes both the hash and the text. The 123 names here and the five flags make
    // up the 128 fields of the text form.
    static const std::vector<const char*> names{"tabRuteo",
                                                "tabmkd",
                                                "tabmkd2",
                                                "chkIndivisible",
                                                "simbol",
                                                "titelpaneMarketData",
                                                "vboxBooks",
                                                "vboxBooksOffer",
                                                "vboxBooksBid",
                                                "titelpaneMarketDataMercadoGeneral",
                                                "symbol",
                                                "id",
                                                "subscribeBook",
                                                "subscribe",
                                                "unSubscribe",
                                                "Splid",
                                                "containerbajo",
                                                "lblquantity",
                                                "lblpriceOrder2",
                                                "bidViewTable",
                                                "quantityBid",
                                                "priceBid",
                                                "offerViewTable",
                                                "priceOffer",
                                                "quantityOffer",
                                                "marketDataTradeTable",
                                                "time",
                                                "symboltrades",
                                                "priceTrade",
                                                "qtyTrade",
                                                "buyer",
                                                "seller",
                                                "idgenerado",
                                                "marketDataTradeTableG",
                                                "timeG",
                                                "symboltradesG",
                                                "priceTradeG",
                                                "qtyTradeG",
                                                "buyerG",
                                                "selleG",
                                                "idgeneradoG",
                                                "sortedDataG",
                                                "clientActor",
                                                "securityExchangeFilter",
                                                "statusFilter",
                                                "tabpanel",
                                                "sideFilter",
                                                "symbolFilter",
                                                "orderSelected",
                                                "webViewHBox",
                                                "tpMkData",
                                                "add",
                                                "mkdcontroller",
                                                "quantity2",
                                                "priceOrder2",
                                                "orderLaunchermd",
                                                "addpreselect",
                                                "StopAll",
                                                "estrategia2",
                                                "addBookButton",
                                                "spread2",
                                                "limit2",
                                                "visible",
                                                "visibleid",
                                                "best",
                                                "hit",
                                                "hideIDs",
                                                "clean",
                                                "unlock",
                                                "routeOrder",
                                                "tickMas",
                                                "tickMenos",
                                                "orderlauncher",
                                                "gpLauncher",
                                                "replaceOrder",
                                                "titelpanelLauncher",
                                                "tpWorking",
                                                "TPexecutionsOrder",
                                                "ButtonbarFiltros",
                                                "tipo",
                                                "labelBroker",
                                                "pane8",
                                                "pane9",
                                                "lse",
                                                "currencylb",
                                                "cOperadorlb",
                                                "spreadlb",
                                                "strategylb",
                                                "limitlb",
                                                "secLb",
                                                "pane1",
                                                "pane2",
                                                "pane3",
                                                "pane4",
                                                "pane5",
                                                "suggestionsList",
                                                "tableExecutionReports",
                                                "cancelOrder",
                                                "filteredData",
                                                "paste",
                                                "preselect",
                                                "preselectOrdersController",
                                                "hboxMKD",
                                                "lblsettltypeOrder",
                                                "LblacAccount",
                                                "LblsecurityType",
                                                "estrategiaLabel",
                                                "spreadLabel",
                                                "limitLabel",
                                                "graficoController",
                                                "positionsViewController",
                                                "deaultoForm",
                                                "allbrokercode",
                                                "myHBox",
                                                "vboxTipoOrden",
                                                "vboxNemo",
                                                "vboxCantidad",
                                                "vboxPrecio",
                                                "mainSplitPane",
                                                "allSymbols",
                                                "filteredList",
                                                "suggestionsPopup",
                                                "lanzadorController"};
    return names;
}

// Gives each name of referenceFields() its current value through a chain of name tests, where the
// first match wins. The book tables and the market-wide tape are dereferenced without a null test,
// so the screen must be fully built before toString(), hashCode() or equals() is called.
std::vector<MarketDataViewerController::Field> MarketDataViewerController::record() const {
    using Kind = Field::Kind;
    const QTableView* instrument = marketDataTradeTable();
    const QTableView* market = marketDataTradeTableG();
    // Columns are sections of their table's header.
    const std::map<std::string, const void*> made{
        {"bidViewTable", bidViewTable()},
        {"quantityBid", bidViewTable()->horizontalHeader()},
        {"priceBid", bidViewTable()->horizontalHeader()},
        {"offerViewTable", offerViewTable()},
        {"priceOffer", offerViewTable()->horizontalHeader()},
        {"quantityOffer", offerViewTable()->horizontalHeader()},
        {"marketDataTradeTable", instrument},
        {"marketDataTradeTableG", market},
        {"subscribe", &subscribe_},
        {"unSubscribe", &unSubscribe_},
        {"preselectOrdersController", preselectOrdersController_},
        {"positionsViewController", positionsViewController_},
        {"lanzadorController", lanzadorController_},
    };
    // The seven columns of a tape have no objects of their own here, so they all resolve to the
    // one header of their table. As a result "time" and "priceTrade" carry the same identity, and
    // so the same hash and the same text.
    static const std::set<std::string> instrumentColumns{"time",  "symboltrades", "priceTrade", "qtyTrade",
                                                         "buyer", "seller",       "idgenerado"};
    static const std::set<std::string> marketColumns{"timeG",  "symboltradesG", "priceTradeG", "qtyTradeG",
                                                     "buyerG", "selleG",        "idgeneradoG"};
    std::vector<Field> fields;
    // Runs over the names rather than over the sources below, so the result has the length and
    // order of referenceFields() whatever can be resolved.
    for (const char* raw : referenceFields()) {
        const std::string name(raw);
        Field f;
        // Texts are copied into the field and are never of the empty kind: an unset symbol is an
        // empty string, which is compared and hashed as text, not as a missing field.
        if (name == "symbol" || name == "id" || name == "subscribeBook") {
            f.kind = Kind::Text;
            f.text = name == "symbol" ? symbol_ : name == "id" ? id_ : subscribeBook_;
        } else if (name == "sortedDataG") {
            f.kind = Kind::Trades;
            // The proxy is stored, not its rows, so the rows are read later, when the field is
            // hashed, compared or printed.
            f.object = marketTape_->sortedTrades();
        } else if (name == "allbrokercode") {
            // Only the kind is set. The readers take the map straight from allbrokercode_ of the
            // controller concerned.
            f.kind = Kind::Brokers;
        } else if (const auto it = made.find(name); it != made.end()) {
            f.kind = Kind::Identity;
            f.object = it->second;
            // The two subscription messages are protobuf objects, not QObjects, so toString() must
            // not cast them as it does the other identity fields; giving them a ready text here
            // keeps them off that path. Their identity is still the address of the member, so
            // messages of equal content in two windows are different.
            if (name == "subscribe")
                f.shown = QString::fromStdString(subscribe_.ShortDebugString());
            else if (name == "unSubscribe")
                f.shown = QString::fromStdString(unSubscribe_.ShortDebugString());
        } else if (instrumentColumns.count(name) || marketColumns.count(name)) {
            f.kind = Kind::Identity;
            // A name that is not an instrument column must be a market column here, since the
            // branch admits only these two sets.
            f.object = (instrumentColumns.count(name) ? instrument : market)->horizontalHeader();
        } else if (boundByView().count(name)) {
            f.kind = Kind::Identity;
            // findChild() searches the whole tree below the window by object name and returns null
            // when nothing carries it.
            f.object = findChild<QObject*>(QString::fromStdString(name));
            // Turns a failed lookup into an empty field, so that it prints as null and hashes as
            // empty instead of as the identity of a null pointer.
            if (!f.object)
                f.kind = Kind::Empty;
        }
        // Pushed for empty fields too. Skipping one would shift all later fields against their
        // names in referenceFields().
        fields.push_back(std::move(f));
    }
    return fields;
}

// Prints the fields in reference order and slips each flag in after the name it is keyed to. For
// example, isLightMode comes right after unSubscribe and before Splid. A key that is missing from
// referenceFields() would drop its flags from the text without any error.
QString MarketDataViewerController::toString() const {
    // The flags stand among the references in declaration order.
    const std::map<std::string, std::vector<std::pair<const char*, bool>>> flagsAfter{
        {"unSubscribe", {{"isLightMode", isLightMode_}}},
        {"allbrokercode", {{"isVertical", isVertical_}}},
        {"mainSplitPane", {{"isProgrammaticChange", isProgrammaticChange()}}},
        {"lanzadorController",
         {{"isUpdatingFromAccount", isUpdatingFromAccount()},
          {"ignoreFirstAccountSelect", isIgnoreFirstAccountSelect()}}},
    };
    QStringList parts;
    const auto fields = record();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Fields carry no name, so it is taken from the same position in the list that record()
        // followed.
        const std::string name(referenceFields()[i]);
        const Field& f = fields[i];
        QString value;
        switch (f.kind) {
        case Field::Kind::Empty:
            value = TextForm::nullText();
            break;
        case Field::Kind::Identity:
            // The cast from an untyped pointer is valid only for objects whose QObject part sits
            // at their start, as with widgets and headers. Anything else put into an Identity
            // field needs its own shown text.
            value = f.shown ? *f.shown : TextForm::objectText(static_cast<const QObject*>(f.object));
            break;
        case Field::Kind::Text:
            // Printed as it stands, without quotes; an empty text gives "id=" and not the null
            // text.
            value = f.text;
            break;
        // Lists only the identifiers of the trades, in displayed order, whereas equality and hash
        // use their whole content. Two tapes may therefore print alike and still differ.
        case Field::Kind::Trades: {
            QStringList ids;
            const auto* sorted = static_cast<const TradeSortProxy*>(f.object);
            for (int r = 0; r < sorted->rowCount(); ++r)
                ids << sorted->index(r, TradeGeneralTableModel::IdColumn).data().toString();
            value = TextForm::listText(ids);
            break;
        }
        // The map is ordered by code, so equal maps print the same: codes 1 and 2 with brokers A
        // and B give "{1=A, 2=B}", and an empty map gives "{}".
        case Field::Kind::Brokers: {
            QStringList entries;
            for (const auto& [code, broker] : allbrokercode_)
                entries << QString::fromStdString(code) + QLatin1Char('=') + QString::fromStdString(broker);
            value = QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
            break;
        }
        }
        parts << QString::fromStdString(name) + QLatin1Char('=') + value;
        // Most names have no flags and add one part; lanzadorController, the last name, adds two
        // flags after its own.
        if (const auto it = flagsAfter.find(name); it != flagsAfter.end())
            for (const auto& [flag, on] : it->second)
                parts << QString::fromLatin1(flag) + QLatin1Char('=') + TextForm::flagText(on);
    }
    return QStringLiteral("MarketDataViewerController(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Works on plain values and touches no window, so it can be computed from given flags and hashes
// alone. All flags go in before any reference, unlike in the text form, where they are
// interleaved.
std::int32_t MarketDataViewerController::recordHash(const std::vector<bool>& flags,
                                                    const std::vector<std::optional<std::uint32_t>>& refs) {
    FieldHash h;
    for (bool f : flags)
        h.flag(f);
    for (const auto& r : refs) {
        // Tests whether a hash is present, not whether it is nonzero: a field that hashes to 0 is
        // added as 0 and stays apart from an empty one.
        if (r)
            h.add(*r);
        else
            h.empty();
    }
    return h.value();
}

// Reduces every field to a number, or to nothing when it is empty, and leaves the combining to
// recordHash(). The result is a snapshot: new trades, another symbol or a flag change alter it,
// and since addresses go in, it has no meaning beyond the running process. A container keyed by it
// would lose the window after such a change.
std::int32_t MarketDataViewerController::hashCode() const {
    std::vector<std::optional<std::uint32_t>> refs;
    for (const Field& f : record()) {
        switch (f.kind) {
        case Field::Kind::Empty:
            // Appends an optional without a value, which keeps the position and makes recordHash()
            // take its empty branch.
            refs.emplace_back();
            break;
        case Field::Kind::Identity:
            refs.emplace_back(FieldHash::identityHash(f.object));
            break;
        case Field::Kind::Text:
            refs.emplace_back(static_cast<std::uint32_t>(FieldHash::textHash(f.text)));
            break;
        case Field::Kind::Trades:
            refs.emplace_back(tradeGeneralsHash(static_cast<const TradeSortProxy*>(f.object)));
            break;
        case Field::Kind::Brokers:
            refs.emplace_back(FieldHash::mapHash(allbrokercode_));
            break;
        }
    }
    // The flags must stand in this order, the one recordHash() is declared with; swapping two of
    // them changes the hash whenever their values differ.
    return recordHash(
        {isLightMode_, isVertical_, isProgrammaticChange(), isUpdatingFromAccount(), isIgnoreFirstAccountSelect()},
        refs);
}

bool MarketDataViewerController::equals(const MarketDataViewerController& other) const {
    // The same window equals itself without building two records or walking the tape.
    if (&other == this)
        return true;
    // Only two of the five flags are compared, because the accessors of the other three return
    // constants that are the same for every instance. If one of them becomes real state, it has to
    // be added here.
    if (isLightMode_ != other.isLightMode_ || isVertical_ != other.isVertical_)
        return false;
    const auto mine = record();
    const auto theirs = other.record();
    // One index serves both records, since each has exactly one field per name of
    // referenceFields().
    for (std::size_t i = 0; i < mine.size(); ++i) {
        const Field& a = mine[i];
        const Field& b = theirs[i];
        // Rejects a field that is empty on one side only. Past this point both kinds agree,
        // because apart from being empty the kind depends on the name alone; this is why switching
        // on the kind of a is enough and the casts of b below hold.
        if ((a.kind == Field::Kind::Empty) != (b.kind == Field::Kind::Empty))
            return false;
        switch (a.kind) {
        case Field::Kind::Empty:
            break;
        case Field::Kind::Identity:
            // Compares addresses and not contents, so widgets that look the same in two windows
            // still make them unequal.
            if (a.object != b.object)
                return false;
            break;
        case Field::Kind::Text:
            if (a.text != b.text)
                return false;
            break;
        case Field::Kind::Trades:
            if (!sameTradeGenerals(static_cast<const TradeSortProxy*>(a.object),
                                   static_cast<const TradeSortProxy*>(b.object)))
                return false;
            break;
        case Field::Kind::Brokers:
            // Compares codes and brokers of both controllers directly, since the field itself
            // carries no pointer to the map.
            if (allbrokercode_ != other.allbrokercode_)
                return false;
            break;
        }
    }
    return true;
}
