#pragma once

#include "notification.pb.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <vector>

// The message console's entries in the order they were added; plain texts, with the level
// colours of the style the console opened in (none in the day style). SortRole gives the
// "Hour" timestamp in milliseconds and the other columns' texts.
class NotificationTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { time, action, type, message, title, comments, securityExchange, component, state, ColumnCount };
    static constexpr int SortRole = Qt::UserRole;
    // The row's level class ("row-info", ...).
    static constexpr int RowClassRole = Qt::UserRole + 1;

    // day: the style the console opened in; zone: the terminal's, in which "Hour" is shown.
    NotificationTableModel(bool day, const QTimeZone& zone, QObject* parent = nullptr);

    const std::vector<messages::Notification>& rows() const { return rows_; }
    // Adds the entries after the ones there, the oldest going past the newest kConsoleKept: one
    // removal and one insert.
    void append(const std::vector<messages::Notification>& rows);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // "HH:mm:ss" in zone.
    static QString hourText(const google::protobuf::Timestamp& t, const QTimeZone& zone);

private:
    QVariant text(const messages::Notification& n, int column) const;

    const bool day_;
    QTimeZone zone_;
    std::vector<messages::Notification> rows_;
};
