/*
 * Decides which source rows show, in what order and in what style. The base class calls
 * filterAcceptsRow() and lessThan() as the source changes, because dynamic sorting is on, while
 * data() overlays the last-known style without touching the source.
 */
#include "blotter/model/RowFilterProxy.h"

#include "module/protocolbuff/utils/LogConfig.h"

#include <QtGui/QColor>
#include <QtGui/QFont>

#include <exception>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.model.RowFilterProxy");
    return logger;
}

// Values of other types, wider integers included, are compared as texts.
bool isNumber(const QVariant& v) { return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int; }

}  // namespace

RowFilterProxy::RowFilterProxy(int sortRole, QObject* parent) : QSortFilterProxyModel(parent) {
    setSortRole(sortRole);
    setDynamicSortFilter(true);
}

void RowFilterProxy::setPredicate(Predicate predicate) {
    predicate_ = std::move(predicate);
    invalidateFilter();
}

void RowFilterProxy::setLastKnown(bool lastKnown) {
    if (lastKnown == lastKnown_)
        return;
    lastKnown_ = lastKnown;
    // An empty table has no corner cells to name, so nothing is emitted; otherwise just the three
    // roles that data() overrides are refreshed.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                         {Qt::FontRole, Qt::ForegroundRole, Qt::ToolTipRole});
}

QVariant RowFilterProxy::data(const QModelIndex& index, int role) const {
    if (lastKnown_ && index.isValid()) {
        switch (role) {
        case Qt::FontRole: {
            // Starts from the source's own font, so its weight and size survive the italics.
            QFont font = QSortFilterProxyModel::data(index, role).value<QFont>();
            font.setItalic(true);
            return font;
        }
        case Qt::ForegroundRole:
            return QColor(Qt::gray);
        case Qt::ToolTipRole:
            return QString::fromUtf8(kLastKnownTip);
        default:
            break;
        }
    }
    return QSortFilterProxyModel::data(index, role);
}

bool RowFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (!predicate_)
        return true;
    try {
        return predicate_(sourceRow);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "Predicate error {}", e.what());
        // The error stays with this row; the others are still tested.
        return false;
    }
}

bool RowFilterProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QVariant a = left.data(sortRole());
    const QVariant b = right.data(sortRole());
    const bool na = isNumber(a);
    const bool nb = isNumber(b);
    // Exactly one side is a number, and it goes first in an ascending sort: 2.5, "abc", 2 becomes
    // 2, 2.5, "abc".
    if (na != nb)
        return na;
    if (na) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        if (x != y)
            return x < y;
    } else {
        const int order = QString::localeAwareCompare(a.toString(), b.toString());
        if (order != 0)
            return order < 0;
    }
    // Both indexes belong to the source, so equal values get a fixed order instead of an arbitrary
    // one.
    return left.row() < right.row();
}
