#pragma once
// What an order question says, read from its header and text as the user sees them. The only
// place that knows the layout of those texts: when a question's wording changes, this changes.
#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace question {

// A number in the house convention: "." between thousands, "," before the decimals.
struct Number {
    double value = 0;
    int decimals = 0;  // shown after the ","
};

inline std::optional<Number> readNumber(const QString& text) {
    static const QRegularExpression house(QStringLiteral("^-?\\d{1,3}(\\.\\d{3})*(,\\d+)?$"));
    if (!house.match(text).hasMatch())
        return std::nullopt;
    QString plain = text;
    plain.remove(QLatin1Char('.'));
    const qsizetype comma = plain.indexOf(QLatin1Char(','));
    const int decimals = comma < 0 ? 0 : static_cast<int>(plain.size() - comma - 1);
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = plain.toDouble(&ok);
    return ok ? std::optional(Number{value, decimals}) : std::nullopt;
}

// An amount with its currency's prefix: "$" pesos, "US$" dollars.
struct Money {
    Number number;
    QString currency;  // "CLP", "USD"
};

inline std::optional<Money> readMoney(const QString& text) {
    const bool dollars = text.startsWith(QLatin1String("US$"));
    if (!dollars && !text.startsWith(QLatin1Char('$')))
        return std::nullopt;
    const auto n = readNumber(text.mid(dollars ? 3 : 1));
    if (!n)
        return std::nullopt;
    return Money{*n, dollars ? QStringLiteral("USD") : QStringLiteral("CLP")};
}

// One order as a question lists it. Raw texts are kept so a message can quote them.
struct Order {
    QString side;  // "Compra", "Venta", "Venta corta"
    QString quantity;
    QString symbol;
    QString price;
    QString total;  // empty when the question gives none for the order
    // "Cuenta", "Destino", "Moneda", "Estrategia", "Spread", "Límite", "Visible", in the order shown.
    std::vector<std::pair<QString, QString>> items;

    std::optional<QString> item(const QString& key) const {
        for (const auto& [k, v] : items)
            if (k == key)
                return v;
        return std::nullopt;
    }
};

struct Question {
    enum class Kind { Unreadable, NewOrders, Cancels, Replace, Basket };
    Kind kind = Kind::Unreadable;
    QString basketId;           // the basket a basket's question names; empty: none
    std::vector<Order> orders;  // the new orders, the cancelled ones, or the replaced one
    int count = -1;             // the count the first line names (several orders); -1: none
    QString totalAmount;        // "Monto total: ..." of several new orders; empty: none
    // Replace: the new values ("Cantidad", "Precio", "Spread", "Límite", "Visible").
    std::vector<std::pair<QString, QString>> changes;
    QStringList problems;  // what could not be read
};

// " - "-joined "Key: value" items; false when one is not of that form.
inline bool readItems(const QString& text, std::vector<std::pair<QString, QString>>& out) {
    if (text.isEmpty())
        return true;
    for (const QString& part : text.split(QStringLiteral(" - "))) {
        const qsizetype colon = part.indexOf(QStringLiteral(": "));
        if (colon <= 0)
            return false;
        out.emplace_back(part.left(colon), part.mid(colon + 2));
    }
    return true;
}

inline const QString kSides = QStringLiteral("Compra|Venta corta|Venta");

// "{side} {qty} {SYMBOL} a {price}" then " - " items.
inline std::optional<Order> readListed(const QString& text) {
    static const QRegularExpression line(QStringLiteral("^(%1) (\\S+) (\\S+) a (\\S+)(?: - (.*))?$").arg(kSides));
    const auto m = line.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    Order o{m.captured(1), m.captured(2), m.captured(3), m.captured(4), {}, {}};
    if (!readItems(m.captured(5), o.items))
        return std::nullopt;
    return o;
}

