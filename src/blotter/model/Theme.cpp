#include "blotter/model/Theme.h"

#include "notification.pb.h"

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
    if (day)
        return {};
    switch (level) {
    case messages::SUCCESS:
        return {QColor(0x00, 0x80, 0x00), QColor(Qt::white)};  // CSS "green"
    case messages::ERROR:
    case messages::FATAL:
        return {QColor(0xff, 0x00, 0x00), QColor(Qt::white)};
    case messages::WARN:
        return {QColor(0xff, 0xa5, 0x00), QColor(Qt::black)};
    default:
        return {QColor(0x00, 0x00, 0xff), QColor(Qt::white)};
    }
}

Theme::Colors Theme::brokerCell(bool ownBroker, bool day) {
    if (ownBroker)
        return {QColor(0x2b, 0x31, 0x78), QColor(Qt::white), !day, true};
    if (day)
        return {};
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
    return {QColor(0xc1, 0x29, 0x2a), QColor(Qt::black)};
}

std::optional<QFont> Theme::bookNumberFont(bool day) {
    if (day)
        return std::nullopt;
    QFont font;
    font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("Menlo"), QStringLiteral("SF Mono"),
                      QStringLiteral("Courier New"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(12);
    return font;
}

QColor Theme::buyOrderText(bool day) { return day ? QColor(0x21, 0x98, 0x24) : QColor(0x23, 0xa1, 0x26); }

QColor Theme::sellOrderText(bool) { return QColor(0xde, 0x29, 0x2c); }

QColor Theme::bidText(bool day) { return day ? QColor(0x3d, 0x86, 0x36) : QColor(0x18, 0xfc, 0x00); }

QColor Theme::askText(bool) { return QColor(0xe5, 0x06, 0x06); }

Theme::BookLevel Theme::bookLevel(BookSideModel::Side side, int column, BookSideModel::Owner owner) {
    const bool bid = side == BookSideModel::Side::Bid;
    const QColor white(0xff, 0xff, 0xff);
    switch (owner) {
    case BookSideModel::Owner::HouseAccount:
        return {bid ? QColor(0x05, 0x67, 0x74) : QColor(0x45, 0x05, 0x74), QColor(0x14, 0xe8, 0xcf), white};
    case BookSideModel::Owner::OwnAccount:
        return {bid ? QColor(0x3e, 0x78, 0x2b) : QColor(0x8b, 0x3a, 0x3a), QColor(0x85, 0x67, 0x14), white};
    case BookSideModel::Owner::HouseOperator:
        return {bid ? QColor(0x2b, 0x31, 0x78) : QColor(0xe0, 0x19, 0x19),
                bid ? QColor(0xe0, 0x19, 0x19) : QColor(0x2b, 0x31, 0x78), white};
    case BookSideModel::Owner::Plain:
        break;
    }
    if (bid)
        return {QColor(), QColor(), QColor(0x00, 0x80, 0x00)};  // CSS "green"
    return {QColor(), QColor(),
            column == BookSideModel::SizeColumn ? QColor(0xdb, 0x28, 0x2c) : QColor(0xdb, 0x29, 0x2b)};
}

Theme::BookLevel Theme::paneLevel(BookSideModel::Side side, BookSideModel::Owner owner) {
    const QColor white(0xff, 0xff, 0xff);
    switch (owner) {
    case BookSideModel::Owner::OwnAccount:
        return {QColor(0x3e, 0x78, 0x2b), QColor(0x85, 0x67, 0x14), white};
    case BookSideModel::Owner::HouseOperator:
        return {QColor(0x2b, 0x31, 0x78), QColor(0xe0, 0x19, 0x19), white};
    case BookSideModel::Owner::HouseAccount:
    case BookSideModel::Owner::Plain:
        break;
    }
    return {QColor(), QColor(), side == BookSideModel::Side::Bid ? QColor(0x00, 0x80, 0x00) : QColor(0xff, 0x00, 0x00)};
}
