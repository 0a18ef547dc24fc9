#pragma once

#include "blotter.pb.h"
#include "blotter/desk/AccountDesk.h"

#include <QtWidgets/QStyledItemDelegate>

#include <functional>
#include <optional>

// The editors of the custody table for an administrator: a one-line field that starts with the
// cell's text wholly selected. Only Enter commits: a number must read as a finite number and an
// instrument must not be blank, else Enter is refused and the editor stays open; Escape,
// another cell or the focus leaving close it with no change. The commit carries the row as it
// was when the editor opened, so a row replaced meanwhile is never mistaken for another.
class CustodyEditDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The row a view index stands for; none out of range.
    using RowOf = std::function<std::optional<messages::PositionHistory>(const QModelIndex&)>;

    CustodyEditDelegate(RowOf rowOf, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // Closing an editor commits nothing: Enter does, through `corrected`.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

signals:
    // The correction typed: the row and field with the number read or, for the instrument,
    // the trimmed text.
    void corrected(const AccountDesk::CustodyCorrection& form);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RowOf rowOf_;
};
