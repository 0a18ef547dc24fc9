#pragma once

#include <QtWidgets/QStyledItemDelegate>

// Draws every cell of its column as a push button with one text and reports a click on it
// (press and release on the same cell) with the cell's index in the view's model. The cell
// shows no text of its own.
class ButtonCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ButtonCellDelegate(QString text, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void clicked(const QModelIndex& index);

private:
    QString text_;
    QPersistentModelIndex pressed_;
};
