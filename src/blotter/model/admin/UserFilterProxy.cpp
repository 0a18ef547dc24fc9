/*
 * Filters users by a search text and sorts them on what the source gives under Qt::UserRole.
 * setFilterText reruns the filter only when the text differs; filterAcceptsRow then reads the
 * users straight from the UserTableModel, while lessThan goes through its data().
 */
#include "blotter/model/admin/UserFilterProxy.h"

#include "blotter/model/admin/UserTableModel.h"

UserFilterProxy::UserFilterProxy(QObject* parent) : QSortFilterProxyModel(parent) { setSortRole(Qt::UserRole); }

void UserFilterProxy::setFilterText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    invalidateFilter();
}

bool UserFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (text_.isEmpty())
        return true;
    auto* model = qobject_cast<const UserTableModel*>(sourceModel());
    // With a filter text set, a source that is not a UserTableModel shows no rows.
    if (!model || sourceRow >= model->rowCount())
        return false;
    const auto& u = model->user(sourceRow);
    for (auto column : {UserTableModel::Username, UserTableModel::Email, UserTableModel::FirstName,
                        UserTableModel::LastName, UserTableModel::Id, UserTableModel::Phone})
        if (UserTableModel::text(u, column).contains(text_, Qt::CaseSensitive))
            return true;
    return false;
}

bool UserFilterProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QVariant l = left.data(sortRole());
    const QVariant r = right.data(sortRole());
    if (l != r) {
        // The values differ here, so this puts false before true. Other columns compare as text,
        // character by character: "10" comes before "9".
        if (l.typeId() == QMetaType::Bool)
            return !l.toBool() && r.toBool();
        return l.toString() < r.toString();
    }
    // Fixed tie-breaker: the order the server sent.
    return left.row() < right.row();
}
