#include "blotter/model/market/TradeListModel.h"

#include <QtCore/QDateTime>
#include <QtGui/QFont>

#include <algorithm>
#include <map>

#include "blotter/base/SessionSettings.h"
#include "module/protocolbuff/generator/NumberGenerator.h"
#include "module/protocolbuff/generator/TimeGenerator.h"
#include "module/protocolbuff/ticks/Ticks.h"
#include "module/protocolbuff/utils/Corredoras.h"
#include "module/protocolbuff/utils/Decimal.h"

namespace {

QString& ownCode() {
    static QString code;
    return code;
}

const std::map<std::string, std::string>& brokers() {
    static const auto all = Corredoras::getAll();
    return all;
}

// Seconds, then nanoseconds (a negative count borrows from the seconds): finer than the text shows.
qint64 instantNanos(const messages::Trade& trade) {
    return static_cast<qint64>(trade.t().seconds()) * 1000000000LL + trade.t().nanos();
}

}  // namespace

TradeListModel::TradeListModel(QObject* parent) : QAbstractTableModel(parent) {}

int TradeListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TradeListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

void TradeListModel::setOwnBrokerCode(const QString& code) { ownCode() = code; }
QString TradeListModel::ownBrokerCode() { return ownCode(); }

QString TradeListModel::timeText(const messages::Trade& trade) { return timeText(trade.t()); }

QString TradeListModel::timeText(const google::protobuf::Timestamp& time) {
    return QDateTime::fromMSecsSinceEpoch(TimeGenerator::toEpochMillis(time), SessionSettings::zone())
        .toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString TradeListModel::priceText(const messages::Trade& trade) {
    return priceText(trade.securityexchange(), trade.price());
}

// The tapes read in the Spanish manner ("." between thousands, "," before decimals): the
// house patterns with the es-ES symbols.
QString TradeListModel::priceText(messages::SecurityExchangeMarketData source, double price) {
    const auto decimal = Decimal::fromDouble(price);
    DecimalFormat format =
        NumberGenerator::formetByticks(decimal ? Ticks::conversorExdestination(source, *decimal) : Decimal());
    format.setDecimalFormatSymbols(DecimalFormatSymbols{});
    return QString::fromStdString(format.format(price));
}

QString TradeListModel::qtyText(const messages::Trade& trade) { return qtyText(trade.securityexchange(), trade.qty()); }

QString TradeListModel::qtyText(messages::SecurityExchangeMarketData source, double qty) {
    DecimalFormat format = NumberGenerator::getFormatNumberMilDec(source);
    format.setDecimalFormatSymbols(DecimalFormatSymbols{});
    return QString::fromStdString(format.format(qty));
}

QString TradeListModel::brokerText(const std::string& code) {
    const auto it = brokers().find(code);
    return QString::fromStdString(it == brokers().end() ? code : it->second);
}

QString TradeListModel::brokerClass(const std::string& code) {
    if (!ownCode().isEmpty() && QString::fromStdString(code) == ownCode())
        return QStringLiteral("nq");
    return brokers().count(code) ? QStringLiteral("notnq") : QString();
}

QVariant TradeListModel::tapeCellLook(int role, bool brokerColumn, bool numberColumn, const QString& styleClass,
                                      bool dayMode) {
    const QString& style = styleClass;
    // The house's cells white and bold on blue; other known brokers bold (white at night).
    switch (role) {
    case Qt::BackgroundRole:
        if (style == QLatin1String("nq"))
            return kOwnBrokerBackground;
        return {};
    case Qt::ForegroundRole:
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

QVariant TradeListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(rows_.size()))
        return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    const messages::Trade& t = *row.trade;
    const int column = index.column();
    const bool brokerColumn = column == BuyerColumn || column == SellerColumn;
    const std::string& code = column == BuyerColumn ? t.buyer() : t.seller();
    const bool own = brokerColumn && !ownCode().isEmpty() && QString::fromStdString(code) == ownCode();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case TimeColumn:
            return textsOf(row).time;
        case PriceColumn:
            return textsOf(row).price;
        case QtyColumn:
            return textsOf(row).qty;
        case SymbolColumn:
            return QString::fromStdString(t.symbol());
        case BuyerColumn:
            return textsOf(row).buyer;
        case SellerColumn:
            return textsOf(row).seller;
        case IdColumn:
            return QString::fromStdString(t.idgenerico());
        default:
            return {};
        }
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
            return QString::fromStdString(code);
        case SymbolColumn:
            return QString::fromStdString(t.symbol());
        case IdColumn:
            return QString::fromStdString(t.idgenerico());
        default:
            return {};
        }
    case SequenceRole:
        return QVariant::fromValue<qulonglong>(row.seq);
    case OwnBrokerRole:
        return own;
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

