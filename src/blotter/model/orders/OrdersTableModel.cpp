/*
 * Holds the rows of an orders table together with what is derived from them: a review note, the
 * cell texts and one sort key per column. These live in parallel containers indexed by row, so
 * each insertion, removal or reset has to change all of them between the model's begin and end
 * signals. Reports come in through the upsert, append and set methods, which store the order and
 * compute its keys at once. Texts wait until data() first asks for the row. Sorting goes through
 * lessThan(), which compares the keys and reads the orders again only for long texts.
 */
#include "blotter/model/orders/OrdersTableModel.h"

#include "blotter/base/ShownText.h"
#include "blotter/model/Theme.h"
#include "blotter/model/orders/ReportCheck.h"

#include "blotter/model/market/OrderBookEntry.h"

#include "blotter/utils/GridFormats.h"
#include "module/protocolbuff/generator/DecimalFormat.h"
#include "module/protocolbuff/generator/NumberGenerator.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QTextDocument>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

using C = OrdersTableModel;

// Indexed by column number, so the entries must follow the order of the Column enumeration.
const OrdersTableModel::ColumnInfo kColumns[] = {
    {"Fecha Ingreso", 60, 80, true},
    {"Tipo", 40, 0, true},
    {"Instrumento", 100, 0, true},
    {"Condición", 30, 0, true},
    {"Mercado", 60, 0, true},
    {"Broker", 75, 0, false},
    {"T Orden", 75, 0, true},
    {"Cantidad", 100, 40, true},
    {"Visible", 100, 0, false},
    {"Precio", 120, 0, true},
    {"Monto", 100, 0, true},
    {"Ult. Precio", 100, 0, true},
    {"Ult. Cantidad", 100, 40, true},
    {"Precio Promedio", 100, 0, true},
    {"Cantidad Ejecutada", 100, 40, true},
    {"Cantidad Pendiente", 100, 40, true},
    {"TIF", 50, 0, false},
    {"HandlInst", 50, 0, false},
    {"ID", 50, 0, true},
    {"ClOrdID", 50, 0, false},
    {"OrderID", 50, 0, false},
    {"ExecID", 50, 0, false},
    {"Tipo de Ejecución", 50, 0, false},
    {"Estado", 80, 0, true},
    {"Motivo", 100, 0, true},
    {"Cuenta", 85, 0, true},
    {"Usuario", 70, 0, false},
    {"Basket", 70, 0, false},
    {"Spread", 70, 0, false},
    {"Limit", 70, 0, true},
    {"Strategy", 70, 0, false},
};
// Checks the count and not the order: two swapped entries still compile and put headers over the
// wrong columns.
static_assert(sizeof(kColumns) / sizeof(kColumns[0]) == OrdersTableModel::ColumnCount);

// The tables' formats: Chilean symbols like every other number of the terminal, half to even.
DecimalFormat chileanFormat(const char* pattern) { return DecimalFormat(pattern, OrderBookEntry::clSymbols()); }
const DecimalFormat& twoDecimals() {
    static const DecimalFormat f = chileanFormat("#,##0.00");
    return f;
}
const DecimalFormat& fourDecimals() {
    static const DecimalFormat f = chileanFormat("#,##0.0000");
    return f;
}

const DecimalFormat& everyDecimal() {
    static const DecimalFormat f = chileanFormat(GridFormats::kEveryDecimal);
    return f;
}

// A value that rounds to zero reads without a sign, as the formatter writes it; one that is not
// a figure, as the mark that says so.
QString formatted(const DecimalFormat& format, double value) {
    return QString::fromStdString(NumberGenerator::shown(format, value));
}

