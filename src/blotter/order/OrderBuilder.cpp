/*
 * Fills a routing order from the ticket's fields in one pass and stops at the first field that
 * does not read. The small readers in the unnamed namespace throw Missing and formToOrder catches
 * it, so the fields are set in a straight line with no test after each. Quantity and price are
 * judged only once the whole order is filled, so an unreadable field is told before a zero
 * quantity, and a zero quantity before a zero price. Nothing is kept between calls but the logger
 * and the compiled number pattern.
 */
#include "blotter/order/OrderBuilder.h"

#include "blotter/base/SessionSettings.h"
#include "blotter/order/IcebergRules.h"
#include "blotter/order/NumberText.h"
#include "blotter/order/TicketRules.h"
#include "module/protocolbuff/generator/IDGenerator.h"
#include "module/protocolbuff/generator/TimeGenerator.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/ProtoConverter.h"

#include <QtCore/QRegularExpression>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.LanzadorController");
    return logger;
}

// readNumber takes no grouping marks, so the commas come out first: "1,745.50" reads as 1745.5.
// Price and quantity pass through here; spread and limit do not, so a comma in those refuses the
// form.
QString withoutCommas(const QString& text) {
    QString s = text;
    s.remove(u',');
    return s;
}

// A reason to refuse the form: "Faltan campos por completar", with what failed for the log.
struct Missing {
    std::string detail;
};

double number(const QString& text, const char* field) {
    const auto value = OrderBuilder::readNumber(text);
    if (!value)
        throw Missing{std::string(field) + ": '" + text.toStdString() + "' no es un número"};
    return *value;
}

// Throws Missing when nothing is selected, so it belongs inside a try that catches it, as in
// formToOrder.
template <typename T>
T required(const std::optional<T>& value, const char* field) {
    if (!value)
        throw Missing{std::string(field) + " sin selección"};
    return *value;
}

// Today (in the exchange's zone) at h:m:00, as protocol seconds.
google::protobuf::Timestamp todayAt(const QDate& today, int hour, int minute, const char* field) {
    // Tested before the QTime is built: QTime(24, 0, 0) is invalid, and QDateTime would put
    // midnight in its place without complaint.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        throw Missing{std::string(field) + ": hora fuera de rango " + std::to_string(hour) + ":" +
                      std::to_string(minute)};
    const QTimeZone& zone = SessionSettings::zone();
    // A wall time inside a daylight-saving gap comes out moved past the gap.
    const QDateTime at(today, QTime(hour, minute, 0), zone);
    google::protobuf::Timestamp stamp;
    stamp.set_seconds(at.toSecsSinceEpoch());
    stamp.set_nanos(0);
    return stamp;
}

// A fresh identifier that differs from the ones already drawn for this order.
std::string freshId(std::initializer_list<const std::string*> taken) {
    // Draws again until the id equals none of those passed in. Only the ids of this one order are
    // compared, not those of other orders.
    for (;;) {
        std::string id = IDGenerator::getID();
        bool clash = false;
        for (const auto* t : taken)
            clash = clash || *t == id;
        if (!clash)
            return id;
    }
}

}  // namespace

QDateTime OrderBuilder::systemClock() { return QDateTime::currentDateTimeUtc(); }

