/*
 * Keeps the ticket's values and tells listeners of each change by signal. Numbers are held as
 * shown text, next to two tags: the instrument they were written for and, when takenFromBook marks
 * them, the destination and settlement of their book. A new symbol, destination or settlement is
 * compared with those tags, and numbers that no longer belong are cleared. Writes of quantity or
 * price end in recompute, which derives the amount from the two texts. setRoles narrows what some
 * selectors may hold, and toForm turns the shown numbers back into plain ones for the order.
 */
#include "blotter/order/TicketModel.h"

#include "blotter/order/NumberText.h"
#include "blotter/order/TicketNumbers.h"
#include "blotter/order/TicketRules.h"
#include "blotter/utils/GridFormats.h"
#include "module/protocolbuff/generator/IDGenerator.h"
#include "module/protocolbuff/utils/Decimal.h"
#include "module/protocolbuff/utils/ProtoConverter.h"

#include <QtCore/QLocale>

#include <algorithm>
#include <cmath>

namespace {

// Protobuf keeps a repeated enum as ints. Order and duplicates are kept, and a number outside the
// enum is cast like the others.
template <typename E>
std::vector<E> valuesOf(const google::protobuf::RepeatedField<int>& field) {
    std::vector<E> out;
    for (int v : field)
        out.push_back(static_cast<E>(v));
    return out;
}

template <typename T>
bool offers(const std::vector<T>& list, const T& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

TicketModel::TicketModel(QObject* parent) : QObject(parent) {}

// Stores before it signals, so a slot that reads the model back finds the new value. An equal
// value signals nothing, which also ends the echo when a control writes back what it was just told
// to show.
template <typename T>
void TicketModel::put(T& member, const T& value, Field field) {
    if (member == value)
        return;
    member = value;
    emit changed(field);
}

// A value outside the enum gets the fixed name "UNRECOGNIZED", and a name without a translation is
// shown itself, so the label is not left empty.
QString TicketModel::sideLabel(messages::Side side) {
    const std::string name = messages::Side_IsValid(side) ? messages::Side_Name(side) : std::string("UNRECOGNIZED");
    const std::string label = ProtoConverter::routingDecryptStatus(name);
    return QString::fromStdString(label.empty() ? name : label);
}

namespace {

// Case and outer blanks don't count: " abc" and "ABC" are one instrument, so retyping a symbol in
// another case clears no numbers.
bool sameInstrument(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

}  // namespace

// Emptying the symbol also counts as a change of instrument: a price written for "ABC" is cleared.
// In the House style a cleared quantity reads "0" while a cleared price is empty, as
// shownQuantityOf and shownPriceOf treat empty text differently.
void TicketModel::setSymbol(const QString& symbol) {
    put(symbol_, symbol, Field::Symbol);
    // What was written for another instrument goes with it; what was written with no
    // instrument stays.
    auto foreign = [&symbol](const QString& text, const QString& of) {
        return !text.isEmpty() && !of.trimmed().isEmpty() && !sameInstrument(of, symbol);
    };
    // All three are decided before the first is cleared: clearing signals, and a slot may write to
    // the ticket, which would change the tags being compared.
    const bool quantityGoes = foreign(quantity_, quantityOf_);
    const bool priceGoes = foreign(price_, priceOf_);
    // A spread is a distance in the instrument's prices (the pop-up's is a thousandth of its level).
    const bool spreadGoes = foreign(spread_, spreadOf_);
    if (quantityGoes)
        setQuantity(QString());
    if (priceGoes)
        setPrice(QString());
    if (spreadGoes)
        setSpread(QString());
}

// An unnamed instrument is refused first, even by a ticket without a symbol, since its numbers
// could not be tagged with an owner.
QString TicketModel::refusalFor(const QString& instrument) const {
    if (instrument.trimmed().isEmpty())
        return QString::fromUtf8("No se sabe de qué instrumento es el precio: no se escribió en el ticket.");
    if (symbol_.trimmed().isEmpty() || sameInstrument(symbol_, instrument))
        return {};
    return QString::fromUtf8("El precio es de %1 y el ticket es de %2: no se escribió en el ticket.")
        .arg(instrument.trimmed(), symbol_.trimmed());
}

// An empty reason means the writer may go on. Call it before writing the numbers: they are tagged
// with the symbol held at that moment.
QString TicketModel::takeInstrument(const QString& instrument) {
    QString why = refusalFor(instrument);
    if (why.isEmpty() && symbol_.trimmed().isEmpty())
        setSymbol(instrument.trimmed());
    return why;
}

QString TicketModel::pricingRefusal(const QString& instrument, const QString& bookInstrument) {
    if (instrument.trimmed().isEmpty())
        return QString::fromUtf8("El ticket no tiene instrumento: escriba uno antes de calcular el precio.");
    if (bookInstrument.trimmed().isEmpty())
        return QString::fromUtf8("No se sabe de qué instrumento es el libro: no se calculó el precio de %1.")
            .arg(instrument.trimmed());
    if (sameInstrument(instrument, bookInstrument))
        return {};
    return QString::fromUtf8("El libro es de %1 y el ticket es de %2: no se calculó el precio.")
        .arg(bookInstrument.trimmed(), instrument.trimmed());
}

// Call it after the numbers are written and the destination and settlement are set. The setters
// drop the book tag of a number they change, so a mark made earlier would be lost, and the tag
// copies the routing held now.
void TicketModel::takenFromBook(bool withQuantity, bool withSpread) {
    priceBook_ = Book{destination_, settlType_};
    if (withQuantity)
        quantityBook_ = priceBook_;
    if (withSpread)
        spreadBook_ = priceBook_;
}

// Compares against the routing now held, so callers store the new value first. A price tagged with
// settlement CASH is cleared when T2 arrives, and going back to CASH does not restore it. Numbers
// without a tag stay.
void TicketModel::dropOtherBooks() {
    const Book now{destination_, settlType_};
    // A price of one book is no price in another: a peso price would go out as dollars, a T2
    // price into the CASH book.
    if (quantityBook_ && *quantityBook_ != now) {
        // Reset here because setQuantity returns early when the text is already empty and would
        // then leave the old tag in place. The price and spread below follow the same order.
        quantityBook_.reset();
        setQuantity(QString());
    }
    if (priceBook_ && *priceBook_ != now) {
        priceBook_.reset();
        setPrice(QString());
    }
    if (spreadBook_ && *spreadBook_ != now) {
        spreadBook_.reset();
        setSpread(QString());
    }
}

// The old market is read before the change, to tell afterwards whether the price needs other
// decimals. Prices of another book are dropped before that, so just a price that stays is
// rewritten. It keeps its instrument and book tags, being the same number.
void TicketModel::setDestination(std::optional<messages::SecurityExchangeRouting> destination) {
    const auto before = market();
    put(destination_, offersDestination(destination) ? destination : std::nullopt, Field::SecurityExchange);
    dropOtherBooks();
    // The price is shown with the decimals of the market it now goes to.
    if (market() != before && numberStyle_ != AmountStyle::Terminal)
        if (const auto value = NumberText::typed(price_))
            holdPrice(TicketNumbers::shownPrice(*value, market()), priceOf_, true);
}
void TicketModel::setSecurityType(std::optional<messages::SecurityType> type) {
    put(securityType_, type, Field::SecurityType);
}
void TicketModel::setSide(const std::optional<QString>& label) { put(side_, label, Field::Side); }

std::optional<messages::SecurityExchangeMarketData> TicketModel::market() const {
    return destination_ ? IDGenerator::conversorExdestination(*destination_) : std::nullopt;
}

// Reads text in the program's convention, not the one shown: "3,400.0" becomes "3.400". The
// Terminal style leaves it untouched.
QString TicketModel::shownQuantityOf(const QString& text) const {
    if (numberStyle_ == AmountStyle::Terminal)
        return text;
    if (text.isEmpty())
        return QStringLiteral("0");
    const auto value = TicketNumbers::readProgram(text);
    return value ? TicketNumbers::shownQuantity(*value) : text;
}

// Unlike a quantity, an empty price stays empty here; endPriceEntry is where it becomes "0".
QString TicketModel::shownPriceOf(const QString& text) const {
    if (numberStyle_ == AmountStyle::Terminal || text.isEmpty())
        return text;
    const auto value = TicketNumbers::readProgram(text);
    return value ? TicketNumbers::shownPrice(*value, market()) : text;
}

// The comparison is of texts, not numbers. With "3.400" held, "3400" is a new write: it shows the
// same text again, signals, and takes the quantity out of its book.
void TicketModel::setQuantity(const QString& text) {
    // Another text that reads as the same quantity is still told: the field that holds it
    // then shows the quantity again ("12a" -> "12").
    if (text == quantity_)
        return;
    holdQuantity(shownQuantityOf(text), symbol_);
}

// Text and tags are in place before the signal, but the amount is not: a slot on changed(Quantity)
// that reads amount() still gets the old product and should wait for amountChanged.
void TicketModel::holdQuantity(const QString& shown, const QString& of, bool reshown) {
    quantity_ = shown;
    quantityOf_ = of;
    if (!reshown)
        quantityBook_.reset();
    emit changed(Field::Quantity);
    recompute();
}

// Regrouping can make the held text differ from what was typed, so the field has to show the
// model's text again. That echo comes back equal and stops at the first test.
void TicketModel::typeQuantity(const QString& text, bool regroup) {
    // The field showing what the model holds changes nothing.
    if (text == quantity_)
        return;
    const QString shown = numberStyle_ == AmountStyle::Terminal || !regroup ? text : TicketNumbers::typedShown(text);
    holdQuantity(shown, symbol_);
}

// Passes on the old owner and reshown, since leaving the field writes no new number: a quantity
// taken from a book remains that book's. Text that doesn't read is left for the user to correct.
void TicketModel::endQuantityEntry() {
    if (numberStyle_ == AmountStyle::Terminal)
        return;
    // What the user left is shown as every writer shows a quantity ("1.500," -> "1.500").
    const auto value = NumberText::typed(quantity_);
    const QString shown = value ? TicketNumbers::shownQuantity(*value) : quantity_;
    if (shown != quantity_)
        holdQuantity(shown, quantityOf_, true);
}

void TicketModel::setPrice(const QString& text) {
    if (text == price_)
        return;
    holdPrice(shownPriceOf(text), symbol_);
}

void TicketModel::holdPrice(const QString& shown, const QString& of, bool reshown) {
    price_ = shown;
    priceOf_ = of;
    if (!reshown)
        priceBook_.reset();
    emit changed(Field::Price);
    recompute();
}

// Not regrouped while typing, unlike a quantity, so the price keeps the user's own text until
// endPriceEntry formats it.
void TicketModel::typePrice(const QString& text) {
    if (text != price_)
        holdPrice(text, symbol_);
}

void TicketModel::endPriceEntry() {
    if (numberStyle_ == AmountStyle::Terminal)
        return;
    // Leaving an empty price writes "0".
    if (price_.isEmpty()) {
        // Counts as a new number, not a reshown one, so it belongs to no book, though it keeps its
        // instrument.
        holdPrice(QStringLiteral("0"), priceOf_);
        return;
    }
    const auto value = NumberText::typed(price_);
    const QString shown = value ? TicketNumbers::shownPrice(*value, market()) : price_;
    if (shown != price_)
        holdPrice(shown, priceOf_, true);
}

// Undoes the House formatting, "3.400" to "3400". In the Terminal style the text was never
// regrouped and goes out as it is.
QString TicketModel::plainQuantity() const {
    if (numberStyle_ == AmountStyle::Terminal)
        return quantity_;
    const auto value = NumberText::typed(quantity_);
    return value ? TicketNumbers::plainText(*value) : quantity_;
}

QString TicketModel::plainPrice() const {
    if (numberStyle_ == AmountStyle::Terminal)
        return price_;
    const auto value = NumberText::typed(price_);
    return value ? TicketNumbers::plainText(*value) : price_;
}

namespace {

// Takes no account of the ticket's style: a spread of "0,5" becomes "0.5" in a Terminal ticket
// too.
QString plainShown(const QString& text) {
    const auto value = NumberText::typed(text);
    return value ? TicketNumbers::plainText(*value) : text;
}

}  // namespace

QString TicketModel::plainSpread() const { return plainShown(spread_); }
QString TicketModel::plainLimit() const { return plainShown(limit_); }

// Gives the first problem found, in the order quantity, price, spread, limit. Blank text passes,
// so this doesn't tell whether a required number is missing.
QString TicketModel::unreadRefusal(bool storing) const {
    // Every field reads as typed, whatever the ticket's style.
    auto unread = [](const QString& text) { return !text.trimmed().isEmpty() && !NumberText::typed(text); };
    const QString outcome =
        storing ? QString::fromUtf8("no se guardó en Pre-Digitadas.") : QString::fromUtf8("no se envió.");
    if (unread(quantity_))
        return QString::fromUtf8("La cantidad \"%1\" no se lee: la orden %2").arg(quantity_, outcome);
    const char* reason = "\"%1\" no se lee: los miles van con punto y los decimales con coma (1.745,5 o 1745,5). "
                         "La orden %2";
    // The two-argument arg fills both places in one pass, so a "%2" typed by the user is quoted as
    // typed and not replaced by the outcome.
    const auto refusal = [&](const char* what, const QString& text) {
        return QString::fromUtf8(what) + QString::fromUtf8(reason).arg(text, outcome);
    };
    if (unread(price_))
        return refusal("El precio ", price_);
    if (unread(spread_))
        return refusal("El spread ", spread_);
    if (unread(limit_))
        return refusal("El límite ", limit_);
    return {};
}

// Both values are stored before either signal, so no slot sees a new quantity beside an old price.
// Going from 100 x 10 to 200 x 20 with separate setters would announce 2000 and then 4000; here
// 4000 alone is told. The numbers belong to the present symbol and to no book, so takenFromBook
// has to follow.
void TicketModel::setQuantityAndPrice(const QString& quantity, const QString& price) {
    // One amount, of both new values, even when neither changes.
    // A text equal to the one shown stays as it is (an empty quantity stays empty).
    const QString shownQuantity = quantity == quantity_ ? quantity_ : shownQuantityOf(quantity);
    const QString shownPrice = price == price_ ? price_ : shownPriceOf(price);
    const bool quantityChanged = shownQuantity != quantity_;
    const bool priceChanged = shownPrice != price_;
    quantity_ = shownQuantity;
    price_ = shownPrice;
    quantityOf_ = symbol_;
    priceOf_ = symbol_;
    quantityBook_.reset();
    priceBook_.reset();
    if (quantityChanged)
        emit changed(Field::Quantity);
    if (priceChanged)
        emit changed(Field::Price);
    recompute();
}

// Rewrites the amount alone. Quantity and price keep the text they have, so choose the style
// before numbers are written.
void TicketModel::setNumberStyle(AmountStyle style) {
    numberStyle_ = style;
    recompute();
}

QString TicketModel::terminalAmountText(double value) {
    // Built once, with the default QLocale of the first call; a later change of locale doesn't
    // reach it.
    static const DecimalFormat format = [] {
        DecimalFormat f = GridFormats::make("#,##0.00", QLocale());
        f.setRoundingMode(RoundingMode::HALF_UP);
        return f;
    }();
    // Rounding starts from the shortest decimal, not the binary value. The double 1.005 lies
    // slightly below 1.005 and would round to 1.00; as the decimal 1.005 it gives 1.01.
    const auto shortest = Decimal::fromDouble(value);
    if (!shortest)
        return {};
    return QString::fromStdString(format.format(*shortest));
}

// Reads both shown texts as typed, in either style. "2.000" and "1.745,2" give 2000 x 1745.2 =
// 3490400. If one doesn't read, the amount becomes none and its text empty, so no old product
// lingers. Without a currency the House text is written in CLP.
void TicketModel::recompute() {
    std::optional<double> amount;
    QString text;
    // A half-typed number ("," on the way to ",5") is no amount yet.
    const auto q = NumberText::typed(quantity_);
    const auto p = NumberText::typed(price_);
    if (q && p) {
        amount = q->toDouble() * p->toDouble();
        text = numberStyle_ == AmountStyle::Terminal ? terminalAmountText(*amount)
                                                     : TicketNumbers::money(*amount, currency_.value_or(messages::CLP));
    }
    amount_ = amount;
    amountText_ = text;
    // Told after every change of quantity or price, even to the same text: whatever the amount
    // field shows is then replaced.
    emit amountChanged(amountText_);
}

// The tags are compared and set before put, which makes the held text equal to the new one. The
// text isn't reformatted, and the amount doesn't depend on it.
void TicketModel::setSpread(const QString& text) {
    if (text != spread_) {
        spreadOf_ = symbol_;
        spreadBook_.reset();
    }
    put(spread_, text, Field::Spread);
}
void TicketModel::setLimit(const QString& text) { put(limit_, text, Field::Limit); }
void TicketModel::setIceberg(const QString& text) { put(iceberg_, text, Field::Iceberg); }

// The product doesn't change with the currency, just its text, so nothing is redone while there is
// no amount.
void TicketModel::setCurrency(std::optional<messages::Currency> currency) {
    if (currency == currency_)
        return;
    put(currency_, currency, Field::Currency);
    // The amount is written in the ticket's currency.
    if (amount_)
        recompute();
}
void TicketModel::setBroker(std::optional<messages::ExecBroker> broker) { put(broker_, broker, Field::Broker); }
// The new settlement must be stored first: dropOtherBooks compares the tags with the member.
void TicketModel::setSettlType(std::optional<messages::SettlType> settlType) {
    put(settlType_, settlType, Field::SettlType);
    dropOtherBooks();
}
void TicketModel::setOrderType(std::optional<messages::OrdType> type) { put(orderType_, type, Field::OrderType); }
void TicketModel::setTif(std::optional<messages::Tif> tif) { put(tif_, tif, Field::Tif); }
void TicketModel::setHandling(std::optional<messages::HandlInst> handling) {
    put(handling_, handling, Field::Handling);
}
// A strategy the roles don't offer replaces the held one with none; use presetStrategy to keep the
// held one in that case.
void TicketModel::setStrategy(std::optional<messages::StrategyOrder> strategy) {
    put(strategy_, offersStrategy(strategy) ? strategy : std::nullopt, Field::Strategy);
}
void TicketModel::setAccount(const std::optional<QString>& account) {
    put(account_, offersAccount(account) ? account : std::nullopt, Field::Account);
}

bool TicketModel::offersStrategy(const std::optional<messages::StrategyOrder>& strategy) const {
    return !rolesKnown_ || !strategy || offers(strategies_, *strategy);
}
bool TicketModel::offersDestination(const std::optional<messages::SecurityExchangeRouting>& destination) const {
    return !rolesKnown_ || !destination || offers(destinations_, *destination);
}
bool TicketModel::offersAccount(const std::optional<QString>& account) const {
    return !rolesKnown_ || !account || accounts_.contains(*account);
}
void TicketModel::setOperatorCode(const std::optional<QString>& code) { put(operatorCode_, code, Field::OperatorCode); }

// A field that isn't a spinner gives none, the same answer as a spinner without a value.
std::optional<int> TicketModel::value(Field field) const {
    switch (field) {
    case Field::Slice:
        return slice_;
    case Field::HourEffective:
        return hourEffective_;
    case Field::MinuteEffective:
        return minuteEffective_;
    case Field::HourExpire:
        return hourExpire_;
    case Field::MinuteExpire:
        return minuteExpire_;
    default:
        return std::nullopt;
    }
}

// The number is held as given, with no range checked here; a field that isn't a spinner is ignored
// without a signal.
void TicketModel::setValue(Field field, std::optional<int> value) {
    switch (field) {
    case Field::Slice:
        return put(slice_, value, field);
    case Field::HourEffective:
        return put(hourEffective_, value, field);
    case Field::MinuteEffective:
        return put(minuteEffective_, value, field);
    case Field::HourExpire:
        return put(hourExpire_, value, field);
    case Field::MinuteExpire:
        return put(minuteExpire_, value, field);
    default:
        return;
    }
}

// Replaces the offered lists, then passes the held strategy, destination and account through their
// setters again. One still offered is equal and signals nothing; one no longer offered becomes
// none, and losing the destination also clears numbers taken from its book. No signal tells that
// the lists changed, so whoever shows them has to read them again after this call.
void TicketModel::setRoles(const messages::User& user, bool withHouseBroker) {
    const auto& roles = user.roles();
    strategies_ = valuesOf<messages::StrategyOrder>(roles.strategy());
    // Keeps an explicit "no strategy" selectable whatever the roles hold; it is a value of its
    // own, distinct from an empty selector.
    strategies_.push_back(messages::NONE_STRATEGY);
    brokers_ = valuesOf<messages::ExecBroker>(roles.broker());
    if (withHouseBroker)
        brokers_.push_back(messages::NQ);
    destinations_ = valuesOf<messages::SecurityExchangeRouting>(roles.destinorouting());
    operatorCodes_.clear();
    for (const auto& c : roles.codeoperator())
        operatorCodes_ << QString::fromStdString(c);
    accounts_ = TicketRules::ticketAccounts(user.account());
    // Has to be set before the setters below, which accept any value while the roles are unknown.
    rolesKnown_ = true;
    setStrategy(strategy_);
    setDestination(destination_);
    setAccount(account_);
}

// On false the held strategy stays untouched. A preset made before setRoles is refused and not
// remembered, so it has to be made again afterwards.
bool TicketModel::presetStrategy(messages::StrategyOrder strategy) {
    if (!rolesKnown_ || !offers(strategies_, strategy))
        return false;
    setStrategy(strategy);
    return true;
}

bool TicketModel::presetDestination(messages::SecurityExchangeRouting destination) {
    if (!rolesKnown_ || !offers(destinations_, destination))
        return false;
    setDestination(destination);
    return true;
}

bool TicketModel::presetAccount(const QString& account) {
    if (!rolesKnown_ || !accounts_.contains(account))
        return false;
    setAccount(account);
    return true;
}

// Needs no test of rolesKnown_: the list is empty until setRoles fills it. This is the one check
// of the code, as setOperatorCode takes any.
bool TicketModel::presetOperatorCode(const QString& code) {
    if (!operatorCodes_.contains(code))
        return false;
    setOperatorCode(code);
    return true;
}

// An independent copy: later writes to the ticket don't reach it. Numbers that don't read go in as
// they stand, so ask unreadRefusal before building an order from it.
TicketForm TicketModel::toForm() const {
    TicketForm f;
    f.ticket = symbol_;
    f.quantity = plainQuantity();
    f.priceOrder = plainPrice();
    f.spread = plainSpread();
    f.limit = plainLimit();
    f.iceberg = iceberg_;
    f.cOperador = operatorCode_;
    f.acAccount = account_;
    f.sideOrder = side_;
    f.tifOrder = tif_;
    f.typeOrder = orderType_;
    f.settltypeOrder = settlType_;
    f.handInstOrder = handling_;
    f.secExchOrder = destination_;
    f.securityType = securityType_;
    f.brokerOrder = broker_;
    f.currency = currency_;
    f.strategOrder = strategy_;
    f.slice = slice_;
    f.hourSpinnerEffective = hourEffective_;
    f.minuteSpinnerEffective = minuteEffective_;
    f.hourSpinnerExpire = hourExpire_;
    f.minuteSpinnerExpire = minuteExpire_;
    return f;
}
