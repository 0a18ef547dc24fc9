#pragma once

#include <QtWidgets/QHeaderView>

// A table header that keeps room for the sort mark only in the section that shows it. Qt's own
// header sizes every section as if it carried the mark, some 30 pixels each, which a narrow
// pane of many columns (a trade tape) cannot spare.
class SortMarkHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit SortMarkHeader(QWidget* parent = nullptr);

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
};