template <typename Enum>
QString enumName(const google::protobuf::EnumDescriptor* descriptor, Enum value) {
    // An enum field can carry a number that the schema does not declare; the lookup then gives
    // null. EnumOrder ranks such values under this same word.
    const auto* v = descriptor->FindValueByNumber(static_cast<int>(value));
    return v ? QString::fromStdString(v->name()) : QStringLiteral("UNRECOGNIZED");
}
// Declaration order; a number the schema does not define sorts last.
template <typename Enum>
int enumRank(const google::protobuf::EnumDescriptor* descriptor, Enum value) {
    const auto* v = descriptor->FindValueByNumber(static_cast<int>(value));
    return v ? v->index() : std::numeric_limits<int>::max();
}

const QTimeZone& santiago() {
    static const QTimeZone zone(QByteArrayLiteral("America/Santiago"));
    return zone;
}

qint64 timeNanos(const messages::Order& order) {
    // Serves both as the sort key and as the test for a changed time. The seconds are widened
    // first, since the product needs 64 bits: 5 s and 7 ns give 5000000007.
    return static_cast<qint64>(order.time().seconds()) * 1000000000LL + order.time().nanos();
}

}  // namespace

OrdersTableModel::OrdersTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// The column is not checked: it must lie within [0, ColumnCount), which leaves out the delete
// column.
const OrdersTableModel::ColumnInfo& OrdersTableModel::columnInfo(int column) { return kColumns[column]; }

const std::vector<OrdersTableModel::Column>& OrdersTableModel::lightHiddenColumns() {
    static const std::vector<Column> columns{Id,     Market, Broker, OrdType,  Tif,    HandlInst,
                                             Basket, Spread, Limit,  Strategy, Iceberg};
    return columns;
}

QString OrdersTableModel::reviewOf(const messages::Order& order, const std::optional<std::string>& review) {
    // A review that was passed in wins even when it is empty, which means nothing to check;
    // report_check is asked only when none was given.
    return QString::fromStdString(review ? *review : report_check::doubt(order).value_or(""));
}

// A known id is replaced in its own row and announced cell by cell; a new id becomes the last row.
void OrdersTableModel::upsert(const messages::Order& order, const std::optional<std::string>& review) {
    const QString id = QString::fromStdString(order.id());
    const auto it = rowById_.constFind(id);
    if (it != rowById_.constEnd()) {
        const int row = it.value();
        messages::Order& kept = rows_[static_cast<std::size_t>(row)];
        const messages::Order before = std::exchange(kept, order);
        const QString reviewBefore = std::exchange(reviews_[static_cast<std::size_t>(row)], reviewOf(order, review));
        if (reviewBefore != reviews_[static_cast<std::size_t>(row)])
            emit dataChanged(index(row, Status), index(row, Status), {Qt::DisplayRole, Qt::ToolTipRole});
        // Moving the texts out empties the row's slot, so the next textsAt() builds them from the
        // new order, while the old ones serve the comparison below.
        auto& cached = texts_[static_cast<std::size_t>(row)];
        const std::unique_ptr<RowTexts> beforeTexts = std::move(cached);
        // Before any signal: a sorted view places the row by its new keys.
        setKeys(row);
        // The row's colour follows its side: the whole row. Otherwise only the cells whose
        // text changed, so the view repaints those and a sorted view moves the row only when
        // its sort column changed.
        if (before.side() != order.side()) {
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
            return;
        }
        for (int c = 0; c < ColumnCount; ++c) {
            const auto beforeText = [&] {
                // A row that was never painted has no old texts, so they are made from the
                // previous order, one cell at a time.
                return beforeTexts ? (*beforeTexts)[static_cast<std::size_t>(c)] : text(before, c);
            };
            // Time is compared in nanoseconds: two reports within the same millisecond read alike
            // but sort differently, and the sorted view has to hear of it.
            const bool changed = c == Time ? timeNanos(before) != timeNanos(order) : beforeText() != text(order, c);
            if (changed)
                emit dataChanged(index(row, c), index(row, c));
        }
        if (before.text() != order.text())
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1), {Qt::ToolTipRole});
        return;
    }
    const int row = static_cast<int>(rows_.size());
    beginInsertRows({}, row, row);
    pushRow(order, review);
    rowById_.insert(id, row);
    endInsertRows();
}

