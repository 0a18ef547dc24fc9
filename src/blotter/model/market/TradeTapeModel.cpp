/*
 * Turns trades into table cells for Qt views, while a derived model supplies the rows through
 * tradeCount(), rowTrade() and forEachTexts(). data() checks the index, fetches the row and hands
 * it to cell(), which answers by role with display text, a raw sort value, the arrival number, a
 * broker style or the look. Display texts are formatted by textsOf() when a row first needs them
 * and stay with that row until a limit drops them all. The house's broker code and the broker
 * names are static, so the tapes of a process share them.
 */
#include "blotter/model/market/TradeTapeModel.h"

#include "blotter/base/ShownText.h"
#include <QtCore/QDateTime>
#include <QtGui/QFont>

#include <map>

#include "module/protocolbuff/generator/NumberGenerator.h"
#include "module/protocolbuff/generator/TimeGenerator.h"
#include "module/protocolbuff/ticks/Ticks.h"
#include "module/protocolbuff/utils/Corredoras.h"
#include "module/protocolbuff/utils/Decimal.h"
#include "module/protocolbuff/utils/MessageUtils.h"

namespace {

QString& ownCode() {
    static QString code;
    return code;
}

const std::map<std::string, std::string>& brokers() {
    // Read once, on first use; later calls return the same map.
    static const auto all = Corredoras::getAll();
    return all;
}

// Seconds, then nanoseconds (a negative count borrows from the seconds): finer than the text shows.
qint64 instantNanos(const CompactTrade& trade) {
    // For example, 10 seconds and -1 nanoseconds give 9999999999. A signed 64-bit count reaches
    // about 292 years either side of the epoch.
    return static_cast<qint64>(trade.seconds()) * 1000000000LL + trade.nanos();
}

}  // namespace

TradeTapeModel::TradeTapeModel(Layout layout, const QTimeZone& zone, QObject* parent)
    : QAbstractTableModel(parent), layout_(layout), zone_(zone) {}

// A table has no child rows, so a valid parent gets 0.
int TradeTapeModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : tradeCount(); }

int TradeTapeModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // The settlement column comes last, so leaving it out shifts no other column.
    return layout_.settlementColumn ? SettlTypeColumn + 1 : IdColumn + 1;
}

// Broker classes are worked out from this code at each call and are not part of the kept row
// texts, so a new code needs no texts dropped.
void TradeTapeModel::setOwnBrokerCode(const QString& code) { ownCode() = code; }
QString TradeTapeModel::ownBrokerCode() { return ownCode(); }

QString TradeTapeModel::timeText(const google::protobuf::Timestamp& time, const QTimeZone& zone) {
    return QDateTime::fromMSecsSinceEpoch(TimeGenerator::toEpochMillis(time), zone)
        .toString(QStringLiteral("HH:mm:ss.zzz"));
}

// The tapes read in the Spanish manner ("." between thousands, "," before decimals): the
// house patterns with the es-ES symbols.
QString TradeTapeModel::priceText(messages::SecurityExchangeMarketData source, double price) {
    const auto decimal = Decimal::fromDouble(price);
    // The price itself chooses the pattern, by its tick on that exchange; a price with no Decimal
    // form takes the pattern of a default Decimal.
    DecimalFormat format =
        NumberGenerator::formetByticks(decimal ? Ticks::conversorExdestination(source, *decimal) : Decimal());
    format.setDecimalFormatSymbols(DecimalFormatSymbols{});
    return QString::fromStdString(format.format(price));
}

QString TradeTapeModel::qtyText(messages::SecurityExchangeMarketData source, double qty) {
    DecimalFormat format = NumberGenerator::getFormatNumberMilDec(source);
    format.setDecimalFormatSymbols(DecimalFormatSymbols{});
    return QString::fromStdString(format.format(qty));
}

QString TradeTapeModel::brokerText(const std::string& code) {
    const auto it = brokers().find(code);
    // A code missing from the list is shown as it is.
    return ShownText::of(it == brokers().end() ? code : it->second);
}

QString TradeTapeModel::brokerClass(const std::string& code) {
    // Tested before the list, so the house's code gets "nq" even when the list has it too. The
    // isEmpty() test keeps trades with an empty code from matching while no house code is set.
    if (!ownCode().isEmpty() && QString::fromStdString(code) == ownCode())
        return QStringLiteral("nq");
    return brokers().count(code) ? QStringLiteral("notnq") : QString();
}

QVariant TradeTapeModel::tapeCellLook(int role, bool brokerColumn, bool numberColumn, const QString& styleClass,
                                      bool dayMode) {
    const QString& style = styleClass;
    // The house's cells white and bold on blue; other known brokers bold (white at night).
    switch (role) {
    case Qt::BackgroundRole:
        if (style == QLatin1String("nq"))
            return kOwnBrokerBackground;
        return {};
    case Qt::ForegroundRole:
        // "nq" is white in both modes, because its blue background is too. Another non-empty style
        // is white only at night; by day the empty result leaves the colour to the view.
        if (style == QLatin1String("nq") || (!dayMode && !style.isEmpty()))
            return QColor(Qt::white);
        return {};
    case Qt::FontRole:
        if (!style.isEmpty()) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::TextAlignmentRole:
        if (brokerColumn)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        if (numberColumn)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    default:
        return {};
    }
}

QVariant TradeTapeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case TimeColumn:
        return QStringLiteral("Tiempo");
    case PriceColumn:
        return QStringLiteral("Precio");
    case QtyColumn:
        return QStringLiteral("Cant.");
    case SymbolColumn:
        return QStringLiteral("Instru.");
    case BuyerColumn:
        return QStringLiteral("Compra");
    case SellerColumn:
        return QStringLiteral("Venta");
    case IdColumn:
        return QStringLiteral("id");
    case SettlTypeColumn:
        if (layout_.settlementColumn)
            return QStringLiteral("Liq.");
        return {};
    default:
        return {};
    }
}

