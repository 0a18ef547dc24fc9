/*
 * Holds one side of an order book as rows of shared, constant entries and tells views which cells
 * a refill altered. A refill arrives either ready, through replaceAll or swapIn into replaceWith,
 * or as a function that replaceLater keeps and build() runs at the next read or connection.
 * Whether rows are compared and dataChanged is emitted hangs on the follower mark, which
 * connectNotify and disconnectNotify flag as out of date. The owner rules are static and shared by
 * the sides; replacing them makes the sides that hold rows announce new owner roles.
 */
#include "blotter/model/market/BookSideModel.h"

#include "module/protocolbuff/utils/LogConfig.h"

#include <QtCore/QMetaMethod>
#include <QtCore/QThread>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.model.BookSideModel");
    return l;
}

// One rule for the whole process, empty until set; ownerOf then answers Plain.
BookSideModel::OwnerClassifier& classifier() {
    static BookSideModel::OwnerClassifier c;
    return c;
}

BookSideModel::OwnerClassifier& paneClassifier() {
    static BookSideModel::OwnerClassifier c;
    return c;
}

// Every side listens here for a change of the owner rules. Never destroyed: sides may outlive
// any static destruction order.
class OwnerRules : public QObject {
    Q_OBJECT
public:
    static OwnerRules& instance() {
        static auto* rules = new OwnerRules;
        return *rules;
    }
signals:
    void changed();
};

}  // namespace

BookSideModel::BookSideModel(Side side, QObject* parent) : QAbstractTableModel(parent), side_(side) {
    connect(&OwnerRules::instance(), &OwnerRules::changed, this, &BookSideModel::ownersChanged);
}

// followers() renews the kept answer and returns true on the side's own thread. On another thread
// it returns false, and Qt is asked directly without keeping the result.
bool BookSideModel::watched() const {
    if (followers_.changedSinceLook() && !followers())
        return askWatched().first;
    return followers_.followed();
}

// The first value says whether any of the three signals has a receiver, the second whether
// dataChanged has one. A follower of rowsInserted alone therefore makes the side watched, yet
// needs no comparison of rows.
std::pair<bool, bool> BookSideModel::askWatched() const {
    static const QMetaMethod changed = QMetaMethod::fromSignal(&QAbstractItemModel::dataChanged);
    static const QMetaMethod inserted = QMetaMethod::fromSignal(&QAbstractItemModel::rowsInserted);
    static const QMetaMethod reset = QMetaMethod::fromSignal(&QAbstractItemModel::modelReset);
    const bool changes = isSignalConnected(changed);
    return {changes || isSignalConnected(inserted) || isSignalConnected(reset), changes};
}

// Asking Qt takes its signal lock three times: the answer is kept until a connection comes or
// goes. Only the side's own thread keeps it, so no older answer overwrites a newer one.
bool BookSideModel::followers() const {
    if (QThread::currentThread() != thread())
        return false;
    followers_.look([this] {
        const auto [watched, changes] = askWatched();
        changesFollowed_ = changes;
        return watched;
    });
    return true;
}

// A followed side is refilled at once, signals included. Otherwise the new pair overwrites the one
// that was waiting, whose build and release functions then never run.
void BookSideModel::replaceLater(Build build, Release release) {
    if (watched()) {
        auto replaced = replaceAll(build());
        if (release)
            release(std::move(replaced));
        return;
    }
    unbuilt_ = std::move(build);
    release_ = std::move(release);
}