// Adds one slot to each parallel container and then fills the keys. The caller wraps it in the
// insert signals and keeps rowById_ itself.
void OrdersTableModel::pushRow(const messages::Order& order, const std::optional<std::string>& review) {
    const int row = static_cast<int>(rows_.size());
    rows_.push_back(order);
    reviews_.push_back(reviewOf(order, review));
    texts_.emplace_back();
    for (auto& keys : keys_)
        keys.emplace_back();
    // Last, because setKeys() reads the stored order and writes into the key slots added just
    // above.
    setKeys(row);
}

// Orders already listed are updated at once and new ones are gathered for a single insertion. With
// A listed, the reports A, B, C, B update A and record positions 1 and 2; the second B then turns
// the first entry into 3, so two rows are added: B from its last report, then C.
void OrdersTableModel::upsertAll(const std::vector<messages::Order>& orders, const std::vector<std::string>& reviews) {
    // The list of reviews may be shorter than the orders; those past its end go through the check
    // in reviewOf().
    const auto reviewAt = [&](std::size_t n) { return n < reviews.size() ? std::optional(reviews[n]) : std::nullopt; };
    // The new ids, in the order they first came; a later report of one replaces what it brings.
    std::vector<std::size_t> added;
    QHash<QString, std::size_t> addedAt;
    for (std::size_t n = 0; n < orders.size(); ++n) {
        const QString id = QString::fromStdString(orders[n].id());
        if (rowById_.contains(id)) {
            upsert(orders[n], reviewAt(n));
        } else if (const auto it = addedAt.constFind(id); it != addedAt.constEnd()) {
            added[it.value()] = n;
        } else {
            addedAt.insert(id, added.size());
            added.push_back(n);
        }
    }
    // Inserting no rows would give a last row before the first, a range that beginInsertRows()
    // does not accept.
    if (added.empty())
        return;
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
    for (const std::size_t n : added) {
        // The index is taken before pushRow(), while the size of rows_ is still the number of the
        // row about to be added.
        rowById_.insert(QString::fromStdString(orders[n].id()), static_cast<int>(rows_.size()));
        pushRow(orders[n], reviewAt(n));
    }
    endInsertRows();
}

// Adds a row whatever its id is and makes no entry in rowById_, so several reports of one order
// can stand as separate rows.
void OrdersTableModel::append(const messages::Order& order) {
    const int row = static_cast<int>(rows_.size());
    beginInsertRows({}, row, row);
    pushRow(order, std::nullopt);
    endInsertRows();
}

void OrdersTableModel::setOrders(const std::vector<messages::Order>& orders, const std::vector<std::string>& reviews) {
    beginResetModel();
    rows_ = orders;
    reviews_.clear();
    for (std::size_t n = 0; n < rows_.size(); ++n)
        reviews_.push_back(reviewOf(rows_[n], n < reviews.size() ? std::optional(reviews[n]) : std::nullopt));
    // Cleared before resizing: resize() alone would keep the previous orders' texts in the slots
    // that remain.
    texts_.clear();
    texts_.resize(rows_.size());
    rebuildKeys();
    rowById_.clear();
    reindex(0);
    endResetModel();
}

void OrdersTableModel::removeRowAt(int row) {
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    reviews_.erase(reviews_.begin() + row);
    texts_.erase(texts_.begin() + row);
    for (auto& keys : keys_)
        keys.erase(keys.begin() + row);
    // Every row below the removed one moves up by one, so the map is built again: after removing
    // row 1 of four, the old rows 2 and 3 are 1 and 2. This costs a pass over the remaining rows.
    rowById_.clear();
    reindex(0);
    endRemoveRows();
}