std::optional<double> OrderBuilder::readNumber(const QString& text) {
    // The pattern settles the accepted forms before any conversion: "5.", ".5" and "1e3" pass,
    // while "1,5", "nan" and an empty text do not.
    static const QRegularExpression syntax(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString t = TicketRules::trim(text);
    if (!syntax.match(t).hasMatch())
        return std::nullopt;
    std::string s = t.toStdString();
    // std::from_chars takes a leading minus but not a leading plus, so "+5" has to become "5".
    if (s.front() == '+')
        s.erase(0, 1);
    double value = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // A text can fit the pattern and still not fit a double: "1e999" ends here with an
    // out-of-range error. The pointer test makes sure that the whole text was used.
    if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double OrderBuilder::maxFloor(double quantity, double percent) {
    return IcebergRules::ticketVisible(quantity, percent);
}

FormResult OrderBuilder::formToOrder(const TicketForm& form, const QString& username, const Clock& clock) {
    messages::Order o;
    try {
        o.set_codeoperator(required(form.cOperador, "Cod. Operador").toStdString());
        o.set_account(required(form.acAccount, "Cuenta").toStdString());
        // The clock is read once, so the order's time and the day used for the start and end hours
        // come from the same instant, even around midnight.
        const QDateTime now = clock();
        *o.mutable_time() = TimeGenerator::fromEpochMillis(now.toMSecsSinceEpoch());
        o.set_id(IDGenerator::getID());

        // The selected text goes through ProtoConverter first; what comes back has to be a name of
        // the Side enum or the form is refused.
        const std::string sideName =
            ProtoConverter::routingEncryptStatus(required(form.sideOrder, "Lado").toStdString());
        messages::Side side{};
        if (!messages::Side_Parse(sideName, &side))
            throw Missing{"Lado desconocido: " + sideName};
        o.set_side(side);
        o.set_tif(required(form.tifOrder, "TIF"));
        o.set_ordtype(required(form.typeOrder, "Tipo"));
        o.set_settltype(required(form.settltypeOrder, "Liquidación"));
        // A missing broker does not refuse the form; NQ takes its place.
        o.set_broker(form.brokerOrder.value_or(messages::NQ));
        o.set_handlinst(required(form.handInstOrder, "HandInst"));
        o.set_securityexchange(required(form.secExchOrder, "Sec. Exch"));
        // freshId compares with what the order already holds, so the id must be set before
        // orderid, and both before execid.
        o.set_orderid(freshId({&o.id()}));
        o.set_execid(freshId({&o.id(), &o.orderid()}));
        o.set_operator_(username.toStdString());

        // The ticket hands plain number texts ("6.5", "1745.5").
        if (!form.spread.isEmpty())
            o.set_spread(number(form.spread, "Spread"));
        if (!form.limit.isEmpty())
            o.set_limit(number(form.limit, "Limit"));
        // An empty price is not an unreadable one: it leaves price() at 0, which the last check
        // refuses unless this kind of order needs no price.
        if (!form.priceOrder.isEmpty())
            o.set_price(number(withoutCommas(form.priceOrder), "Precio"));

        // "Today" is the exchange's day, whatever zone the machine runs in.
        const QDate today = now.toTimeZone(SessionSettings::zone()).date();
        // A start time needs both spinners; with just one of them, neither the start time nor the
        // risk rate is set. With both, the slice becomes compulsory too.
        if (form.hourSpinnerEffective && form.minuteSpinnerEffective) {
            o.set_riskrate(required(form.slice, "Minutos"));
            *o.mutable_effectivetime() =
                todayAt(today, *form.hourSpinnerEffective, *form.minuteSpinnerEffective, "Hora Inicio");
        }
        if (form.hourSpinnerExpire && form.minuteSpinnerExpire)
            *o.mutable_expiretime() =
                todayAt(today, *form.hourSpinnerExpire, *form.minuteSpinnerExpire, "Hora Termino");

        o.set_lastpx(0);
        o.set_avgprice(0);
        o.set_icebergpercentage("");
        o.set_cumqty(0);
        o.set_maxfloor(0);
        o.set_leaves(0);
        // An empty quantity throws in number() and so ends as kMissingFields; "0" reads well and
        // is refused further down as not positive.
        o.set_orderqty(number(withoutCommas(form.quantity), "Cantidad"));
        o.set_securitytype(required(form.securityType, "Clase"));
        if (form.currency)
            o.set_currency(*form.currency);
        if (form.strategOrder)
            o.set_strategyorder(*form.strategOrder);

        const QString symbol = TicketRules::trim(form.ticket);
        if (symbol.isEmpty())
            throw Missing{"Instrumento vacío"};
        o.set_symbol(symbol.toStdString());

        // Must come after the quantity is set, as the visible part is worked out from it. It
        // replaces the zero maxfloor and the empty percentage written above.
        if (!form.iceberg.isEmpty()) {
            // The visible percentage as typed ("12,5" or "12.5" is 12.5 %), with or without "%".
            QString percent = form.iceberg;
            percent.remove(u'%');
            const auto read = NumberText::typed(percent);
            if (!read || !std::isfinite(read->toDouble()))
                throw Missing{"Visible %: '" + form.iceberg.toStdString() + "' no es un número"};
            const double q = o.orderqty();
            o.set_maxfloor(maxFloor(q, read->toDouble()));
            o.set_icebergpercentage(form.iceberg.toStdString());
        }
    } catch (const Missing& missing) {
        // The user sees the general text, while the detail names the field and what was typed.
        // Exceptions other than Missing pass on to the caller.
        BLOG_ERROR(log(), "formToOrder: {}", missing.detail);
        return FormResult{std::nullopt, QString::fromUtf8(kMissingFields), missing.detail};
    }

    if (o.orderqty() <= 0)
        return FormResult{std::nullopt, QString::fromUtf8(kQuantityNotPositive), {}};
    const auto strategy = o.strategyorder();
    // For these types and strategies the price is not tested, but a price that was typed still
    // stays in the order.
    const bool priceFree = o.ordtype() == messages::MARKET || strategy == messages::BEST ||
                           strategy == messages::TRAILING || strategy == messages::OCO || strategy == messages::VWAP;
    if (!priceFree && o.price() <= 0)
        return FormResult{std::nullopt, QString::fromUtf8(kPriceNotPositive), {}};
    // What the broker would refuse (limits, the tick grid, the user's rights) is the gate's.
    return FormResult{std::move(o), {}, {}};
}
