/*
 * Turns tab-separated text into limit orders and gathers them in one basket.
 * createOrdersFromClipboard fetches the text, splits it into lines and gives each to
 * createOrderFromString, which reads all the cells, then fills the order, then puts it to the
 * check that was handed in. A bad line costs only itself: its failure is told and the loop goes
 * on, whereas a mix of baskets can refuse the whole paste. The source, the clock and the check are
 * shared by all callers behind one mutex, and are copied out before they are called.
 */
#include "blotter/order/OrdersHelper.h"

#include "blotter/base/SessionSettings.h"
#include "blotter/base/SessionSlot.h"
#include "blotter/order/IcebergRules.h"
#include "blotter/order/NumberText.h"
#include "blotter/order/TicketRules.h"
#include "blotter/utils/Notifier.h"
#include "module/protocolbuff/generator/IDGenerator.h"
#include "module/protocolbuff/generator/TimeGenerator.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/LogText.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.utils.OrdersHelper");
    return l;
}

const QString kTitle = QStringLiteral("Error cargando basket");
// createOrderFromString indexes cells 0 to 13 without testing each one, so this must not drop
// below 14. Cells 14 and 15 may be absent and are tested where they are read.
constexpr qsizetype kMinCells = 14;

// The mutex guards the three functions below. They are copied under the lock and called after it
// is released, because a callback that used one of the setters would otherwise block on a mutex
// its own thread holds. An empty function means the default.
struct Seams {
    std::mutex mutex;
    OrdersHelper::ClipboardSource source;
    OrdersHelper::Clock clock;
    OrdersHelper::OrderCheck check;
};
// Built on first use, so a setter can be called at any point of the start without depending on the
// order in which static objects are built.
Seams& seams() {
    static Seams s;
    return s;
}
SessionSlot& session() {
    static SessionSlot s;
    return s;
}

// A line that cannot be read: told to the user (title kTitle) and logged.
struct LineFailure : std::runtime_error {
    // Keeps the text twice: what() in UTF-8 for the log, and message as a QString for the user.
    explicit LineFailure(const QString& why) : std::runtime_error(why.toStdString()), message(why) {}
    QString message;
};

// Blanks and control characters (everything up to the space) off both ends.
QString trimmed(const QString& s) {
    qsizetype a = 0, b = s.size();
    while (a < b && s.at(a).unicode() <= 0x20)
        ++a;
    while (b > a && s.at(b - 1).unicode() <= 0x20)
        --b;
    return s.mid(a, b - a);
}

// Lines are split at "\n", so text with "\r\n" endings leaves a "\r" on the last cell. Which cell
// is last depends on the line (13, 14 or 15), so each of the three goes through here before it is
// used.
QString withoutCr(QString s) { return s.remove(QLatin1Char('\r')); }