inline Question read(const QString& header, const QString& text) {
    Question q;
    const QStringList lines = text.split(QLatin1Char('\n'));
    static const QRegularExpression single(QStringLiteral("^¿Desea enviar la nueva orden de (%1) \\?$").arg(kSides));
    static const QRegularExpression several(QStringLiteral("enviar (\\d+) (?:órdenes|orden)\\b"));
    static const QRegularExpression cancels(QStringLiteral("^Se cancelarán? (\\d+) (?:órdenes|orden)\\b"));
    static const QRegularExpression numbered(QStringLiteral("^(\\d+)\\. (.*)$"));
    static const QRegularExpression execAll(QStringLiteral("^¿Enviar las órdenes pendientes del basket \"(.*)\"\\?$"));
    static const QRegularExpression execCount(
        QStringLiteral("^(\\d+) (?:órdenes|orden) por un monto total de (\\S+)$"));
    static const QRegularExpression basket(
        QStringLiteral("^¿Enviar el basket \"(.*)\" con (\\d+) (?:órdenes|orden)\\?$"));
    auto problem = [&](const QString& what) { q.problems << what; };
    // "k. ..." order lines from line `from` on, and "Monto total: ..." among them.
    auto listed = [&](int from) {
        int n = 0;
        for (int k = from; k < lines.size(); ++k) {
            if (lines[k].startsWith(QStringLiteral("Monto total: "))) {
                q.totalAmount = lines[k].mid(13);
                continue;
            }
            const auto m = numbered.match(lines[k]);
            if (!m.hasMatch())
                continue;  // a line about the whole (accounts, amounts) carries no order field
            if (m.captured(1).toInt() != ++n)
                problem(QStringLiteral("line %1 numbered %2").arg(k + 1).arg(m.captured(1)));
            if (const auto o = readListed(m.captured(2)))
                q.orders.push_back(*o);
            else
                problem(QStringLiteral("line %1 not \"{k}. {side} {qty} {SYMBOL} a {price} - Cuenta: ...\": \"%2\"")
                            .arg(k + 1)
                            .arg(lines[k]));
        }
    };

    if (const auto m = single.match(header); m.hasMatch()) {
        q.kind = Question::Kind::NewOrders;
        static const QRegularExpression first(QStringLiteral("^(\\S+) (\\S+) a (\\S+) , Total: (\\S+)$"));
        const auto f = first.match(lines.value(0));
        if (!f.hasMatch()) {
            problem(QStringLiteral("first line not \"{qty} {SYMBOL} a {price} , Total: {total}\": \"%1\"")
                        .arg(lines.value(0)));
            return q;
        }
        Order o{m.captured(1), f.captured(1), f.captured(2), f.captured(3), f.captured(4), {}};
        for (int k = 1; k < lines.size(); ++k)
            if (!readItems(lines[k], o.items))
                problem(QStringLiteral("line %1 not \" - \"-joined items: \"%2\"").arg(k + 1).arg(lines[k]));
        q.orders.push_back(o);
        return q;
    }
    // "Exec All": the basket's pending orders, their count and amount on the second line.
    if (const auto m = execAll.match(lines.value(0)); m.hasMatch()) {
        q.kind = Question::Kind::NewOrders;
        q.basketId = m.captured(1);
        if (const auto c = execCount.match(lines.value(1)); c.hasMatch()) {
            q.count = c.captured(1).toInt();
            q.totalAmount = c.captured(2);
        } else {
            problem(QStringLiteral("second line not \"{n} órdenes por un monto total de {amount}\": \"%1\"")
                        .arg(lines.value(1)));
        }
        listed(2);
        return q;
    }
    // A pasted basket: one Basket message with every order listed.
    if (const auto m = basket.match(lines.value(0)); m.hasMatch()) {
        q.kind = Question::Kind::Basket;
        q.basketId = m.captured(1);
        q.count = m.captured(2).toInt();
        listed(1);
        return q;
    }
    const auto cancel = cancels.match(lines.value(0));
    const auto many = several.match(lines.value(0));
    if (cancel.hasMatch() || many.hasMatch()) {
        q.kind = cancel.hasMatch() ? Question::Kind::Cancels : Question::Kind::NewOrders;
        const auto& c = cancel.hasMatch() ? cancel : many;
        q.count = c.captured(1).toInt();
        listed(1);
        return q;
    }
    if (lines.value(0).startsWith(QStringLiteral("Orden: "))) {
        q.kind = Question::Kind::Replace;
        if (const auto o = readListed(lines[0].mid(7)))
            q.orders.push_back(*o);
        else
            problem(QStringLiteral("first line not \"Orden: {side} {qty} {SYMBOL} a {price} - Cuenta: ...\": \"%1\"")
                        .arg(lines[0]));
        if (!readItems(lines.value(1), q.changes) || lines.size() != 2)
            problem(
                QStringLiteral("second line not \"Cantidad: {qty} - Precio: {price}\": \"%1\"").arg(lines.value(1)));
        return q;
    }
    problem(QStringLiteral("reads as no order question"));
    return q;
}

}  // namespace question
