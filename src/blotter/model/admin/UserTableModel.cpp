/*
 * Keeps the user list of the administration table and turns cell edits into messages. setUsers
 * fills the rows, data() and text() show them, and setData builds an edited copy that the commit_
 * callback must accept before the row takes it over. userNamed hands out a copy of a row and
 * restore puts such a copy back, both matching on username.
 */
#include "blotter/model/admin/UserTableModel.h"

#include "blotter/base/ShownText.h"
UserTableModel::UserTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void UserTableModel::setUsers(std::vector<messages::User> users) {
    // The rows never hold another user's secrets, so the copies an edit sends carry none.
    for (auto& u : users) {
        u.clear_password();
        u.clear_token();
    }
    beginResetModel();
    users_ = std::move(users);
    endResetModel();
}

// Margin and EnableUsers fall to the default and give an empty text, so Margin cells show nothing.
QString UserTableModel::text(const messages::User& u, Column column) {
    switch (column) {
    case Id:
        return ShownText::of(u.id());
    case Username:
        return ShownText::of(u.username());
    case Email:
        return ShownText::of(u.email());
    case FirstName:
        return ShownText::of(u.fname());
    case LastName:
        return ShownText::of(u.lname());
    case Phone:
        return ShownText::of(u.phone());
    default:
        return {};
    }
}

int UserTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(users_.size());
}

int UserTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant UserTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto& u = users_[static_cast<std::size_t>(index.row())];
    const auto column = static_cast<Column>(index.column());
    // The enable column answers only for its check box and for sorting, where it gives a bool; the
    // other roles stay empty, so no text stands beside the box.
    if (column == EnableUsers) {
        if (role == Qt::CheckStateRole)
            return u.active() ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::UserRole)
            return u.active();
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::UserRole)
        return text(u, column);
    return {};
}

QVariant UserTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const headers[] = {"id",        "Username", "Email", "First Name",
                                          "Last Name", "Margin",   "Phone", "Enable Users"};
    if (section < 0 || section >= ColumnCount)
        return {};
    return QString::fromLatin1(headers[section]);
}

// Id and Username stay read-only. The username is also the key by which userNamed and restore find
// a row.
Qt::ItemFlags UserTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    switch (index.column()) {
    case Email:
    case FirstName:
    case LastName:
    case Phone:
    case Margin:  // opens an editor, but its cells stay empty and its edit sends nothing
        return f | Qt::ItemIsEditable;
    case EnableUsers:
        return f | Qt::ItemIsUserCheckable;
    default:
        return f;
    }
}

// Returns a copy, so it stays valid and unchanged when setUsers or an edit later alters the rows.
std::optional<messages::User> UserTableModel::userNamed(const std::string& username) const {
    for (const auto& u : users_)
        if (u.username() == username)
            return u;
    return std::nullopt;
}

// Looks the user up by name, not by row number, since a setUsers in between may have moved or
// dropped the row.
bool UserTableModel::restore(const messages::User& row) {
    for (std::size_t i = 0; i < users_.size(); ++i)
        if (users_[i].username() == row.username()) {
            users_[i] = row;
            const int r = static_cast<int>(i);
            // No roles are named, so views read the text, the check state and the sort value of
            // the whole row again.
            emit dataChanged(index(r, 0), index(r, ColumnCount - 1));
            return true;
        }
    return false;
}

bool UserTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Without a commit callback nothing can be sent, so every edit is turned down.
    if (!index.isValid() || index.row() >= rowCount() || !commit_)
        return false;
    auto& row = users_[static_cast<std::size_t>(index.row())];
    // The edit is made on a copy; the row keeps its old value on every path that returns false.
    messages::User copy = row;
    // Every change is an update of that user, the enable box's included.
    copy.set_statususer(messages::UPDATE_USER);
    const auto column = static_cast<Column>(index.column());
    if (column == EnableUsers && role == Qt::CheckStateRole) {
        // Only Qt::Checked switches the user on; unchecked and partially checked both give false.
        copy.set_active(value.toInt() == Qt::Checked);
    } else if (role == Qt::EditRole) {
        const std::string typed = value.toString().toStdString();
        switch (column) {
        case Email:
            copy.set_email(typed);
            break;
        case FirstName:
            copy.set_fname(typed);
            break;
        case LastName:
            copy.set_lname(typed);
            break;
        case Phone:
            copy.set_phone(typed);
            break;
        // Id, Username and Margin end here, before commit_ is called, so an edit of them sends
        // nothing.
        default:
            return false;
        }
    } else {
        return false;
    }
    // The callback must not replace the list while it runs: row refers into users_ and is read and
    // written after the call.
    if (!commit_(copy, column))
        return false;  // not sent: the cell shows the row's value again
    // Sent: the row shows what went out until the server's next list replaces it.
    copy.set_statususer(row.statususer());
    // By now the copy has the row's own statususer back, so the UPDATE_USER mark exists only in
    // the message that was sent.
    row = copy;
    emit dataChanged(index, index, {role, Qt::DisplayRole});
    return true;
}
