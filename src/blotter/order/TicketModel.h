#pragma once

#include "blotter.pb.h"
#include "marketdata.pb.h"
#include "routing.pb.h"
#include "blotter/order/TicketForm.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

// What an order ticket holds: instrument, side, quantity, price and their amount, routing,
// strategy, account, operator code and the other terms, as the ticket's controls show them
// (texts as shown, a selector without a value is none). Every writer of the ticket, the user's
// typing included, goes through the setters, so the amount follows quantity and price whoever
// wrote them. The strategies, brokers, destinations, operator codes and accounts offered come
// from the user's roles; once the roles are known the ticket never holds a strategy,
// destination or account they do not offer (a value from elsewhere leaves the field empty), and
// a preset (a default routing, a remembered account) is chosen only when the roles offer it.
// The order is built from toForm(). UI thread.
class TicketModel : public QObject {
    Q_OBJECT
public:
    enum class Field {
        Symbol,
        SecurityExchange,
        SecurityType,
        Side,
        Quantity,
        Price,
        Spread,
        Limit,
        Iceberg,
        Currency,
        Broker,
        SettlType,
        OrderType,
        Tif,
        Handling,
        Strategy,
        Account,
        OperatorCode,
        Slice,
        HourEffective,
        MinuteEffective,
        HourExpire,
        MinuteExpire,
    };

    // The convention the ticket reads and writes its numbers in.
    enum class AmountStyle {
        // The terminal's convention for a ticket ("." grouping, "," decimals, as the book and
        // the grids): quantity with every decimal it has ("3.400"), price with the decimals its
        // market's book shows ("1.745,5000", "112,49"), amount in its currency ("$3.490.400",
        // "US$1.952,50"), whoever wrote them.
        House,
        // The book level's order form: quantity and price read as typed, the amount with two
        // decimals half up ("12.500,00"); nothing is regrouped.
        Terminal,
    };

    explicit TicketModel(QObject* parent = nullptr);

    // ---- instrument
    const QString& symbol() const { return symbol_; }
    // Another instrument clears the quantity, price and spread written for any other one: they
    // belong to it, whoever wrote them. What was written while the ticket had no symbol belongs to
    // no instrument and stays.
    void setSymbol(const QString& symbol);
    // Why a quantity or price of `instrument` may not be written into this ticket (it holds
    // another instrument, or the writer does not know its own); empty when it may.
    QString refusalFor(const QString& instrument) const;
    // Makes the ticket the ticket of `instrument` before a writer of that instrument (a book
    // level) writes its numbers: a ticket without a symbol takes it. Why not, as refusalFor.
    QString takeInstrument(const QString& instrument);
    // Why a book of `bookInstrument` may not price an order of `instrument` ("Mejor",
    // "Agredir"); empty when it may.
    static QString pricingRefusal(const QString& instrument, const QString& bookInstrument);
    // The price (and the quantity, withQuantity) held now were taken from a book: the ticket's
    // instrument on the destination and settlement it holds now. Another destination or
    // settlement clears them, as another instrument does; a number written since (typed,
    // pasted) is of no book.
    // withSpread: the spread held now was drawn from that book's price too.
    void takenFromBook(bool withQuantity = true, bool withSpread = false);
    std::optional<messages::SecurityExchangeRouting> destination() const { return destination_; }
    // Another destination clears a quantity and a price taken from a book of another one.
    void setDestination(std::optional<messages::SecurityExchangeRouting> destination);
    std::optional<messages::SecurityType> securityType() const { return securityType_; }
    void setSecurityType(std::optional<messages::SecurityType> type);

    // ---- side: its label ("Compra", "Venta")
    const std::optional<QString>& side() const { return side_; }
    void setSide(const std::optional<QString>& label);
    // The label of a side as the ticket shows it.
    static QString sideLabel(messages::Side side);

