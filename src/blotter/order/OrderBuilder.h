#pragma once

#include "blotter/order/TicketForm.h"

#include "routing.pb.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <string>

// The result of building an order from the ticket: the order, or the text to show under
// OrderBuilder::kErrorTitle (and, for a form that could not be read, what failed, for the log).
struct FormResult {
    std::optional<messages::Order> order;
    QString error;
    std::string detail;

    bool ok() const { return order.has_value(); }
};

// Turns the ticket's form into a new order (not yet sent) and validates it.
class OrderBuilder {
public:
    using Clock = std::function<QDateTime()>;

    static constexpr const char* kErrorTitle = "Error";
    static constexpr const char* kMissingFields = "Faltan campos por completar";
    static constexpr const char* kQuantityNotPositive = "La cantidad debe ser mayor que cero";
    static constexpr const char* kPriceNotPositive = "El precio debe ser mayor que cero para una orden no de mercado.";

    // The machine's clock.
    static QDateTime systemClock();

    // The order of the form: selections, three fresh identifiers, `operator` = username,
    // `time` = now, `riskRate`/`effectiveTime`/`expireTime` from the spinners (today in
    // America/Santiago at h:m:00, both taken from clock), the iceberg's visible quantity.
    // Fails with kMissingFields (unreadable or missing input, an empty symbol included),
    // then kQuantityNotPositive, then kPriceNotPositive (not for MARKET, nor for the BEST,
    // TRAILING, OCO and VWAP strategies). The outgoing gate checks the rest (bounds, the tick
    // grid, the user's rights). What made a form unreadable is logged.
    static FormResult formToOrder(const TicketForm& form, const QString& username, const Clock& clock = systemClock);

    // The visible quantity of the ticket's iceberg (IcebergRules::ticketVisible).
    static double maxFloor(double quantity, double percent);

    // A number as typed: blanks around it ignored, "." before the decimals, an optional
    // exponent; none for anything else (grouping marks, NaN and infinities included).
    static std::optional<double> readNumber(const QString& text);
};
