#pragma once

#include "blotter.pb.h"

#include <QtCore/QAbstractTableModel>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The rows of the user administration table: the users as the server last sent them, in the
// order it sent them. Editing a cell does not change a row by itself: it asks `commit`, which
// sends the change and says whether it went out; only then does the row show the new value.
class UserTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Id, Username, Email, FirstName, LastName, Margin, Phone, EnableUsers, ColumnCount };
    // Sends the edited copy of a row; true when it was handed to the link.
    using Commit = std::function<bool(const messages::User& copy, Column column)>;

    explicit UserTableModel(QObject* parent = nullptr);

    void setCommit(Commit commit) { commit_ = std::move(commit); }
    // Replaces every row (one reset).
    void setUsers(std::vector<messages::User> users);
    const messages::User& user(int row) const { return users_.at(static_cast<std::size_t>(row)); }
    // The row of that user as it stands; none when it is not listed.
    std::optional<messages::User> userNamed(const std::string& username) const;
    // Puts back the row of the same user (an edit the server refused); false when not listed.
    bool restore(const messages::User& row);

    // The text of a searched field of a row, as the filter and the cells read it.
    static QString text(const messages::User& user, Column column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    std::vector<messages::User> users_;
    Commit commit_;
};
