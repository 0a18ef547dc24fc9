#pragma once

#include "notification.pb.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

class NotificationTableModel;
class QSortFilterProxyModel;
namespace Ui {
class Notification;
}

// The message console: the connection and disconnection entries of the session, newest first,
// coloured by level in the night style. It shows the entries kept before it opened and adds
// the new ones while it lives (connected to the user model's console rows).
class NotificationController : public QWidget {
    Q_OBJECT
public:
    explicit NotificationController(QWidget* parent = nullptr);
    ~NotificationController() override;

    void addNotifications(const std::vector<messages::Notification>& rows);

    // Every entry in the order it was added.
    const std::vector<messages::Notification>& getData() const;

    // Widths of NotificationTableModel's columns for a table of this width: each column within
    // its minimum and maximum, the space beyond the minimums shared by the columns that may grow. With pinned >= 0 that
    // column keeps pinnedWidth (clamped) and the others share the rest. content: the widths the
    // header and the values need, which raise a column's minimum up to its maximum.
    static QList<int> columnWidths(int total, int pinned = -1, int pinnedWidth = 0, const QList<int>& content = {});
    static int minimumWidth(int column);
    static int maximumWidth(int column);  // 0: no maximum

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void connectModels();
    // The label serviceStates: the services the broker announces down on the connection.
    void showServiceStates();
    void fitColumns(int pinned = -1, int pinnedWidth = 0);
    // What each column's title and values need, in the table's present type.
    QList<int> contentWidths() const;

    std::unique_ptr<Ui::Notification> ui_;
    NotificationTableModel* model_ = nullptr;
    QSortFilterProxyModel* proxy_ = nullptr;
    bool fitting_ = false;
    bool widened_ = false;
};