template <typename E>
std::optional<E> valueNamed(const QString& name) {
    // UNRECOGNIZED names no number, and any other unknown name throws: both mean "no value".
    try {
        // The name is looked up as it was given, with no trimming here; callers that want to
        // ignore blanks trim it first.
        const auto n = MessageUtils::enumValueOf(google::protobuf::GetEnumDescriptor<E>(), name.toStdString());
        if (!n)
            return std::nullopt;
        return static_cast<E>(*n);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

QString quoted(const QString& what, const QString& value, const QString& symbol) {
    return what + QStringLiteral(" '") + value + QStringLiteral("' para símbolo ") + symbol;
}

// For cells with no fallback: a name without a value ends the line through LineFailure, which
// createOrderFromString turns into a message to the user. E cannot be deduced and has to be
// written at the call.
template <typename E>
E requireValue(const QString& name, const QString& what, const QString& symbol) {
    if (auto v = valueNamed<E>(name))
        return *v;
    throw LineFailure(quoted(what, name, symbol));
}

// A header row: its first cell says SIDE in any letter case. A symbol or account that merely
// contains those letters is an ordinary line.
bool isHeaderRow(const QString& line) {
    // With no tab the whole line is the first cell, so a line holding just "SIDE" is a header as
    // well.
    const qsizetype tab = line.indexOf(QLatin1Char('\t'));
    return trimmed(tab < 0 ? line : line.left(tab)).compare(QLatin1String("SIDE"), Qt::CaseInsensitive) == 0;
}

// A number cell read by the one rule for typed and pasted numbers; an optional cell left
// empty is 0. A cell that does not read refuses its line with the reader's reason.
double numberCell(const QString& cell, const QString& field, bool optional, bool allowNegative) {
    // The blank cell is settled here, before the reader sees it; when the cell is not optional, a
    // blank goes to the reader like any other text.
    if (optional && trimmed(cell).isEmpty())
        return 0;
    const auto reading = NumberText::read(cell, field, NumberText::Convention::Paste, allowNegative);
    if (!reading.value)
        throw LineFailure(reading.error);
    return reading.value->toDouble();
}

// "Línea 3: " before what is told about a numbered line.
QString numbered(int lineNumber, const QString& message) {
    return lineNumber > 0 ? QStringLiteral("Línea %1: ").arg(lineNumber) + message : message;
}

// A linear search, meant for the short lists of a user's roles.
template <typename List, typename E>
bool contains(const List& list, E value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

OrdersHelper::ClipboardSource OrdersHelper::systemClipboard() {
    return []() -> std::optional<QString> {
        // Tested each time the returned function runs, not when it is made, so the source may be
        // taken before the application object exists.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return std::nullopt;
        const QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return std::nullopt;
        QString text = clipboard->text();
        // QClipboard::text() returns a null string when the clipboard holds no text, such as an
        // image. An empty but non-null text is passed on, and createOrdersFromClipboard refuses
        // both with the same message.
        if (text.isNull())
            return std::nullopt;
        return text;
    };
}

void OrdersHelper::setClipboardSource(ClipboardSource source) {
    std::lock_guard lock(seams().mutex);
    seams().source = std::move(source);
}

void OrdersHelper::setOrderCheck(OrderCheck check) {
    std::lock_guard lock(seams().mutex);
    seams().check = std::move(check);
}

void OrdersHelper::setSession(SessionSettings& s) { session().hand(s); }

void OrdersHelper::setClock(Clock clock) {
    std::lock_guard lock(seams().mutex);
    seams().clock = std::move(clock);
}

const QStringList& OrdersHelper::columns() {
    // The position of each name is the index createOrderFromString uses for that cell: QTY is
    // cells[3], PX is cells[9], EXSTRATEGY is cells[15]. Moving a name here without moving the
    // index there would make users paste values into the wrong field.
    static const QStringList names = {
        QStringLiteral("SIDE"),      QStringLiteral("SYMBOL"),    QStringLiteral("MARKET"),
        QStringLiteral("QTY"),       QStringLiteral("ACCOUNT"),   QStringLiteral("STRATEGY"),
        QStringLiteral("SPREAD"),    QStringLiteral("LIMIT"),     QStringLiteral("BROKER"),
        QStringLiteral("PX"),        QStringLiteral("VISIBLE %"), QStringLiteral("OPERATOR"),
        QStringLiteral("SETTLTYPE"), QStringLiteral("SECTYPE"),   QStringLiteral("BASKET"),
        QStringLiteral("EXSTRATEGY")};
    return names;
}

std::optional<messages::Basket> OrdersHelper::createOrdersFromClipboard(BasketColumn basketColumn) {
    ClipboardSource source;
    {
        std::lock_guard lock(seams().mutex);
        source = seams().source;
    }
    // Runs on the copy, with the lock already released.
    const std::optional<QString> pasted = source ? source() : systemClipboard()();
    if (!pasted || trimmed(*pasted).isEmpty()) {
        Notifier::INSTANCE().notifyError(kTitle,
                                         QStringLiteral("El portapapeles está vacío o no contiene datos de órdenes."));
        return std::nullopt;
    }
    // Lines are counted as the spreadsheet numbers its rows, empty ones included.
    const QStringList lines = pasted->split(QLatin1Char('\n'));
    messages::Basket basket;
    // Basket id -> the lines of its orders, in the order the ids first appear.
    std::vector<std::pair<std::string, QStringList>> baskets;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        // Text that ends in a newline gives one last empty piece, which is dropped here without a
        // message.
        if (lines[k].isEmpty())
            continue;
        const int lineNumber = static_cast<int>(k + 1);
        try {
            // An empty result needs no handling: it was a header row, or the user has already been
            // told why the line was refused.
            if (auto order = createOrderFromString(lines[k], lineNumber, basketColumn)) {
                // Ids are compared exactly as they stand in the orders, blanks included. The
                // vector keeps them in order of appearance for the message below.
                auto it = std::find_if(baskets.begin(), baskets.end(),
                                       [&](const auto& b) { return b.first == order->basketid(); });
                if (it == baskets.end())
                    it = baskets.insert(baskets.end(), {order->basketid(), {}});
                // Must stay ahead of the next statement, which moves the order away.
                it->second << QString::number(lineNumber);
                *basket.add_orders() = std::move(*order);
            }
        } catch (const std::exception& e) {
            // LineFailure is dealt with inside createOrderFromString, so what arrives here is
            // something else, such as an exception from the clock or the check. Only this line is
            // lost.
            BLOG_ERROR(log(), "Error parsing an order from a string. {}", LogText::escaped(e.what()));
            Notifier::INSTANCE().notifyError(kTitle, numbered(lineNumber, QString::fromStdString(e.what())));
        }
    }
    // Comes in addition to the messages about single lines; a paste with nothing but a header row
    // gets this one alone.
    if (basket.orders().empty()) {
        Notifier::INSTANCE().notifyError(kTitle,
                                         QStringLiteral("No se encontraron órdenes válidas en el portapapeles."));
        return std::nullopt;
    }
    // One Basket message is one basket: the server would file every order under the first id.
    if (basketColumn == BasketColumn::Required && baskets.size() > 1) {
        QStringList parts;
        // The three-argument arg() fills all the places at once, so an id that itself contains
        // "%2" comes out as written.
        for (const auto& [id, numbers] : baskets)
            parts << QStringLiteral("\"%1\" (%2 %3)")
                         .arg(QString::fromStdString(id),
                              numbers.size() == 1 ? QString::fromUtf8("línea") : QString::fromUtf8("líneas"),
                              numbers.join(QStringLiteral(", ")));
        BLOG_WARN(log(), "Basket pegado rechazado: trae {} baskets", baskets.size());
        Notifier::INSTANCE().notifyError(
            kTitle, QString::fromUtf8("Las órdenes pegadas son de %1 baskets: %2. Pegue un basket a la vez.")
                        .arg(baskets.size())
                        .arg(parts.join(QStringLiteral(", "))));
        return std::nullopt;
    }
    // orders(0) exists because an empty basket has already returned above.
    basket.set_basketid(basket.orders(0).basketid());
    basket.set_account(basket.orders(0).account());
    return basket;
}

std::optional<messages::Basket> OrdersHelper::pastedBasket(BasketColumn basketColumn) {
    std::optional<messages::Basket> basket;
    // The result is assigned only when the call returns, so after an exception the basket is still
    // empty and the caller gets none.
    logAndContinue(log(), "pastedBasket", [&] { basket = createOrdersFromClipboard(basketColumn); });
    return basket;
}

std::optional<messages::Order> OrdersHelper::createOrderFromString(const QString& line, int lineNumber,
                                                                   BasketColumn basketColumn) {
    // Comes before the cell count, so a header is skipped silently even when it has fewer columns
    // than an order needs.
    if (isHeaderRow(line))
        return std::nullopt;
    const auto tell = [lineNumber](const QString& title, const QString& message) {
        Notifier::INSTANCE().notifyError(title, numbered(lineNumber, message));
    };
    QStringList cells = line.split(QLatin1Char('\t'));
    // Empty cells at the end do not count: 16 cells with the last two empty are 14 and pass, but
    // if SECTYPE is empty too, 13 are left and the line is refused.
    while (!cells.isEmpty() && cells.back().isEmpty())
        cells.removeLast();
    if (cells.size() < kMinCells) {
        tell(kTitle, QStringLiteral("Fila inválida: columnas insuficientes -> ") + line);
        return std::nullopt;
    }

    const QString sideText = trimmed(cells[0]);
    // Read outside the try because the handler at the end names the symbol in the log.
    const QString symbol = trimmed(cells[1]);
    try {
        const auto side = valueNamed<messages::Side>(sideText);
        if (!side) {
            tell(kTitle, quoted(QStringLiteral("Side inválido"), sideText, symbol));
            return std::nullopt;
        }
        const auto destination =
            requireValue<messages::SecurityExchangeRouting>(cells[2], QStringLiteral("Destino inválido"), symbol);

        const double quantity = numberCell(cells[3], QStringLiteral("Cantidad"), false, false);
        // A minus sign has already been refused by numberCell, so this is for zero. Written as a
        // negated test, it would also stop a NaN.
        if (!(quantity > 0))
            throw LineFailure(quoted(QStringLiteral("Cantidad no positiva"), cells[3], symbol));

        const QString account = trimmed(cells[4]);
        messages::StrategyOrder strategy = messages::NONE_STRATEGY;
        // An empty cell keeps NONE_STRATEGY; a name that is not known refuses the line rather than
        // falling back to it.
        if (!cells[5].isEmpty()) {
            const QString name = trimmed(cells[5]);
            const auto named = valueNamed<messages::StrategyOrder>(name);
            if (!named) {
                tell(QStringLiteral("Error en el nombre de la estrategia"), name);
                return std::nullopt;
            }
            strategy = *named;
        }
        // Spread and limit may be negative, the price below may not; for all three an empty cell
        // is 0.
        const double spread = numberCell(cells[6], QStringLiteral("Spread"), true, true);
        const double limit = numberCell(cells[7], QString::fromUtf8("Límite"), true, true);
        const auto broker = valueNamed<messages::ExecBroker>(trimmed(cells[8]));
        if (!broker) {
            tell(kTitle, quoted(QStringLiteral("Broker inválido"), cells[8], symbol));
            return std::nullopt;
        }
        const double price = numberCell(cells[9], QStringLiteral("Precio"), true, false);
        // A percentage may carry its sign ("10%"); the cell's text goes out as written.
        QString visibleText = trimmed(cells[10]);
        // One sign is taken off the end: "10%" reads as 10, and a lone "%" leaves an empty text,
        // which counts as 0 and so gives no iceberg.
        if (visibleText.endsWith(QLatin1Char('%')))
            visibleText.chop(1);
        const double visible = numberCell(visibleText, QStringLiteral("Porcentaje visible"), true, true);
        // A reference into cells, so the list must stay unchanged until the operator code is
        // copied into the order.
        const QString& codeOperator = cells[11];
        const auto settlType =
            requireValue<messages::SettlType>(cells[12], QStringLiteral("Condición de liquidación inválida"), symbol);
        const auto securityType = requireValue<messages::SecurityType>(
            withoutCr(cells[13]), QStringLiteral("Tipo de instrumento inválido"), symbol);
        const QString basketId = cells.size() > 14 ? withoutCr(cells[14]) : QString();
        // Blanks alone count as no basket. With an optional column the order simply goes on
        // without a usable id.
        if (trimmed(basketId).isEmpty() && basketColumn == BasketColumn::Required)
            throw LineFailure(QStringLiteral("Falta el basket de la orden para símbolo ") + symbol);
        messages::ExStrategy exStrategy = messages::NO_STRATEGY;
        if (cells.size() > 15 && !cells[15].isEmpty())
            exStrategy = requireValue<messages::ExStrategy>(withoutCr(cells[15]),
                                                            QStringLiteral("Estrategia de ejecución inválida"), symbol);

        Clock clock;
        {
            std::lock_guard lock(seams().mutex);
            clock = seams().clock;
        }
        // Filled only after every cell has been read, so a line refused for a cell never draws an
        // identifier.
        messages::Order order;
        order.set_ordtype(messages::LIMIT);
        order.set_ordstatus(messages::PENDING_NEW);
        order.set_handlinst(messages::PRIVATE_ORDER);
        // Without a session, or with one that has no user name yet, the operator is left empty and
        // the line is still read.
        const SessionSettings* handed = session().get();
        order.set_operator_(handed ? handed->username().value_or(QString()).toStdString() : std::string());
        order.set_id(IDGenerator::getID());
        *order.mutable_time() = clock ? clock() : TimeGenerator::getTimeProto();
        order.set_side(*side);
        order.set_symbol(symbol.toStdString());
        order.set_securityexchange(destination);
        // In the market's currency, as the question says: no line names one.
        if (const auto currency = TicketRules::fallbackCurrency(destination))
            order.set_currency(*currency);
        order.set_orderqty(quantity);
        order.set_account(account.toStdString());
        order.set_strategyorder(strategy);
        order.set_spread(spread);
        order.set_limit(limit);
        order.set_broker(*broker);
        order.set_price(price);
        // At zero or below, both iceberg fields stay unset. Above it, the visible quantity follows
        // the rule for pasted orders, which is a separate function from the ticket's, and the
        // percentage goes out as the cell's own text, sign included.
        if (visible > 0) {
            order.set_maxfloor(IcebergRules::pastedVisible(quantity, visible));
            order.set_icebergpercentage(cells[10].toStdString());
        }
        order.set_codeoperator(codeOperator.toStdString());
        order.set_settltype(settlType);
        order.set_securitytype(securityType);
        order.set_basketid(basketId.toStdString());
        order.set_exstrategy(exStrategy);

        // Runs last because the check is given the finished order; a field set after this point
        // would go out unchecked.
        OrderCheck check;
        {
            std::lock_guard lock(seams().mutex);
            check = seams().check;
        }
        if (const QString why = check ? check(order) : QString(); !why.isEmpty()) {
            BLOG_WARN(log(), "Orden pegada rechazada: {}", LogText::escaped(why.toStdString()));
            tell(kTitle, why);
            return std::nullopt;
        }
        return order;
    } catch (const LineFailure& e) {
        BLOG_ERROR(log(), "Fila descartada ({}): {}", LogText::escaped(symbol.toStdString()),
                   LogText::escaped(e.what()));
        tell(kTitle, e.message);
        return std::nullopt;
    }
}

// The tests run in the order account, destination, broker, strategy, and the first that fails
// gives the reason; later ones are not reported.
std::optional<QString> OrdersHelper::unauthorisedReason(const messages::Order& order,
                                                        const std::optional<messages::User>& user) {
    const QString symbol = QString::fromStdString(order.symbol());
    if (!user)
        return QStringLiteral("Sin usuario conectado: orden no aceptada para símbolo ") + symbol;

    const QString account = QString::fromStdString(order.account());
    // "Todas" stands for all accounts in the filters; it is no account to trade in.
    const bool ownAccount = std::any_of(user->account().begin(), user->account().end(), [&](const std::string& a) {
        // The user's accounts are trimmed before the comparison but the order's is not, so the
        // order must carry its account already trimmed, as createOrderFromString does.
        const QString mine = trimmed(QString::fromStdString(a));
        return !mine.isEmpty() && mine.compare(QLatin1String("todas"), Qt::CaseInsensitive) != 0 && mine == account;
    });
    if (!ownAccount)
        return quoted(QStringLiteral("Cuenta no autorizada"), account, symbol);

    const auto& roles = user->roles();
    // The destination has no exception: it must be among the roles for every order, and a user
    // with an empty list can send to none.
    if (!contains(roles.destinorouting(), order.securityexchange()))
        return quoted(QStringLiteral("Destino no autorizado"),
                      QString::fromStdString(MessageUtils::enumName(order.securityexchange())), symbol);
    // The house broker and "no strategy" are every user's, as the ticket offers them.
    if (order.broker() != messages::NQ && !contains(roles.broker(), order.broker()))
        return quoted(QStringLiteral("Broker no autorizado"),
                      QString::fromStdString(MessageUtils::enumName(order.broker())), symbol);
    if (order.strategyorder() != messages::NONE_STRATEGY && !contains(roles.strategy(), order.strategyorder()))
        return quoted(QStringLiteral("Estrategia no autorizada"),
                      QString::fromStdString(MessageUtils::enumName(order.strategyorder())), symbol);
    return std::nullopt;
}
