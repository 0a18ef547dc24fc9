/*
 * Widens the size hint of a tab whose title holds a short count: the title is measured once as it
 * is and once with a four-figure count, and the difference is added to Qt's own hint. The text
 * shown stays the same.
 */
#include "blotter/controller/widgets/CountTabWidget.h"

#include <QtCore/QRegularExpression>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionTab>
#include <QtWidgets/QTabBar>

namespace {

// The title with each count in parentheses of fewer than four figures written as four.
QString widestTitle(const QString& title) {
    // "(12)" is measured as "(0000)"; "(1234)" does not match, so that tab keeps Qt's hint.
    static const QRegularExpression count(QStringLiteral("\\((\\d{1,3})\\)"));
    QString out = title;
    out.replace(count, QStringLiteral("(0000)"));
    return out;
}

class CountTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override {
        QSize size = QTabBar::tabSizeHint(index);
        const QString title = tabText(index);
        const QString widest = widestTitle(title);
        if (widest == title)
            return size;
        // What the style adds for the wider title (its own font and padding included).
        QStyleOptionTab option;
        initStyleOption(&option, index);
        const auto styled = [&](const QString& text) {
            option.text = text;
            const QSize contents(fontMetrics().size(Qt::TextShowMnemonic, text).width(), size.height());
            return style()->sizeFromContents(QStyle::CT_TabBarTab, &option, contents, this).width();
        };
        // What both measurements leave out, such as an icon's width, cancels in the subtraction.
        const int more = styled(widest) - styled(title);
        if (more <= 0)
            return size;
        // Text on side tabs runs vertically, so the extra length goes to the height.
        const bool vertical =
            shape() == RoundedWest || shape() == RoundedEast || shape() == TriangularWest || shape() == TriangularEast;
        (vertical ? size.rheight() : size.rwidth()) += more;
        return size;
    }
};

}  // namespace

// The bar must be set before the first tab is added.
CountTabWidget::CountTabWidget(QWidget* parent) : QTabWidget(parent) { setTabBar(new CountTabBar(this)); }
