/*
 * Measures a header section without the sort mark's width unless that section shows the mark. A
 * change of the sort indicator triggers a geometry update, and sectionSizeFromContents leaves the
 * marked section to Qt's own measure.
 */
#include "blotter/controller/widgets/SortMarkHeader.h"

#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionHeader>

SortMarkHeader::SortMarkHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // The sections' widths follow the mark when the user sorts by another column.
    connect(this, &QHeaderView::sortIndicatorChanged, this, [this] { updateGeometries(); });
}

QSize SortMarkHeader::sectionSizeFromContents(int logicalIndex) const {
    if (!model() || !isSortIndicatorShown() || logicalIndex == sortIndicatorSection())
        return QHeaderView::sectionSizeFromContents(logicalIndex);
    // As QHeaderView measures a section, without the mark.
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.section = logicalIndex;
    QFont font = this->font();
    // What the model's font leaves unset is taken from the header's font.
    if (const QVariant f = model()->headerData(logicalIndex, orientation(), Qt::FontRole); f.canConvert<QFont>())
        font = qvariant_cast<QFont>(f).resolve(font);
    opt.fontMetrics = QFontMetrics(font);
    opt.text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    opt.sortIndicator = QStyleOptionHeader::None;
    QSize size = style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), this);
    // The model's hint can enlarge the section but not shrink it: 60x20 measured with a hint of
    // 40x24 gives 60x24.
    if (const QVariant hint = model()->headerData(logicalIndex, orientation(), Qt::SizeHintRole); hint.isValid())
        size = size.expandedTo(qvariant_cast<QSize>(hint));
    return size;
}
