#include "blotter/model/market/BookSideModel.h"

#include "module/protocolbuff/utils/LogConfig.h"

#include <QtCore/QMetaMethod>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.model.BookSideModel");
    return l;
}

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

bool BookSideModel::watched() const {
    static const QMetaMethod changed = QMetaMethod::fromSignal(&QAbstractItemModel::dataChanged);
    static const QMetaMethod inserted = QMetaMethod::fromSignal(&QAbstractItemModel::rowsInserted);
    static const QMetaMethod reset = QMetaMethod::fromSignal(&QAbstractItemModel::modelReset);
    return isSignalConnected(changed) || isSignalConnected(inserted) || isSignalConnected(reset);
}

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
    const Build build = std::exchange(unbuilt_, nullptr);
    const Release release = std::exchange(release_, nullptr);
    try {
        std::vector<Row> rows = build();
        std::erase(rows, nullptr);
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
    build();
}

void BookSideModel::ownersChanged() {
    if (rows_.empty())
        return;
    emit dataChanged(index(0, 0), index(static_cast<int>(rows_.size()) - 1, ColumnCount - 1),
                     {OwnerRole, PaneOwnerRole});
}

int BookSideModel::rowCount(const QModelIndex& parent) const {
    build();
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int BookSideModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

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
    emit OwnerRules::instance().changed();
}

BookSideModel::Owner BookSideModel::paneOwnerOf(const OrderBookEntry& entry) {
    const auto& c = paneClassifier();
    return c ? c(entry) : Owner::Plain;
}

QVariant BookSideModel::data(const QModelIndex& index, int role) const {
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

std::vector<BookSideModel::Row> BookSideModel::replaceAll(std::vector<Row> rows) {
    unbuilt_ = nullptr;
    release_ = nullptr;
    std::erase(rows, nullptr);
    const std::size_t oldCount = rows_.size();
    const std::size_t newCount = rows.size();
    std::vector<Row> replaced;
    replaced.reserve(oldCount);
    if (newCount < oldCount) {
        beginRemoveRows(QModelIndex(), static_cast<int>(newCount), static_cast<int>(oldCount) - 1);
        std::move(rows_.begin() + static_cast<std::ptrdiff_t>(newCount), rows_.end(), std::back_inserter(replaced));
        rows_.resize(newCount);
        endRemoveRows();
    }
    const std::size_t common = std::min(oldCount, newCount);
    // Most books are shown by no view: nobody to tell which rows changed.
    const bool watched = isSignalConnected(QMetaMethod::fromSignal(&QAbstractItemModel::dataChanged));
    int first = -1;
    int last = -1;
    for (std::size_t i = 0; i < common; ++i) {
        if (watched && !rows_[i]->sameDisplay(*rows[i])) {
            if (first < 0)
                first = static_cast<int>(i);
            last = static_cast<int>(i);
        }
        replaced.push_back(std::exchange(rows_[i], std::move(rows[i])));
    }
    if (first >= 0)
        emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
    if (newCount > oldCount) {
        beginInsertRows(QModelIndex(), static_cast<int>(oldCount), static_cast<int>(newCount) - 1);
        rows_.insert(rows_.end(), rows.begin() + static_cast<std::ptrdiff_t>(oldCount), rows.end());
        endInsertRows();
    }
    return replaced;
}

void BookSideModel::clear() {
    unbuilt_ = nullptr;
    release_ = nullptr;
    if (rows_.empty())
        return;
    beginRemoveRows(QModelIndex(), 0, static_cast<int>(rows_.size()) - 1);
    rows_.clear();
    endRemoveRows();
}

BookSideModel::Row BookSideModel::entryAt(int row) const {
    build();
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return nullptr;
    return rows_[static_cast<std::size_t>(row)];
}

#include "BookSideModel.moc"