void OrdersTableModel::setDayMode(bool day) {
    if (day == dayMode_)
        return;
    dayMode_ = day;
    // An empty table has no last row to name in the range, so nothing is signalled.
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::ForegroundRole});
}

QColor OrdersTableModel::lastKnownText(bool day) {
    // Grey on either sheet, dark enough to read on the day style's white.
    return day ? QColor(0x6e, 0x6e, 0x6e) : QColor(Qt::gray);
}

void OrdersTableModel::setLastKnown(bool lastKnown) {
    if (lastKnown == lastKnown_)
        return;
    lastKnown_ = lastKnown;
    // These are the three roles that data() answers differently for last-known rows; the shown
    // texts stay as they are.
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                         {Qt::ForegroundRole, Qt::FontRole, Qt::ToolTipRole});
}

void OrdersTableModel::clear() {
    beginResetModel();
    rows_.clear();
    reviews_.clear();
    texts_.clear();
    // With rows_ already empty this leaves each column's key list empty too.
    rebuildKeys();
    rowById_.clear();
    endResetModel();
}

// Only adds or overwrites entries, so the callers clear the map first to drop old ids. When two
// rows share an id, the later row wins and upsert() updates that one.
void OrdersTableModel::reindex(int from) {
    for (int i = from; i < static_cast<int>(rows_.size()); ++i)
        rowById_.insert(QString::fromStdString(rows_[static_cast<std::size_t>(i)].id()), i);
}

int OrdersTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}
int OrdersTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount + (deleteColumn_ ? 1 : 0);
}

void OrdersTableModel::setDeleteColumn(bool shown) {
    if (shown == deleteColumn_)
        return;
    if (shown) {
        // columnCount() depends on the flag, so the flag changes between the begin and end calls.
        beginInsertColumns({}, DeleteColumn, DeleteColumn);
        deleteColumn_ = true;
        endInsertColumns();
    } else {
        beginRemoveColumns({}, DeleteColumn, DeleteColumn);
        deleteColumn_ = false;
        endRemoveColumns();
    }
}

QVariant OrdersTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    // Handled before kColumns is read, because that table has no entry for the delete column.
    if (section == DeleteColumn)
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("Delete")) : QVariant();
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(kColumns[section].header);
    return {};
}

QVariant OrdersTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    if (index.column() == DeleteColumn) {
        if (role == Qt::DisplayRole)
            return QStringLiteral("X");
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return {};
    }
    const messages::Order& order = orderAt(index.row());
    const int column = index.column();
    // These roles are settled ahead of the normal ones, so a last-known row is grey even in its
    // side and status cells, and its tip replaces the review note. Other roles, the text among
    // them, go on to the switch below.
    if (lastKnown_) {
        switch (role) {
        case Qt::ForegroundRole:
            return lastKnownText(dayMode_);
        case Qt::FontRole: {
            QFont font;
            font.setItalic(true);
            return font;
        }
        case Qt::ToolTipRole:
            if (order.text().empty())
                return QString::fromUtf8(kLastKnownTip);
            // The server's text stays plain, as in the live row's tip.
            return Qt::convertFromPlainText(QString::fromUtf8(kLastKnownTip) + QChar(u'\n') +
                                            ShownText::of(order.text()));
        default:
            break;
        }
    }
    switch (role) {
    case Qt::DisplayRole:
        return textsAt(index.row())[static_cast<std::size_t>(column)];
    case Qt::ToolTipRole:
        // On the status cell a review note takes the place of the server's text; the row's other
        // cells still show that text.
        if (column == Status && !reviewAt(index.row()).isEmpty())
            return Qt::convertFromPlainText(QStringLiteral("Revisar: ") + reviewAt(index.row()));
        // Every row answers for itself: a reused row never keeps another order's text.
        if (order.text().empty())
            return {};
        // As rich text that says what the server wrote: the tip shows "A&B" and "<b>", never
        // entities, and never markup of the server's.
        return Qt::convertFromPlainText(ShownText::of(order.text()));
    case Qt::ForegroundRole: {
        if (column == Side) {
            if (order.side() == messages::BUY)
                return Theme::buyOrderText(dayMode_);
            if (order.side() == messages::SELL || order.side() == messages::SELL_SHORT)
                return Theme::sellOrderText(dayMode_);
            return {};
        }
        if (column == Status) {
            const QColor c = Theme::orderStatusText(order.ordstatus(), dayMode_);
            // An invalid colour becomes an empty answer, which leaves the cell to the view's own
            // text colour.
            return c.isValid() ? QVariant(c) : QVariant();
        }
        const auto side = order.side();
        // In day mode the remaining cells keep the view's own colour; at night they turn white
        // when the side is a known one.
        if (dayMode_)
            return {};
        if (side == messages::BUY || side == messages::SELL || side == messages::SELL_SHORT)
            return QColor(Qt::white);
        return {};
    }
    default:
        return {};
    }
}