void BookSideModel::build() const {
    if (!unbuilt_)
        return;
    // Both functions are taken out before they run, so a read of the side from inside them finds
    // nothing waiting and does not build again. It also means a refill that throws is dropped, not
    // retried at every read.
    const Build build = std::exchange(unbuilt_, nullptr);
    const Release release = std::exchange(release_, nullptr);
    try {
        std::vector<Row> rows = build();
        std::erase(rows, nullptr);
        // rows_ is untouched up to here, so a build that throws leaves the old rows. After the
        // swap, rows holds the replaced ones for release.
        std::swap(rows_, rows);
        if (release)
            release(std::move(rows));
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

// Whoever connects sees the newest refill from the start.
void BookSideModel::connectNotify(const QMetaMethod& signal) {
    QAbstractTableModel::connectNotify(signal);
    // The mark comes first, so that the next watched() counts the new connection. build() runs
    // ahead of the hook, which may already hand in newer rows.
    followers_.changed();
    build();
    if (onFollowed_)
        onFollowed_();
}

// Only marked here: a receiver's destruction calls this with the signal and slot lock held.
void BookSideModel::disconnectNotify(const QMetaMethod& signal) {
    QAbstractTableModel::disconnectNotify(signal);
    followers_.changed();
}

// Looks at rows_ directly and so does not build a waiting refill, which will read the new rules
// anyway when its cells are asked for.
void BookSideModel::ownersChanged() {
    if (rows_.empty())
        return;
    // Covers every cell but names only the two owner roles, since texts and sort values do not
    // depend on the rules.
    emit dataChanged(index(0, 0), index(static_cast<int>(rows_.size()) - 1, ColumnCount - 1),
                     {OwnerRole, PaneOwnerRole});
}

int BookSideModel::rowCount(const QModelIndex& parent) const {
    build();
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int BookSideModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

// Replaces the views' rule alone; the panes' rule stays as it was.
void BookSideModel::setOwnerClassifier(OwnerClassifier c) {
    classifier() = std::move(c);
    emit OwnerRules::instance().changed();
}

BookSideModel::Owner BookSideModel::ownerOf(const OrderBookEntry& entry) {
    const auto& c = classifier();
    return c ? c(entry) : Owner::Plain;
}

void BookSideModel::setOwnerClassifiers(OwnerClassifier c, OwnerClassifier pane) {
    classifier() = std::move(c);
    paneClassifier() = std::move(pane);
    // Emitted after both rules are stored, so a side that reads its owners again never meets one
    // new and one old rule.
    emit OwnerRules::instance().changed();
}

BookSideModel::Owner BookSideModel::paneOwnerOf(const OrderBookEntry& entry) {
    const auto& c = paneClassifier();
    return c ? c(entry) : Owner::Plain;
}

QVariant BookSideModel::data(const QModelIndex& index, int role) const {
    // data() may be the first read after replaceLater, so the waiting rows are built before the
    // index is checked against their count.
    build();
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(rows_.size()))
        return {};
    const OrderBookEntry& e = *rows_[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case SortRole: {
        // Numbers show their formatted text and sort by value; the text columns do both as text.
        const bool display = role == Qt::DisplayRole;
        // A level without a price or size text shows an empty cell, yet still gives a number to
        // sort by.
        switch (column) {
        case PriceColumn:
            return display ? (e.getPrice() ? QVariant(*e.getPrice()) : QVariant()) : QVariant(e.getPriceValue());
        case SizeColumn:
            return display ? (e.getSize() ? QVariant(*e.getSize()) : QVariant()) : QVariant(e.getSizeValue());
        case OperatorColumn:
            return e.getOperator();
        case AccountColumn:
            return e.getAccount();
        case SymbolColumn:
            return e.getSymbol();
        default:
            return {};
        }
    }
    case Qt::TextAlignmentRole:
        if (column == PriceColumn || column == SizeColumn)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    case OwnerRole:
        return static_cast<int>(ownerOf(e));
    case PaneOwnerRole:
        return static_cast<int>(paneOwnerOf(e));
    case SideRole:
        return static_cast<int>(side_);
    default:
        return {};
    }
}

QVariant BookSideModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case PriceColumn:
        return QStringLiteral("Precio");
    case SizeColumn:
        return QStringLiteral("Cantidad");
    case OperatorColumn:
        return QStringLiteral("Operador");
    case AccountColumn:
        return QStringLiteral("Cuenta");
    case SymbolColumn:
        return QStringLiteral("Símbolo");
    default:
        return {};
    }
}

// Gives the narrowest span of columns that covers the change: a new price alone gives (0, 0),
// price and size (0, 1), another operator (0, 4). The same object on both sides is unchanged
// without comparing any text, as entries are constant.
std::pair<int, int> BookSideModel::changedColumns(const OrderBookEntry& was, const OrderBookEntry& now) {
    if (&was == &now)
        return {-1, -1};
    // The operator and account decide whose level it is, and every cell of the row shows that.
    if (was.getOperator() != now.getOperator() || was.getAccount() != now.getAccount() ||
        was.getSymbol() != now.getSymbol())
        return {0, ColumnCount - 1};
    const bool price = was.getPrice() != now.getPrice();
    const bool size = was.getSize() != now.getSize();
    if (price && size)
        return {std::min<int>(PriceColumn, SizeColumn), std::max<int>(PriceColumn, SizeColumn)};
    if (price)
        return {PriceColumn, PriceColumn};
    if (size)
        return {SizeColumn, SizeColumn};
    return {-1, -1};
}