    // ---- quantity, price and amount
    // The quantity as shown ("3.400"). A writer of the program hands its number text
    // ("3400", "3,400.0", TicketNumbers::readProgram); "" -> "0"; a text that is no number
    // stays as it is.
    const QString& quantity() const { return quantity_; }
    void setQuantity(const QString& text);
    // The quantity as the user types it, shown: regrouped without changing the number typed
    // so far (TicketNumbers::typedShown), and shown as every writer shows it once the entry ends.
    // Without `regroup` the text stays as typed: a "." of the user's own is read whole by NumberText.
    void typeQuantity(const QString& text, bool regroup = true);
    void endQuantityEntry();
    // The price as shown ("1.745,5000"); a writer of the program hands its number text
    // ("1,745.5000", "1745.5"); a text that is no number stays as it is.
    const QString& price() const { return price_; }
    void setPrice(const QString& text);
    // The price as the user types it, shown and kept as typed until the entry ends.
    void typePrice(const QString& text);
    void endPriceEntry();
    // The number texts the order is built from ("3400", "1745.5"); a text that is no number as
    // it stands.
    QString plainQuantity() const;
    QString plainPrice() const;
    // Why the order cannot go as the ticket stands: a quantity, price, spread or limit no typed
    // field reads (NumberText: "12,5,1", "abc"); empty when all read (or are empty). storing: the
    // order was to be kept in Pre-Digitadas, not sent.
    QString unreadRefusal(bool storing = false) const;
    // Both at once, program number texts, with one amount.
    void setQuantityAndPrice(const QString& quantity, const QString& price);
    // quantity x price; none when either is empty or no number.
    std::optional<double> amount() const { return amount_; }
    // The amount as "Monto" shows it; empty without an amount.
    const QString& amountText() const { return amountText_; }
    // House by default; Terminal for the book level's order form.
    void setNumberStyle(AmountStyle style);

    // An amount in the terminal's convention (two decimals, half up from the value's shortest
    // decimal); empty for a value with no decimal form.
    static QString terminalAmountText(double value);

    // ---- other texts
    // Spread and limit as shown, in the house convention as the price ("0,5", "1.745,5"),
    // held as written; the order goes with their plain number texts, a text that is no number
    // as it stands (and refused by unreadRefusal).
    const QString& spread() const { return spread_; }
    void setSpread(const QString& text);
    const QString& limit() const { return limit_; }
    void setLimit(const QString& text);
    QString plainSpread() const;
    QString plainLimit() const;
    const QString& iceberg() const { return iceberg_; }
    void setIceberg(const QString& text);

    // ---- routing and terms
    std::optional<messages::Currency> currency() const { return currency_; }
    void setCurrency(std::optional<messages::Currency> currency);
    std::optional<messages::ExecBroker> broker() const { return broker_; }
    void setBroker(std::optional<messages::ExecBroker> broker);
    std::optional<messages::SettlType> settlType() const { return settlType_; }
    // Another settlement clears a quantity and a price taken from a book of another one.
    void setSettlType(std::optional<messages::SettlType> settlType);
    std::optional<messages::OrdType> orderType() const { return orderType_; }
    void setOrderType(std::optional<messages::OrdType> type);
    std::optional<messages::Tif> tif() const { return tif_; }
    void setTif(std::optional<messages::Tif> tif);
    std::optional<messages::HandlInst> handling() const { return handling_; }
    void setHandling(std::optional<messages::HandlInst> handling);
    std::optional<messages::StrategyOrder> strategy() const { return strategy_; }
    void setStrategy(std::optional<messages::StrategyOrder> strategy);
    const std::optional<QString>& account() const { return account_; }
    void setAccount(const std::optional<QString>& account);
    const std::optional<QString>& operatorCode() const { return operatorCode_; }
    void setOperatorCode(const std::optional<QString>& code);

    // ---- spinners
    std::optional<int> value(Field field) const;
    void setValue(Field field, std::optional<int> value);