QVariant TradeListModel::headerData(int section, Qt::Orientation orientation, int role) const {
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
    default:
        return {};
    }
}

TradeListModel::Row TradeListModel::makeRow(std::uint64_t seq, TradePtr trade) {
    return Row{seq, std::move(trade), std::nullopt};
}

const TradeListModel::Texts& TradeListModel::textsOf(const Row& row) {
    if (!row.texts) {
        const messages::Trade& m = *row.trade;
        row.texts = Texts{timeText(m), priceText(m), qtyText(m), brokerText(m.buyer()), brokerText(m.seller())};
    }
    return *row.texts;
}

bool TradeListModel::admit(std::uint64_t seq, const messages::Trade& trade) {
    const std::string& id = trade.idgenerico();
    if (id.empty())
        return true;
    const auto [listed, added] = listed_.try_emplace(id, seq);
    if (added)
        return true;
    if (seq >= listed->second)
        return false;
    auto row = std::lower_bound(rows_.begin(), rows_.end(), listed->second,
                                [](const Row& r, std::uint64_t s) { return r.seq < s; });
    for (; row != rows_.end() && row->seq == listed->second; ++row)
        if (row->trade->idgenerico() == id) {
            const int at = static_cast<int>(row - rows_.begin());
            beginRemoveRows(QModelIndex(), at, at);
            rows_.erase(row);
            endRemoveRows();
            break;
        }
    listed->second = seq;
    return true;
}

void TradeListModel::setCapacity(std::size_t capacity, std::size_t slack) {
    capacity_ = capacity;
    slack_ = slack;
}

void TradeListModel::trim() {
    if (rows_.size() <= capacity_ + slack_)
        return;
    const std::size_t gone = rows_.size() - capacity_;
    beginRemoveRows(QModelIndex(), 0, static_cast<int>(gone) - 1);
    for (std::size_t i = 0; i < gone; ++i) {
        const std::string& id = rows_[i].trade->idgenerico();
        if (const auto it = listed_.find(id); it != listed_.end() && it->second == rows_[i].seq)
            listed_.erase(it);
    }
    rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(gone));
    endRemoveRows();
}

void TradeListModel::insert(std::uint64_t seq, std::vector<TradePtr> trades) {
    std::erase_if(trades, [&](const TradePtr& t) { return !t || !admit(seq, *t); });
    insertAdmitted(seq, std::move(trades));
    trim();
}

void TradeListModel::insertAdmitted(std::uint64_t seq, std::vector<TradePtr> trades) {
    if (trades.empty())
        return;
    // Almost always at the end; the search only matters for a message handled late.
    const auto at =
        std::upper_bound(rows_.begin(), rows_.end(), seq, [](std::uint64_t s, const Row& r) { return s < r.seq; });
    const int first = static_cast<int>(at - rows_.begin());
    std::vector<Row> block;
    block.reserve(trades.size());
    for (auto& t : trades)
        block.push_back(makeRow(seq, std::move(t)));
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(block.size()) - 1);
    rows_.insert(rows_.begin() + first, std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
    endInsertRows();
}

void TradeListModel::insert(std::vector<Batch> batches) {
    std::stable_sort(batches.begin(), batches.end(), [](const Batch& a, const Batch& b) { return a.seq < b.seq; });
    for (Batch& batch : batches)
        std::erase_if(batch.trades, [&](const TradePtr& t) { return !t || !admit(batch.seq, *t); });
    // Rows go after every row of an equal or lower number, so a batch numbered at least the
    // last row's goes at the end; the late ones sit before that row and leave it last.
    const std::uint64_t last = rows_.empty() ? 0 : rows_.back().seq;
    std::vector<Row> tail;
    for (Batch& batch : batches) {
        if (batch.seq < last) {
            insertAdmitted(batch.seq, std::move(batch.trades));
            continue;
        }
        for (TradePtr& t : batch.trades)
            if (t)
                tail.push_back(makeRow(batch.seq, std::move(t)));
    }
    if (!tail.empty()) {
        const int first = static_cast<int>(rows_.size());
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(tail.size()) - 1);
        rows_.insert(rows_.end(), std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
        endInsertRows();
    }
    trim();
}

TradeListModel::TradePtr TradeListModel::tradeAt(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return nullptr;
    return rows_[static_cast<std::size_t>(row)].trade;
}

std::uint64_t TradeListModel::seqAt(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return 0;
    return rows_[static_cast<std::size_t>(row)].seq;
}
