#pragma once

#include <QtWidgets/QLayout>

#include <QtCore/QList>

class QBoxLayout;

// Lays its items out left to right and starts a new row where the next item would pass the
// right edge, so a bar of controls stays whole on a narrow screen instead of widening its
// window. Rows are centred like the bars this replaces.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int hSpacing = 10, int vSpacing = 6);
    ~FlowLayout() override;

    // Moves the items of a horizontal bar into a flow under `host` that takes the bar's place in
    // its parent layout. A label and the field it names (its buddy, or the next widget after a
    // label) stay together on one row. Spacers are dropped.
    static FlowLayout* replace(QBoxLayout* row, QBoxLayout* parent, QWidget* host);

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int hSpacing_;
    int vSpacing_;
};
