#include "blotter/controller/widgets/FlowLayout.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <QtCore/QEvent>

#include <algorithm>

namespace {

bool hiddenByHand(const QWidget* w) { return w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide); }

// One cell of the flow holding a label and the field it names. It is shown while either of the
// two is, and hidden with both: a visible cell the flow gives no room keeps its old place over
// whatever the flow puts there now, and takes that widget's clicks.
class PairCell : public QWidget {
public:
    PairCell(QWidget* label, QWidget* field, QWidget* parent) : QWidget(parent), label_(label), field_(field) {
        auto* pair = new QHBoxLayout(this);
        pair->setContentsMargins(0, 0, 0, 0);
        pair->setSpacing(6);
        pair->addWidget(label);
        pair->addWidget(field);
        label->installEventFilter(this);
        field->installEventFilter(this);
        follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
            follow();
        return QWidget::eventFilter(watched, event);
    }

private:
    void follow() {
        const bool empty = hiddenByHand(label_) && hiddenByHand(field_);
        if (empty && !hiddenByHand(this))
            setVisible(false);
        else if (!empty && hiddenByHand(this))
            setVisible(true);
    }

    QWidget* label_;
    QWidget* field_;
};

}  // namespace

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent), hSpacing_(hSpacing), vSpacing_(vSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size())
        return nullptr;
    return items_.takeAt(index);
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // One row when there is room for it.
    int width = 0, height = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        width += (width ? hSpacing_ : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    // The rows first, then each row placed centred.
    QList<QList<QLayoutItem*>> rows(1);
    int rowWidth = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        // A pair whose label and field are both hidden hides itself (PairCell); anything else
        // shown with nothing to show is shrunk to nothing, so no old place of it lies over another.
        if (item->sizeHint().width() <= 0) {
            if (apply)
                item->setGeometry(QRect(area.topLeft(), QSize(0, 0)));
            continue;
        }
        const int w = item->sizeHint().width();
        if (!rows.back().isEmpty() && rowWidth + hSpacing_ + w > area.width()) {
            rows.append(QList<QLayoutItem*>());
            rowWidth = 0;
        }
        rowWidth += (rows.back().isEmpty() ? 0 : hSpacing_) + w;
        rows.back().append(item);
    }
    int y = area.top();
    for (const auto& row : rows) {
        int width = 0, height = 0;
        for (QLayoutItem* item : row) {
            width += (width ? hSpacing_ : 0) + item->sizeHint().width();
            height = std::max(height, item->sizeHint().height());
        }
        if (apply) {
            int x = area.left() + std::max(0, (area.width() - width) / 2);
            for (QLayoutItem* item : row) {
                const QSize hint = item->sizeHint();
                const int w = std::min(hint.width(), area.width());
                item->setGeometry(QRect(QPoint(x, y + (height - hint.height()) / 2), QSize(w, hint.height())));
                x += w + hSpacing_;
            }
        }
        y += height + vSpacing_;
    }
    return y - vSpacing_ - rect.top() + contentsMargins().bottom();
}

FlowLayout* FlowLayout::replace(QBoxLayout* row, QBoxLayout* parent, QWidget* host) {
    const int at = parent->indexOf(row);
    auto* flow = new FlowLayout(host, row->spacing() >= 0 ? row->spacing() : 10);
    QWidget* pendingLabel = nullptr;
    while (QLayoutItem* item = row->takeAt(0)) {
        QWidget* widget = item->widget();
        delete item;
        if (!widget)
            continue;
        if (pendingLabel) {
            // The label and its field share one cell of the flow.
            flow->addWidget(new PairCell(pendingLabel, widget, host));
            pendingLabel = nullptr;
            continue;
        }
        if (qobject_cast<QLabel*>(widget)) {
            pendingLabel = widget;
            continue;
        }
        flow->addWidget(widget);
    }
    if (pendingLabel) {
        flow->addWidget(pendingLabel);
    }
    delete row;
    parent->insertWidget(at, host);
    host->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    host->setSizePolicy(host->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    return flow;
}