    // ---- the user's roles
    // The lists a ticket for this user offers: the roles' strategies (NONE_STRATEGY last),
    // brokers (NQ last when withHouseBroker), destinations and operator codes, and the user's
    // accounts (trimmed, all-accounts entries dropped, in account order). The strategy,
    // destination and account held stay when the new lists offer them; otherwise none.
    void setRoles(const messages::User& user, bool withHouseBroker);
    bool rolesKnown() const { return rolesKnown_; }
    const std::vector<messages::StrategyOrder>& strategies() const { return strategies_; }
    const std::vector<messages::ExecBroker>& brokers() const { return brokers_; }
    const std::vector<messages::SecurityExchangeRouting>& destinations() const { return destinations_; }
    const QStringList& operatorCodes() const { return operatorCodes_; }
    const QStringList& accounts() const { return accounts_; }
    // A preset is selected only when the roles offer it; true when it was.
    bool presetStrategy(messages::StrategyOrder strategy);
    bool presetDestination(messages::SecurityExchangeRouting destination);
    bool presetAccount(const QString& account);
    bool presetOperatorCode(const QString& code);

    // What the order is built from.
    TicketForm toForm() const;

signals:
    // A field took a new value (the amount's own signal follows quantity and price).
    void changed(TicketModel::Field field);
    void amountChanged(const QString& text);

private:
    template <typename T>
    void put(T& member, const T& value, Field field);
    void recompute();
    std::optional<messages::SecurityExchangeMarketData> market() const;
    QString shownQuantityOf(const QString& text) const;
    QString shownPriceOf(const QString& text) const;
    // The text shown from now on, of instrument `of`, told, with its amount. reshown: the same
    // number shown anew, still of the book it was taken from.
    void holdQuantity(const QString& shown, const QString& of, bool reshown = false);
    void holdPrice(const QString& shown, const QString& of, bool reshown = false);
    // A destination or settlement other than the book's clears what was taken from that book.
    void dropOtherBooks();

    QString symbol_;
    // The instrument the quantity and the price were written for.
    QString quantityOf_;
    QString priceOf_;
    QString spreadOf_;
    // The book (destination, settlement) they were taken from; none: written by no book.
    struct Book {
        std::optional<messages::SecurityExchangeRouting> destination;
        std::optional<messages::SettlType> settlement;
        bool operator==(const Book&) const = default;
    };
    std::optional<Book> quantityBook_;
    std::optional<Book> priceBook_;
    std::optional<Book> spreadBook_;
    std::optional<messages::SecurityExchangeRouting> destination_;
    std::optional<messages::SecurityType> securityType_;
    std::optional<QString> side_;
    QString quantity_;
    QString price_;
    std::optional<double> amount_;
    QString amountText_;
    AmountStyle numberStyle_ = AmountStyle::House;
    QString spread_;
    QString limit_;
    QString iceberg_;
    std::optional<messages::Currency> currency_;
    std::optional<messages::ExecBroker> broker_;
    std::optional<messages::SettlType> settlType_;
    std::optional<messages::OrdType> orderType_;
    std::optional<messages::Tif> tif_;
    std::optional<messages::HandlInst> handling_;
    std::optional<messages::StrategyOrder> strategy_;
    std::optional<QString> account_;
    std::optional<QString> operatorCode_;
    std::optional<int> slice_;
    std::optional<int> hourEffective_;
    std::optional<int> minuteEffective_;
    std::optional<int> hourExpire_;
    std::optional<int> minuteExpire_;

    // What the roles offer: before the roles are known, any value.
    bool offersStrategy(const std::optional<messages::StrategyOrder>& strategy) const;
    bool offersDestination(const std::optional<messages::SecurityExchangeRouting>& destination) const;
    bool offersAccount(const std::optional<QString>& account) const;

    bool rolesKnown_ = false;
    std::vector<messages::StrategyOrder> strategies_;
    std::vector<messages::ExecBroker> brokers_;
    std::vector<messages::SecurityExchangeRouting> destinations_;
    QStringList operatorCodes_;
    QStringList accounts_;
};