QVariant TradeTapeModel::data(const QModelIndex& index, int role) const {
    // The row must be in range before rowTrade() is called: TradeListModel's version indexes its
    // vector without a check.
    if (!index.isValid() || index.row() < 0 || index.row() >= tradeCount())
        return {};
    const RowTrade row = rowTrade(index.row());
    if (row.trade)
        return cell(*row.trade, row, index.column(), role);
    return {};
}

std::size_t TradeTapeModel::rowsWithTexts() const {
    std::size_t n = 0;
    forEachTexts([&n](std::unique_ptr<Texts>& texts) { n += texts ? 1 : 0; });
    return n;
}

// `texts` is the row's own pointer, reached through RowTrade, so filling it here caches the texts
// for the next call. The returned reference lasts until the row goes or the texts are dropped, so
// callers copy the string they need at once.
const TradeTapeModel::Texts& TradeTapeModel::textsOf(const CompactTrade& t, std::unique_ptr<Texts>& texts) const {
    if (texts)
        return *texts;
    // Counted as made, not as held: rows trimmed away took theirs, so this only drops sooner.
    if (textsMade_ >= kMaxRowTexts) {
        // Runs before the new texts are made, as it clears the rows' pointers without exception;
        // afterwards it would drop those too. Visible rows are formatted again when next painted.
        forEachTexts([](std::unique_ptr<Texts>& held) { held.reset(); });
        textsMade_ = 0;
    }
    ++textsMade_;
    // One displayed cell formats the whole row, since a view usually paints the neighbouring cells
    // next. The id is left out and read from the trade each time.
    texts = std::make_unique<Texts>(Texts{
        timeText(t.t(), zone_), priceText(t.securityexchange(), t.price()), qtyText(t.securityexchange(), t.qty()),
        ShownText::of(t.symbol()), brokerText(t.buyer()), brokerText(t.seller()),
        layout_.settlementColumn ? QString::fromStdString(MessageUtils::enumName(t.settltype())) : QString()});
    return *texts;
}

// Sorting reads its text here and not through textsOf(), so comparing all the rows of a long tape
// neither fills the kept texts nor pushes out those on screen.
QString TradeTapeModel::plainText(const CompactTrade& t, int column) const {
    switch (column) {
    case SymbolColumn:
        return ShownText::of(t.symbol());
    case BuyerColumn:
        return brokerText(t.buyer());
    case SellerColumn:
        return brokerText(t.seller());
    case IdColumn:
        // Built from pointer and length, so the id needs no terminating zero.
        return QString::fromUtf8(t.idgenerico().data(), static_cast<qsizetype>(t.idgenerico().size()));
    case SettlTypeColumn:
        return layout_.settlementColumn ? QString::fromStdString(MessageUtils::enumName(t.settltype())) : QString();
    default:
        return {};
    }
}

QVariant TradeTapeModel::cell(const CompactTrade& t, const RowTrade& row, int column, int role) const {
    // Holds for all roles, so a tape without the settlement column gives nothing for it even if
    // asked directly.
    if (column == SettlTypeColumn && !layout_.settlementColumn)
        return {};
    const bool brokerColumn = column == BuyerColumn || column == SellerColumn;
    // Stays empty outside the two broker columns; the roles below test brokerColumn before using
    // it.
    const std::string code = brokerColumn ? (column == BuyerColumn ? t.buyer() : t.seller()) : std::string();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case TimeColumn:
            return textsOf(t, *row.texts).time;
        case PriceColumn:
            return textsOf(t, *row.texts).price;
        case QtyColumn:
            return textsOf(t, *row.texts).qty;
        case SymbolColumn:
            return textsOf(t, *row.texts).symbol;
        case BuyerColumn:
            return textsOf(t, *row.texts).buyer;
        case SellerColumn:
            return textsOf(t, *row.texts).seller;
        case IdColumn:
            return QString::fromUtf8(t.idgenerico().data(), static_cast<qsizetype>(t.idgenerico().size()));
        case SettlTypeColumn:
            return textsOf(t, *row.texts).settlType;
        default:
            return {};
        }
    // Times, prices and quantities go out as numbers, because as text "10,5" would sort before
    // "9,5".
    case SortRole:
        switch (column) {
        case TimeColumn:
            return QVariant::fromValue<qint64>(instantNanos(t));
        case PriceColumn:
            return t.price();
        case QtyColumn:
            return t.qty();
        case BuyerColumn:
        case SellerColumn:
            // The layout decides whether brokers sort by the name shown or by their code; the two
            // orders can differ.
            if (layout_.brokersSortByName)
                return plainText(t, column);
            return QString::fromStdString(code);
        default:
            // The text columns sort by their text.
            return plainText(t, column);
        }
    // TradeSortProxy breaks ties with this number. Trades of one message share it.
    case SequenceRole:
        return QVariant::fromValue<qulonglong>(row.seq);
    case OwnBrokerRole:
        return brokerColumn && !ownCode().isEmpty() && QString::fromStdString(code) == ownCode();
    // TradeSortProxy derives its text colour from this role, so it has to agree with the class
    // passed to tapeCellLook() below.
    case StyleClassRole:
        return brokerColumn ? brokerClass(code) : QString();
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
    case Qt::FontRole:
    case Qt::TextAlignmentRole:
        // Night colours; a tape's sorted view puts its window's style in their place.
        return tapeCellLook(role, brokerColumn, column == PriceColumn || column == QtyColumn,
                            brokerColumn ? brokerClass(code) : QString(), false);
    default:
        return {};
    }
}