std::vector<BookSideModel::ChangedCells> BookSideModel::changesBetween(const std::vector<Row>& was,
                                                                       const std::vector<Row>& now) {
    std::vector<ChangedCells> runs;
    // Rows past the shorter side are left out; replaceWith reports those as removed or inserted.
    const std::size_t common = std::min(was.size(), now.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto [left, right] = changedColumns(*was[i], *now[i]);
        if (left < 0)
            continue;
        const int row = static_cast<int>(i);
        // Neighbouring rows merge into one rectangle. If row 2 changed its price and row 3 its
        // size, the run is rows 2 to 3, columns 0 to 1; a change in row 5 then starts a new run,
        // because row 4 kept its texts.
        if (!runs.empty() && runs.back().last == row - 1) {
            ChangedCells& run = runs.back();
            run.last = row;
            run.left = std::min(run.left, left);
            run.right = std::max(run.right, right);
        } else {
            runs.push_back({row, row, left, right});
        }
    }
    return runs;
}

std::vector<BookSideModel::Row> BookSideModel::replaceAll(std::vector<Row> rows) {
    // Null rows go before the comparison, which dereferences every entry.
    std::erase(rows, nullptr);
    return replaceWith(std::move(rows), nullptr);
}

// Takes the rows as they are: removing one here would shift the positions that changes refers to.
std::vector<BookSideModel::Row> BookSideModel::swapIn(std::vector<Row> rows, const std::vector<ChangedCells>& changes) {
    return replaceWith(std::move(rows), &changes);
}

std::vector<BookSideModel::Row> BookSideModel::replaceWith(std::vector<Row> rows,
                                                           const std::vector<ChangedCells>* changes) {
    // A waiting refill is older than these rows and is dropped unbuilt. This must come first,
    // since index() below calls rowCount(), which would otherwise build it over rows_ in the
    // middle of the update.
    unbuilt_ = nullptr;
    release_ = nullptr;
    // Most books are shown by no view: nobody to tell which rows changed.
    const bool watched = followers() ? changesFollowed_ : askWatched().second;
    // A view repaints the changed cells alone, not the rows between that kept their texts.
    std::vector<ChangedCells> worked;
    // Compared while rows_ and rows are both still whole, as the loop below moves entries out of
    // rows. worked is declared outside because changes points to it until the signals are sent.
    if (watched && !changes) {
        worked = changesBetween(rows_, rows);
        changes = &worked;
    }
    const std::size_t oldCount = rows_.size();
    const std::size_t newCount = rows.size();
    std::vector<Row> replaced;
    replaced.reserve(oldCount);
    // The surplus goes first, then the common rows are exchanged, and new rows come last. Going
    // from 5 rows to 3 removes rows 3 to 4 and exchanges 0 to 2; from 3 to 5 it exchanges 0 to 2
    // and inserts 3 to 4.
    if (newCount < oldCount) {
        beginRemoveRows(QModelIndex(), static_cast<int>(newCount), static_cast<int>(oldCount) - 1);
        // The old entries move into replaced instead of being released here, so the caller decides
        // where they are destroyed.
        std::move(rows_.begin() + static_cast<std::ptrdiff_t>(newCount), rows_.end(), std::back_inserter(replaced));
        rows_.resize(newCount);
        endRemoveRows();
    }
    const std::size_t common = std::min(oldCount, newCount);
    for (std::size_t i = 0; i < common; ++i)
        replaced.push_back(std::exchange(rows_[i], std::move(rows[i])));
    // Told once every row is in place, so what a follower reads is the new side throughout.
    if (watched)
        for (const ChangedCells& run : *changes)
            emit dataChanged(index(run.first, run.left), index(run.last, run.right));
    if (newCount > oldCount) {
        beginInsertRows(QModelIndex(), static_cast<int>(oldCount), static_cast<int>(newCount) - 1);
        rows_.insert(rows_.end(), rows.begin() + static_cast<std::ptrdiff_t>(oldCount), rows.end());
        endInsertRows();
    }
    return replaced;
}

// Also forgets a waiting refill, so that a later read does not bring rows back. Unlike replaceAll,
// it lets go of the old entries right here, on the calling thread.
void BookSideModel::clear() {
    unbuilt_ = nullptr;
    release_ = nullptr;
    if (rows_.empty())
        return;
    beginRemoveRows(QModelIndex(), 0, static_cast<int>(rows_.size()) - 1);
    rows_.clear();
    endRemoveRows();
}

// The returned pointer shares ownership, so the level stays readable after a refill has taken it
// off the side.
BookSideModel::Row BookSideModel::entryAt(int row) const {
    build();
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return nullptr;
    return rows_[static_cast<std::size_t>(row)];
}

#include "BookSideModel.moc"