// Makes the texts of the whole row at its first use and keeps them until the row is updated,
// removed or reset. The reference points to a separate heap object, so adding rows does not
// invalidate it.
const OrdersTableModel::RowTexts& OrdersTableModel::textsAt(int row) const {
    auto& cached = texts_[static_cast<std::size_t>(row)];
    if (!cached) {
        auto texts = std::make_unique<RowTexts>();
        const messages::Order& order = orderAt(row);
        for (int c = 0; c < ColumnCount; ++c)
            (*texts)[static_cast<std::size_t>(c)] = text(order, c);
        // The mark goes on the kept text and not into text(), so a filled order under review reads
        // "CALZADA (revisar)" while its sort key stays that of the plain status.
        if (!reviewAt(row).isEmpty())
            (*texts)[Status] += QStringLiteral(" (revisar)");
        cached = std::move(texts);
    }
    return *cached;
}

QString OrdersTableModel::statusText(messages::OrderStatus status) {
    switch (status) {
    case messages::NEW:
        return QStringLiteral("NUEVA");
    case messages::FILLED:
        return QStringLiteral("CALZADA");
    case messages::PARTIALLY_FILLED:
        return QStringLiteral("PARCIAL");
    case messages::REJECTED:
        return QStringLiteral("RECHAZADA");
    case messages::CANCELED:
        return QStringLiteral("CANCELADA");
    case messages::REPLACED:
        return QStringLiteral("REMPLAZADA");
    // Statuses without a label here read as their schema name, such as PENDING_NEW.
    default:
        return enumName(messages::OrderStatus_descriptor(), status);
    }
}

