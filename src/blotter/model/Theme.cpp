/*
 * Turns a level, status, owner or side into colours, a font or a style class name. It keeps no
 * state, so a result depends on the arguments alone. An empty result or an invalid colour leaves
 * the style sheet's look in place, which is why several day branches return early. Order status,
 * book level and pane level colours fall back on buyOrderText and sellOrderText, so a change to
 * those two shows in all of them.
 */
#include "blotter/model/Theme.h"

#include "notification.pb.h"
#include "routing.pb.h"

// Levels are grouped as in consoleRow, ERROR together with FATAL; a level moved here has to move
// there too, or class and colours disagree.
QString Theme::consoleRowClass(int level) {
    switch (level) {
    case messages::SUCCESS:
        return QStringLiteral("row-success");
    case messages::ERROR:
    case messages::FATAL:
        return QStringLiteral("row-error");
    case messages::WARN:
        return QStringLiteral("row-warn");
    default:
        return QStringLiteral("row-info");
    }
}

Theme::Colors Theme::consoleRow(int level, bool day) {
    // Empty Colors holds two invalid colours, so valid() is false for it.
    if (day)
        return {};
    switch (level) {
    case messages::SUCCESS:
        return {QColor(0x00, 0x80, 0x00), QColor(Qt::white)};  // CSS "green"
    case messages::ERROR:
    case messages::FATAL:
        return {QColor(0xc6, 0x28, 0x28), QColor(Qt::white)};  // a red white text reads on
    case messages::WARN:
        return {QColor(0xff, 0xa5, 0x00), QColor(Qt::black)};
    default:
        return {QColor(0x00, 0x00, 0xff), QColor(Qt::white)};
    }
}

Theme::Colors Theme::brokerCell(bool ownBroker, bool day) {
    // An own broker keeps its blue in both styles; the third value makes it bold at night only,
    // the fourth centres it in both.
    if (ownBroker)
        return {QColor(0x2b, 0x31, 0x78), QColor(Qt::white), !day, true};
    if (day)
        return {};
    // The background stays invalid so that the row's own colour shows through, yet valid() holds
    // because the text colour is set.
    return {QColor(), QColor(Qt::white), true, true};
}

Theme::Colors Theme::bestBid(bool day) {
    if (day)
        return {};
    return {QColor(0x22, 0x9f, 0x26), QColor(Qt::black)};
}

Theme::Colors Theme::bestOffer(bool day) {
    if (day)
        return {};
    return {QColor(0xc1, 0x29, 0x2a), QColor(Qt::white)};
}

std::optional<QFont> Theme::bookNumberFont(bool day) {
    if (day)
        return std::nullopt;
    QFont font;
    font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("Menlo"), QStringLiteral("SF Mono"),
                      QStringLiteral("Courier New"), QStringLiteral("monospace")});
    // Steers Qt's fallback to a fixed-width face when none of the listed families is installed, so
    // that digits still line up.
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(12);
    return font;
}

// Buy and sell texts stand out at least 4.5:1 from every row colour of their style: light on the
// night's dark rows, dark on the day's white and grey ones.
QColor Theme::buyOrderText(bool day) { return day ? QColor(0x1b, 0x5e, 0x20) : QColor(0x4c, 0xd9, 0x64); }

QColor Theme::sellOrderText(bool day) { return day ? QColor(0xa3, 0x15, 0x15) : QColor(0xff, 0x70, 0x70); }

QColor Theme::bidText(bool day) { return day ? QColor(0x1b, 0x5e, 0x20) : QColor(0x18, 0xfc, 0x00); }

// Equal to sellOrderText in both styles but written out separately: a change to one does not reach
// the other.
QColor Theme::askText(bool day) { return day ? QColor(0xa3, 0x15, 0x15) : QColor(0xff, 0x70, 0x70); }

QColor Theme::orderStatusText(int status, bool day) {
    switch (status) {
    case messages::NEW:
        return day ? QColor(0x00, 0x5f, 0x8f) : QColor(0x00, 0xbf, 0xff);
    // The side is not known here, so a filled sell order also shows in the buy green.
    case messages::FILLED:
        return buyOrderText(day);
    case messages::PARTIALLY_FILLED:
        return day ? QColor(0x72, 0x5c, 0x00) : QColor(0xe7, 0xcb, 0x0d);
    case messages::REJECTED:
    case messages::CANCELED:
        return sellOrderText(day);
    case messages::REPLACED:
        return day ? QColor(0x87, 0x3a, 0x00) : QColor(0xf5, 0x90, 0x42);
    default:
        return {};
    }
}

Theme::BookLevel Theme::bookLevel(BookSideModel::Side side, int column, BookSideModel::Owner owner, bool day) {
    const bool bid = side == BookSideModel::Side::Bid;
    const QColor white(0xff, 0xff, 0xff);
    switch (owner) {
    case BookSideModel::Owner::HouseAccount:
        return {bid ? QColor(0x05, 0x67, 0x74) : QColor(0x45, 0x05, 0x74), QColor(0x14, 0xe8, 0xcf), white};
    case BookSideModel::Owner::OwnAccount:
        return {bid ? QColor(0x3e, 0x78, 0x2b) : QColor(0x8b, 0x3a, 0x3a), QColor(0x85, 0x67, 0x14), white};
    case BookSideModel::Owner::HouseOperator:
        // The offer swaps the bid's pair: blue with a red border on the bid, red with a blue
        // border on the offer.
        return {bid ? QColor(0x2b, 0x31, 0x78) : QColor(0xe0, 0x19, 0x19),
                bid ? QColor(0xe0, 0x19, 0x19) : QColor(0x2b, 0x31, 0x78), white};
    // Plain levels alone go on to the code below, where the style and the column count.
    case BookSideModel::Owner::Plain:
        break;
    }
    if (bid)
        return {QColor(), QColor(), buyOrderText(day)};
    // The offer's quantity a shade apart from its price, further from the row colour.
    if (column == BookSideModel::SizeColumn)
        return {QColor(), QColor(), day ? QColor(0x9c, 0x14, 0x14) : QColor(0xff, 0x7a, 0x7a)};
    return {QColor(), QColor(), sellOrderText(day)};
}

QColor Theme::selectedLevelText(BookSideModel::Side side) {
    return side == BookSideModel::Side::Bid ? QColor(0x9b, 0xe7, 0xa4) : QColor(0xff, 0xb3, 0xb3);
}

Theme::BookLevel Theme::paneLevel(BookSideModel::Side side, BookSideModel::Owner owner, bool day) {
    const QColor white(0xff, 0xff, 0xff);
    switch (owner) {
    case BookSideModel::Owner::OwnAccount:
        return {QColor(0x3e, 0x78, 0x2b), QColor(0x85, 0x67, 0x14), white};
    case BookSideModel::Owner::HouseOperator:
        return {QColor(0x2b, 0x31, 0x78), QColor(0xe0, 0x19, 0x19), white};
    // Unlike bookLevel, a pane does not highlight the house account: its levels look like plain
    // ones.
    case BookSideModel::Owner::HouseAccount:
    case BookSideModel::Owner::Plain:
        break;
    }
    return {QColor(), QColor(), side == BookSideModel::Side::Bid ? buyOrderText(day) : sellOrderText(day)};
}
