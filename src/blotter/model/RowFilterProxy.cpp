#include "blotter/model/RowFilterProxy.h"

#include "module/protocolbuff/utils/LogConfig.h"

#include <exception>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.model.RowFilterProxy");
    return logger;
}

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

bool RowFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (!predicate_)
        return true;
    try {
        return predicate_(sourceRow);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "Predicate error {}", e.what());
        return false;
    }
}

bool RowFilterProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QVariant a = left.data(sortRole());
    const QVariant b = right.data(sortRole());
    const bool na = isNumber(a);
    const bool nb = isNumber(b);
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
    return left.row() < right.row();
}