QString OrdersTableModel::timeText(const messages::Order& order) {
    const qint64 ms = static_cast<qint64>(order.time().seconds()) * 1000 + order.time().nanos() / 1000000;
    return QDateTime::fromMSecsSinceEpoch(ms + 1000, santiago()).toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString OrdersTableModel::text(const messages::Order& o, int column) {
    using namespace messages;
    // A quantity reads as the ticket and the questions write it: every decimal it has, no more.
    const auto quantity = [](double value) {
        return QString::fromStdString(GridFormats::everyDecimal(everyDecimal(), value));
    };
    switch (column) {
    case Time:
        return timeText(o);
    case Side:
        return enumName(Side_descriptor(), o.side());
    case Symbol:
        return ShownText::of(o.symbol());
    case SettlType:
        return enumName(SettlType_descriptor(), o.settltype());
    case Market:
        return enumName(SecurityExchangeRouting_descriptor(), o.securityexchange());
    case Broker:
        return enumName(ExecBroker_descriptor(), o.broker());
    case OrdType:
        return enumName(OrdType_descriptor(), o.ordtype());
    case Qty:
        return quantity(o.orderqty());
    case Iceberg:
        return quantity(o.maxfloor());
    case Px:
        return formatted(fourDecimals(), o.price());
    case Amount:
        // Computed from price and ordered quantity, not from the executed part: 10.5 by 200 reads
        // "2.100,00". sortKey() uses the same product, so the order follows the figure shown.
        return formatted(twoDecimals(), o.price() * o.orderqty());
    case LastPx:
        return formatted(fourDecimals(), o.lastpx());
    case LastQty:
        return quantity(o.lastqty());
    case AvgPrice:
        return formatted(fourDecimals(), o.avgprice());
    case ExecQty:
        return quantity(o.cumqty());
    case Leave:
        return quantity(o.leaves());
    case Tif:
        return enumName(Tif_descriptor(), o.tif());
    case HandlInst:
        return enumName(HandlInst_descriptor(), o.handlinst());
    case Id:
        return ShownText::of(o.id());
    case ClOrdID:
        return ShownText::of(o.clordid());
    case OrderID:
        return ShownText::of(o.orderid());
    case ExecID:
        return ShownText::of(o.execid());
    case ExecType:
        return enumName(ExecutionType_descriptor(), o.exectype());
    case Status:
        return statusText(o.ordstatus());
    case Text:
        return ShownText::of(o.text());
    case Account:
        return ShownText::of(o.account());
    case Username:
        return ShownText::of(o.operator_());
    case Basket:
        return ShownText::of(o.basketid());
    case Spread:
        return formatted(fourDecimals(), o.spread());
    case Limit:
        return formatted(fourDecimals(), o.limit());
    case Strategy:
        return enumName(StrategyOrder_descriptor(), o.strategyorder());
    default:
        return {};
    }
}

namespace {

// Each enumeration's two orders (declaration, name) by value number, built once: sorting
// compares numbers instead of looking values up.
template <typename Enum>
struct EnumOrder {
    // Limits the tables to numbers up to this one, so a single very large declared number does not
    // size them; numbers beyond it are looked up in the descriptor.
    static constexpr int kMaxNumber = 4096;
    std::vector<int> declaration;  // by number; -1: not declared
    std::vector<int> byName;
    int unrecognizedName = 0;

    static const EnumOrder& get() {
        static const EnumOrder order(google::protobuf::GetEnumDescriptor<Enum>());
        return order;
    }
    // For an enumeration declaring B = 0 and A = 2, declaration becomes {0, -1, 1}. The sorted
    // names are A, B, UNRECOGNIZED, so byName becomes {1, -1, 0} and unrecognizedName is 2.
    explicit EnumOrder(const google::protobuf::EnumDescriptor* d) {
        int top = 0;
        for (int i = 0; i < d->value_count(); ++i)
            top = std::max(top, d->value(i)->number());
        top = std::min(top, kMaxNumber);
        declaration.assign(static_cast<std::size_t>(top) + 1, -1);
        byName.assign(static_cast<std::size_t>(top) + 1, -1);
        // The word shown for undeclared numbers is ranked among the real names, so such rows sort
        // where their text belongs in the alphabet.
        std::vector<std::string> names{"UNRECOGNIZED"};
        for (int i = 0; i < d->value_count(); ++i)
            names.push_back(d->value(i)->name());
        std::sort(names.begin(), names.end());
        auto nameRank = [&](const std::string& n) {
            return static_cast<int>(std::lower_bound(names.begin(), names.end(), n) - names.begin());
        };
        unrecognizedName = nameRank("UNRECOGNIZED");
        for (int i = 0; i < d->value_count(); ++i) {
            const int n = d->value(i)->number();
            // When several names share a number, the first one declared keeps the slot, which is
            // also the one FindValueByNumber() returns. Negative numbers get no slot and take the
            // lookup path.
            if (n >= 0 && n <= top && declaration[static_cast<std::size_t>(n)] < 0) {
                declaration[static_cast<std::size_t>(n)] = d->value(i)->index();
                byName[static_cast<std::size_t>(n)] = nameRank(d->value(i)->name());
            }
        }
        descriptor = d;
    }
    int declarationRank(int n) const {
        if (n >= 0 && n < static_cast<int>(declaration.size()) && declaration[static_cast<std::size_t>(n)] >= 0)
            return declaration[static_cast<std::size_t>(n)];
        const auto* v = descriptor->FindValueByNumber(n);
        // An undeclared number gets the largest int and therefore sorts after the declared ones.
        return v ? v->index() : std::numeric_limits<int>::max();
    }
    int nameRank(int n) const {
        if (n >= 0 && n < static_cast<int>(byName.size()) && byName[static_cast<std::size_t>(n)] >= 0)
            return byName[static_cast<std::size_t>(n)];
        return descriptor->FindValueByNumber(n) ? slowNameRank(n) : unrecognizedName;
    }
    int slowNameRank(int n) const {
        // A declared number beyond the table: rare; ranked by comparing names.
        const std::string& name = descriptor->FindValueByNumber(n)->name();
        // Counts the names that come before this one, UNRECOGNIZED included, which is the position
        // the sorted list would give: with A and B declared in the table, a name Z ranks 3.
        int rank = 0;
        for (int i = 0; i < descriptor->value_count(); ++i)
            rank += descriptor->value(i)->name() < name;
        return rank + (std::string("UNRECOGNIZED") < name);
    }
    const google::protobuf::EnumDescriptor* descriptor = nullptr;
};

}  // namespace

namespace {

// Keys whose unsigned order is the column's order.
quint64 numberKey(double value) {
    // NaN after every number, all NaNs alike; -0 and 0 alike.
    if (std::isnan(value))
        return std::numeric_limits<quint64>::max();
    // Looks idle but is not: -0 equals 0, and the assignment drops its sign bit, which would
    // otherwise give the two zeros different keys.
    if (value == 0)
        value = 0;
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // Doubles of one sign order like their bits, but negatives run backwards. Inverting negatives
    // and setting the top bit of the rest puts them in one unsigned order: -2 gives
    // 0x3FFFFFFFFFFFFFFF, -1 gives 0x400FFFFFFFFFFFFF, 0 gives 0x8000000000000000 and 1 gives
    // 0xBFF0000000000000.
    return (bits & 0x8000000000000000ULL) ? ~bits : bits | 0x8000000000000000ULL;
}
// Flipping the sign bit moves negative values below the others: -1 becomes 0x7FFFFFFFFFFFFFFF and
// 0 becomes 0x8000000000000000.
quint64 signedKey(qint64 value) { return static_cast<quint64>(value) ^ 0x8000000000000000ULL; }
// The first seven bytes, the first one highest, then the length up to 8: the order of the
// texts themselves, except that texts of eight bytes or more sharing seven are settled by the
// whole texts.
constexpr quint64 kLongText = 8;
// "AB" gives 0x4142000000000002. "ABCDEFGH" and "ABCDEFGZ" both give 0x4142434445464708, whose
// last byte tells lessThan() to compare the whole texts. The cast to unsigned char keeps bytes
// above 0x7F from spreading sign bits over the key, and matches how std::string compares.
quint64 textKey(const std::string& text) {
    quint64 key = 0;
    for (std::size_t i = 0; i < 7; ++i)
        key = (key << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0U);
    return (key << 8) | std::min<quint64>(text.size(), kLongText);
}
template <typename Enum>
quint64 rankKey(Enum value) {
    return static_cast<quint64>(EnumOrder<Enum>::get().declarationRank(static_cast<int>(value)));
}
template <typename Enum>
quint64 nameKey(Enum value) {
    return static_cast<quint64>(EnumOrder<Enum>::get().nameRank(static_cast<int>(value)));
}

// The text a text column sorts on; null for the other columns.
const std::string* sortText(const messages::Order& o, int column) {
    // The pointer leads into the order itself, so it holds only while that order is unchanged. A
    // column listed here gets both the text key in sortKey() and the full comparison in
    // lessThan().
    switch (column) {
    case C::Symbol:
        return &o.symbol();
    case C::Id:
        return &o.id();
    case C::ClOrdID:
        return &o.clordid();
    case C::OrderID:
        return &o.orderid();
    case C::ExecID:
        return &o.execid();
    case C::Text:
        return &o.text();
    case C::Account:
        return &o.account();
    case C::Username:
        return &o.operator_();
    case C::Basket:
        return &o.basketid();
    default:
        return nullptr;
    }
}

quint64 sortKey(const messages::Order& o, int column) {
    using namespace messages;
    // Text columns are settled here, so the switch below covers just the numbers, times and
    // enumerations. Some enumerations sort by declaration order and others by name.
    if (const std::string* text = sortText(o, column))
        return textKey(*text);
    switch (column) {
    case C::Time:
        return signedKey(timeNanos(o));
    case C::Side:
        return rankKey(o.side());
    case C::SettlType:
        return rankKey(o.settltype());
    case C::Market:
        return nameKey(o.securityexchange());
    case C::Broker:
        return rankKey(o.broker());
    case C::OrdType:
        return rankKey(o.ordtype());
    case C::Qty:
        return numberKey(o.orderqty());
    case C::Iceberg:
        return numberKey(o.maxfloor());
    case C::Px:
        return numberKey(o.price());
    case C::Amount:
        return numberKey(o.price() * o.orderqty());
    case C::LastPx:
        return numberKey(o.lastpx());
    case C::LastQty:
        return numberKey(o.lastqty());
    case C::AvgPrice:
        return numberKey(o.avgprice());
    case C::ExecQty:
        return numberKey(o.cumqty());
    case C::Leave:
        return numberKey(o.leaves());
    case C::Tif:
        return rankKey(o.tif());
    case C::HandlInst:
        return rankKey(o.handlinst());
    case C::ExecType:
        return nameKey(o.exectype());
    case C::Status:
        // Ranks the schema's name and not the label on screen: CANCELED comes before FILLED,
        // although "CALZADA" precedes "CANCELADA".
        return nameKey(o.ordstatus());
    case C::Spread:
        return numberKey(o.spread());
    case C::Limit:
        return numberKey(o.limit());
    case C::Strategy:
        return nameKey(o.strategyorder());
    default:
        return 0;
    }
}

}  // namespace

// Writes into existing slots: each column's key list must already reach this row, and the order
// must already be stored.
void OrdersTableModel::setKeys(int row) {
    const messages::Order& order = orderAt(row);
    for (int c = 0; c < ColumnCount; ++c)
        keys_[static_cast<std::size_t>(c)][static_cast<std::size_t>(row)] = sortKey(order, c);
}

void OrdersTableModel::rebuildKeys() {
    // Sizes each column's list to the rows first, since setKeys() does not grow it.
    for (auto& keys : keys_)
        keys.assign(rows_.size(), 0);
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r)
        setKeys(r);
}

// Takes source row numbers, which must exist in the model. Equal rows give false in both
// directions, as a sort requires.
bool OrdersTableModel::lessThan(int left, int right, int column) const {
    // The delete column has no keys; its rows all count as equal.
    if (column < 0 || column >= ColumnCount)
        return false;
    const auto& keys = keys_[static_cast<std::size_t>(column)];
    const quint64 a = keys[static_cast<std::size_t>(left)];
    const quint64 b = keys[static_cast<std::size_t>(right)];
    if (a != b)
        return a < b;
    // Equal keys mean equal values unless the low byte marks a long text. A number's key can end
    // in the same byte by chance; sortText() then returns null for its column and the answer is
    // still false.
    if ((a & 0xFF) != kLongText)
        return false;
    const std::string* textA = sortText(rows_[static_cast<std::size_t>(left)], column);
    const std::string* textB = sortText(rows_[static_cast<std::size_t>(right)], column);
    return textA && textB && *textA < *textB;
}
