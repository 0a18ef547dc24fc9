/*
 * Filters and sorts the rows of a PositionsTableModel for a view. setCriteria stores the three
 * criteria and triggers refiltering, upon which Qt calls filterAcceptsRow for the source rows, and
 * that hands the decision to PositionRows::accepts. Sorting compares the model's SortRole values
 * instead of the displayed texts.
 */
#include "blotter/model/account/PositionsFilterProxy.h"

#include "blotter/model/account/PositionsTableModel.h"
#include "blotter/model/account/PositionRows.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <exception>

namespace {
const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.PositionsController");
    return logger;
}
}  // namespace

PositionsFilterProxy::PositionsFilterProxy(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortRole(PositionsTableModel::SortRole);
    setSortLocaleAware(true);
}

void PositionsFilterProxy::setCriteria(std::optional<int> destination, const QString& account, const QString& symbol) {
    auto a = account.toStdString();
    auto s = symbol.toStdString();
    // Repeating the same criteria costs nothing: the filter is invalidated only on a real change.
    if (destination == destination_ && a == account_ && s == symbol_)
        return;
    destination_ = destination;
    account_ = std::move(a);
    symbol_ = std::move(s);
    invalidateFilter();
}

bool PositionsFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    const auto* model = qobject_cast<const PositionsTableModel*>(sourceModel());
    // The filter reads the messages directly rather than through data(), so it needs this model
    // type as its source. With another source, or a row out of range, the row is let through.
    if (model == nullptr || sourceRow < 0 || static_cast<std::size_t>(sourceRow) >= model->rows().size())
        return true;
    try {
        return PositionRows::accepts(model->rows()[static_cast<std::size_t>(sourceRow)], destination_, account_,
                                     symbol_);
    } catch (const std::exception& e) {
        // A row the filters cannot judge stays visible.
        BLOG_ERROR(log(), "Predicate error {}", e.what());
        return true;
    }
}

bool PositionsFilterProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const auto a = left.data(sortRole());
    const auto b = right.data(sortRole());
    if (a != b) {
        if (a.typeId() == QMetaType::QString)
            return QString::localeAwareCompare(a.toString(), b.toString()) < 0;
        return QVariant::compare(a, b) == QPartialOrdering::Less;
    }
    // Equal values fall back to the source row, which gives ties a fixed order.
    return left.row() < right.row();
}
