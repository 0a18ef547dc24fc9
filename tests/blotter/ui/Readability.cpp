/*
 * Walks the child widgets of a live Qt window, finds text and controls a person could not read,
 * see whole or reach, and returns each as a Shortfall that describe() turns into a line of text.
 * The contrast pass works on pixels: it derives from live geometry where a widget draws its text,
 * maps that rectangle into a screenshot of the window, and has measure() compare the colours found
 * there. The fit and box passes compare font metrics and laid-out lines with the room a widget
 * has, so they need no image. Every pass collects into its own vector through add(), and isKnown()
 * then tells a caller which findings match its list of accepted cuts.
 */
#include "Readability.h"

#include "support/MouseReach.h"

#include <QtCore/QAbstractItemModel>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QRegularExpression>
#include <QtGui/QAccessible>
#include <QtGui/QFontMetrics>
#include <QtGui/QScreen>
#include <QtGui/QTextLayout>
#include <QtGui/QTextDocumentFragment>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

namespace readability {

namespace {

// A bound on the row number, not on the rows visited: forFirstCells counts hidden rows too, so
// with rows 0 and 1 hidden only rows 2 to 4 are looked at.
constexpr int kFirstRows = 5;

// Turns an sRGB channel of 0 to 255 into linear light of 0 to 1, since contrast is defined on
// light and not on stored values. The straight part of the curve covers values up to 10 (10 / 255
// = 0.039); from 11 on the power applies.
double channel(double v) {
    v /= 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The widget's name for a person: its own object name or its nearest named ancestor's.
QString nameOf(const QWidget* w) {
    // Only the class name is kept for a widget without a usable name, so a nameless button in a
    // pane called "ticket" reads "ticket > QPushButton". Names that start with "qt_" are Qt's own
    // for its inner widgets and would not help anyone find the place, so the search climbs past
    // them.
    QString path = QString::fromLatin1(w->metaObject()->className());
    for (const QObject* o = w; o; o = o->parent())
        if (!o->objectName().isEmpty() && !o->objectName().startsWith(QLatin1String("qt_")))
            return o->objectName() + (o == w ? QString() : QStringLiteral(" > ") + path);
    // Reached when neither the widget nor an ancestor has a usable name.
    return path;
}

// isVisibleTo() alone holds even while the window itself is hidden; the visible region does not.
// It is empty for a widget that is hidden, scrolled out of its pane or wholly covered, so the
// window must really be shown before a pass runs, or nearly everything is skipped.
bool shown(const QWidget* w, const QWidget* window) {
    return w->isVisibleTo(window) && w->width() > 0 && w->height() > 0 && !w->visibleRegion().isEmpty();
}

// Follows the label's own choice between plain and rich text, so that markup is neither measured
// nor reported: "<b>Total</b>" comes out as "Total", while a label set to plain text keeps its
// angle brackets.
QString plain(const QLabel* label) {
    const QString t = label->text();
    if (label->textFormat() == Qt::PlainText || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(t)))
        return t;
    return QTextDocumentFragment::fromHtml(t).toPlainText();
}

// Where a label draws its (one-line) text.
QRect labelTextRect(const QLabel* label, const QString& text) {
    // The margin is taken off on all four sides because contentsRect() does not account for it.
    // Wrapped text gets the whole room, as its line breaks are not worked out here.
    QRect cr = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    if (label->wordWrap())
        return cr;
    const QFontMetrics fm(label->font());
    // Clamped to the room, so a text that is cut still gives a region inside the label: a 200 px
    // text in 120 px of room yields 120 px. The cut itself is fitShortfalls' matter.
    const QSize size(std::min(fm.horizontalAdvance(text), cr.width()), std::min(fm.height(), cr.height()));
    const Qt::Alignment align = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    return QStyle::alignedRect(label->layoutDirection(), align, size, cr);
}

// The text of a push or tool button, centred in its contents.
QRect centredText(const QWidget* w, const QString& text) {
    // An estimate made without asking the style. The text should come without its "&" marks, which
    // are not drawn and would widen the region; the 2 px inset keeps the button's frame out of the
    // measured pixels.
    const QFontMetrics fm(w->font());
    const QRect r = w->rect().adjusted(2, 2, -2, -2);
    const QSize size(std::min(fm.horizontalAdvance(text), r.width()), std::min(fm.height(), r.height()));
    return QStyle::alignedRect(w->layoutDirection(), Qt::AlignCenter, size, r);
}

// Asks the style for the area beside the indicator, so that the box or dot is not taken for the
// text's ink. The contrast pass reads colours in this rectangle and the fit pass uses its width as
// the text's room, so a change here moves both.
QRect checkText(const QAbstractButton* b) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    const auto element =
        qobject_cast<const QRadioButton*>(b) ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents;
    return b->style()->subElementRect(element, &opt, b);
}

// The room inside the bevel as the current style computes it. The option has to carry the text,
// icon and flat flag, because a style may base the rectangle on them.
QRect pushContents(const QPushButton* b) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    if (b->isFlat())
        opt.features |= QStyleOptionButton::Flat;
    return b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
}

QString cellText(const QAbstractItemModel* model, const QModelIndex& index) {
    return model->data(index, Qt::DisplayRole).toString();
}

// resolve() fills in from the view's font whatever the model's font leaves unset, so a model that
// only asks for bold is still measured in the view's family and size.
QFont cellFont(const QTableView* view, const QModelIndex& index) {
    const QVariant f = view->model()->data(index, Qt::FontRole);
    return f.isValid() ? f.value<QFont>().resolve(view->font()) : view->font();
}

// The table's visible cells of its first rows, in viewport coordinates.
template <typename F>
void forFirstCells(const QTableView* view, F&& f) {
    // A view without a model is passed over here, which contrastShortfalls relies on: it calls
    // this before it tests the model itself.
    const QAbstractItemModel* model = view->model();
    if (!model)
        return;
    const QRect port = view->viewport()->rect();
    for (int row = 0; row < std::min(model->rowCount(view->rootIndex()), kFirstRows); ++row) {
        if (view->isRowHidden(row))
            continue;
        for (int col = 0; col < model->columnCount(view->rootIndex()); ++col) {
            if (view->isColumnHidden(col) || view->columnWidth(col) <= 0)
                continue;
            const QModelIndex index = model->index(row, col, view->rootIndex());
            const QRect cell = view->visualRect(index);
            // A cell needs only to touch the viewport, so partly cut cells do reach `f` and each
            // caller decides what to do with them. Where an index widget is set, that widget
            // occupies the cell and the model's text is not what a person sees.
            if (!cell.intersects(port) || view->indexWidget(index))
                continue;
            const QString text = cellText(model, index);
            if (text.trimmed().isEmpty())
                continue;
            f(index, cell, text);
        }
    }
}

// A cell the table's own delegate wraps over lines its row is tall enough for, each line
// narrower than the room (a custom delegate draws one line, so only the plain one counts).
bool wrapsWhole(const QTableView* view, const QModelIndex& index, const QRect& cell, const QString& text, int room) {
    // The meta-object is compared for identity because a qobject_cast would also accept a
    // subclass, whose painting may differ.
    const QAbstractItemDelegate* delegate = view->itemDelegateForIndex(index);
    if (!view->wordWrap() || !delegate || delegate->metaObject() != &QStyledItemDelegate::staticMetaObject || room <= 0)
        return false;
    // The height of 10000 leaves the text free to take as many lines as it needs, so the result
    // shows its true height. A single word wider than `room` makes the rectangle wider and fails
    // the first test; two lines totalling 32 px fail the second in a 30 px row.
    const QRect lines =
        QFontMetrics(cellFont(view, index)).boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, text);
    return lines.width() <= room && lines.height() <= cell.height();
}

// Whether the centre of `w` lies inside every widget that holds it, up to its window.
bool centreInsideItsPanes(const QWidget* w) {
    // The point is moved into each parent's coordinates before it is tested there. A button 100 px
    // high placed at y = -60 in its pane has its centre at -60 + 49 = -11, so the pane's rectangle
    // rejects it.
    QPoint at = w->rect().center();
    for (const QWidget* child = w; !child->isWindow() && child->parentWidget(); child = child->parentWidget()) {
        at = child->mapToParent(at);
        if (!child->parentWidget()->rect().contains(at))
            return false;
    }
    return true;
}

// Leaves pastEdge at its initial value; fitShortfalls sets it afterwards on out.back(), which
// works only straight after this call.
void add(std::vector<Shortfall>& out, const QWidget* w, const QString& text, const QString& what,
         const QString& column = QString()) {
    out.push_back({nameOf(w), text, what, column});
}

// Needs a view that has a model; the callers test for it first.
QString columnTitle(const QTableView* view, int column) {
    return view->model()->headerData(column, Qt::Horizontal).toString();
}

// `region` (in w's coordinates) of the widget that draws it, `drawer` (w or a viewport of it).
void checkContrast(std::vector<Shortfall>& out, const QWidget* w, const QString& text, const QImage& shot,
                   const QRect& region, const QWidget* window, const QWidget* drawer = nullptr,
                   double least = kLeastContrast, const QString& what = QString()) {
    // A text partly outside what its panes show (scrolled past a scroll area's edge) is not
    // drawn there: what is there belongs to another widget.
    drawer = drawer ? drawer : w;
    // The region arrives in w's coordinates but the visible region is in the drawer's, and for a
    // table the two differ by the viewport's offset. mapFrom() requires `w` to be the drawer
    // itself or one of its ancestors.
    const QRect drawn(drawer->mapFrom(w, region.topLeft()), region.size());
    if ((drawer->visibleRegion() & drawn) != QRegion(drawn))
        return;
    // Window coordinates are used directly as pixel positions, so the shot must start at the
    // window's top left corner and hold one pixel per logical pixel. The clipping matters because
    // measure() reads pixels without checking bounds.
    const QRect inShot = QRect(w->mapTo(window, region.topLeft()), region.size()).intersected(shot.rect());
    if (inShot.width() < 2 || inShot.height() < 2 || text.trimmed().isEmpty())
        return;
    const Measured m = measure(shot, inShot);
    // One flat colour has no ratio worth quoting, so it gets its own wording. `what` brings its
    // own trailing space, so "icon " gives "no icon drawn on #ffffff", and an empty one falls back
    // to "text ".
    if (!m.hasInk)
        add(out, w, text,
            QStringLiteral("no %1drawn on %2")
                .arg(what.isEmpty() ? QStringLiteral("text ") : what, m.background.name()));
    else if (m.ratio < least)
        add(out, w, text,
            QStringLiteral("%1contrast %2 (%3 on %4)")
                .arg(what)
                .arg(m.ratio, 0, 'f', 2)
                .arg(m.text.name(), m.background.name()));
}

// The commonest colour of the one-pixel ring along `r`'s edge, inside the image.
std::optional<QColor> ringColour(const QImage& image, const QRect& r) {
    // Votes by colour, so rounded corners or a few stray pixels do not decide the result. Alpha is
    // forced to opaque so that pixels equal in colour fall under one key, and points outside the
    // image are left out of the vote.
    QHash<QRgb, int> counts;
    const auto count = [&](int x, int y) {
        if (image.rect().contains(x, y))
            ++counts[image.pixel(x, y) | 0xff000000u];
    };
    for (int x = r.left(); x <= r.right(); ++x) {
        count(x, r.top());
        count(x, r.bottom());
    }
    // Starts one row in and stops one short, because the loop above has already counted the
    // corners.
    for (int y = r.top() + 1; y < r.bottom(); ++y) {
        count(r.left(), y);
        count(r.right(), y);
    }
    // The ring lies wholly outside the image, so there is no colour to give and checkFieldEdge
    // drops the field.
    if (counts.isEmpty())
        return std::nullopt;
    auto best = counts.cbegin();
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > best.value())
            best = it;
    return QColor::fromRgb(best.key());
}

// Where a field lies, it is told from what surrounds it by its border or its own fill: a field
// that melts into its pane reads as a disabled one.
void checkFieldEdge(std::vector<Shortfall>& out, const QWidget* field, const QString& name, const QImage& shot,
                    const QWidget* window) {
    // Takes three samples: the field's own outermost pixels, the ring one pixel further out, and
    // the fill from two pixels in, past the border.
    const QRect r(field->mapTo(window, QPoint(0, 0)), field->size());
    const auto edge = ringColour(shot, r);
    const auto outside = ringColour(shot, r.adjusted(-1, -1, 1, 1));
    // The rings tolerate points outside the image but measure() does not, so the inner rectangle
    // has to lie wholly within the shot.
    if (!edge || !outside || !shot.rect().contains(r.adjusted(2, 2, -2, -2)))
        return;
    const QColor fill = measure(shot, r.adjusted(2, 2, -2, -2)).background;
    // The larger ratio counts, as either mark is enough. A white field with a #767676 border on a
    // white pane has a fill ratio of 1 but a border ratio of about 4.54, so 4.54 is what is
    // tested.
    const double ratio = std::max(contrast(*edge, *outside), contrast(fill, *outside));
    if (ratio < kLeastGraphicContrast)
        add(out, field, name,
            QStringLiteral("edge contrast %1 (%2, filled %3, on %4)")
                .arg(ratio, 0, 'f', 2)
                .arg(edge->name(), fill.name(), outside->name()));
}

}  // namespace

// Relative luminance: the weights add up to 1, so white gives 1 and black 0, and green counts most
// because the eye is most sensitive to it. Alpha is ignored.
double luminance(const QColor& c) {
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The order of the arguments does not matter, as the lighter colour is always put on top. Equal
// colours give 1 and black on white gives 1.05 / 0.05 = 21; the added 0.05 also keeps the divisor
// above zero.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Takes the commonest colour as the background and the one with the highest contrast to it as the
// text, since smoothed glyph edges are blends that lie between the two. With 900 white pixels, 80
// of #767676 and 20 of #bbbbbb, the result is #767676 on white, about 4.54. The region must lie
// inside the image and should hold more background than ink.
Measured measure(const QImage& image, const QRect& region) {
    QHash<QRgb, int> counts;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    Measured m;
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > best) {
            best = it.value();
            m.background = QColor::fromRgb(it.key());
        }
    // 1.0 is the ratio of a colour with itself, so in a region of one colour nothing exceeds it
    // and m.text keeps its initial value. Read m.text only when hasInk is set.
    double most = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double r = contrast(QColor::fromRgb(it.key()), m.background);
        if (r > most) {
            most = r;
            m.text = QColor::fromRgb(it.key());
        }
    }
    m.ratio = most;
    // The small allowance above 1 keeps two nearly equal shades from counting as ink.
    m.hasInk = most > 1.05;
    return m;
}

// Geometry is read from the live widgets and colours from `shot`, so the window must not change or
// scroll between taking the shot and this call. Disabled controls are left out, as they are meant
// to look faint.
std::vector<Shortfall> contrastShortfalls(QWidget* window, const QImage& shot) {
    std::vector<Shortfall> out;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!shown(label, window) || !label->isEnabled())
            continue;
        const QString text = plain(label);
        if (text.trimmed().isEmpty() || (!label->pixmap().isNull()))
            continue;
        checkContrast(out, label, text, shot, labelTextRect(label, text), window);
    }
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!shown(b, window) || !b->isEnabled())
            continue;
        if (!b->icon().isNull() && (b->text().trimmed().isEmpty() ||
                                    (qobject_cast<QToolButton*>(b) &&
                                     static_cast<QToolButton*>(b)->toolButtonStyle() == Qt::ToolButtonIconOnly))) {
            // The icon is the button's only mark: it stands out from the button's own background.
            QString name = b->accessibleName();
            // The first name that is not blank wins: accessible name, text, tooltip, then object
            // name. The fallbacks matter beyond the report, because checkContrast measures nothing
            // when its text is blank.
            for (const QString& n : {b->text().remove(QLatin1Char('&')), b->toolTip(), b->objectName()})
                if (name.trimmed().isEmpty())
                    name = n;
            checkContrast(out, b, name, shot, b->rect().adjusted(1, 1, -1, -1), window, nullptr, kLeastGraphicContrast,
                          QStringLiteral("icon "));
            continue;
        }
        if (b->text().trimmed().isEmpty())
            continue;
        const QString text = b->text().remove(QLatin1Char('&'));
        // Text beside an icon is not centred, so there the region is the whole button less its
        // frame; centredText holds only for a button without an icon.
        const QRect region = (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))
                                 ? checkText(b)
                                 : (b->icon().isNull() ? centredText(b, text) : b->rect().adjusted(3, 3, -3, -3));
        checkContrast(out, b, text, shot, region, window);
    }
    // An empty field's placeholder, where the field draws it.
    for (QLineEdit* field : window->findChildren<QLineEdit*>()) {
        // A field that holds text does not draw its placeholder, so only empty ones are measured.
        if (!shown(field, window) || !field->isEnabled() || !field->text().isEmpty() ||
            field->placeholderText().trimmed().isEmpty())
            continue;
        const QString text = field->placeholderText();
        // A fixed inset stands in for the frame and text margins, which the style is not asked for
        // here.
        const QRect room = field->rect().adjusted(4, 3, -4, -3);
        const QFontMetrics fm(field->font());
        const QSize size(std::min(fm.horizontalAdvance(text), room.width()), std::min(fm.height(), room.height()));
        const Qt::Alignment align = QStyle::visualAlignment(field->layoutDirection(), field->alignment());
        checkContrast(out, field, text, shot, QStyle::alignedRect(field->layoutDirection(), align, size, room), window,
                      nullptr, kLeastContrast, QStringLiteral("placeholder "));
    }
    // Each framed field's edge and each combo box's arrow.
    for (QLineEdit* field : window->findChildren<QLineEdit*>()) {
        // The line edit inside a combo or spin box is skipped because the outer control draws the
        // frame around it; combo boxes get their own edge check in the next loop.
        if (!shown(field, window) || !field->isEnabled() || !field->hasFrame() ||
            qobject_cast<QComboBox*>(field->parentWidget()) || qobject_cast<QAbstractSpinBox*>(field->parentWidget()))
            continue;
        checkFieldEdge(out, field,
                       field->accessibleName().isEmpty() ? field->placeholderText() : field->accessibleName(), shot,
                       window);
    }
    for (QComboBox* combo : window->findChildren<QComboBox*>()) {
        if (!shown(combo, window) || !combo->isEnabled())
            continue;
        const QString name = combo->accessibleName().isEmpty() ? combo->currentText() : combo->accessibleName();
        if (combo->hasFrame())
            checkFieldEdge(out, combo, name, shot, window);
        // The style places the arrow according to whether the box is editable and framed, so the
        // option has to mirror the real widget.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        option.subControls = QStyle::SC_All;
        const QRect arrow =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo);
        checkContrast(out, combo, name.isEmpty() ? combo->objectName() : name, shot, arrow.adjusted(1, 1, -1, -1),
                      window, nullptr, kLeastGraphicContrast, QStringLiteral("arrow "));
    }
    for (QTabBar* bar : window->findChildren<QTabBar*>()) {
        if (!shown(bar, window))
            continue;
        // Tabs scrolled along the bar can have rectangles that reach past it, so each is cut to
        // the bar before it is measured. Hidden and disabled tabs are not judged.
        for (int i = 0; i < bar->count(); ++i)
            if (bar->isTabVisible(i) && bar->isTabEnabled(i))
                checkContrast(out, bar, bar->tabText(i), shot,
                              bar->tabRect(i).adjusted(3, 3, -3, -3).intersected(bar->rect()), window);
    }
    for (QTableView* view : window->findChildren<QTableView*>()) {
        if (!shown(view, window) || !view->isEnabled())
            continue;
        // Cells come in viewport coordinates. Shifting them by port->pos() gives the view's, which
        // checkContrast expects, and the viewport goes along as the drawer because it is what
        // paints them.
        QWidget* port = view->viewport();
        forFirstCells(view, [&](const QModelIndex&, const QRect& cell, const QString& text) {
            // Whole cells only (a cut one may show none of its text), inside the grid lines and
            // any owner border.
            if (port->rect().contains(cell))
                checkContrast(out, view, text, shot, cell.adjusted(2, 2, -3, -3).translated(port->pos()), window, port);
        });
        QHeaderView* header = view->horizontalHeader();
        if (!shown(header, window) || !view->model())
            continue;
        QWidget* hport = header->viewport();
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i) || header->sectionSize(i) <= 0)
                continue;
            const QString text = view->model()->headerData(i, Qt::Horizontal).toString();
            // sectionViewportPosition() allows for scrolling, so a section partly scrolled out
            // starts at a negative x or ends past the viewport and fails the test for whole
            // sections.
            const QRect section(header->sectionViewportPosition(i), 0, header->sectionSize(i), hport->height());
            if (hport->rect().contains(section))
                checkContrast(out, header, text, shot, section.adjusted(3, 3, -4, -3).translated(hport->pos()), window,
                              hport);
        }
    }
    return out;
}

// Works from metrics alone and, unlike the contrast pass, also covers disabled widgets: a cut text
// is cut whatever its colour.
std::vector<Shortfall> fitShortfalls(QWidget* window) {
    std::vector<Shortfall> out;
    const auto need = [](const QFont& font, const QString& text) { return QFontMetrics(font).horizontalAdvance(text); };
    const auto tooNarrow = [](int needed, int room) {
        return QStringLiteral("text %1 px in %2 px").arg(needed).arg(room);
    };
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!shown(label, window) || label->wordWrap() || !label->pixmap().isNull())
            continue;
        const QString text = plain(label);
        if (text.trimmed().isEmpty())
            continue;
        // The margin applies on both sides but the indent on one: 120 px of contents with margin 4
        // and indent 10 leave 120 - 8 - 10 = 102 px. A negative indent means Qt chooses it, and it
        // counts as 0 here.
        const int room = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
        const int needed = need(label->font(), text);
        // Tested before the width, because a text already shortened to an ellipsis fits its room
        // and would otherwise pass.
        if (text.contains(QChar(0x2026)))
            add(out, label, text, QStringLiteral("elided"));
        else if (needed > room)
            add(out, label, text, tooNarrow(needed, room));
    }
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!shown(b, window) || b->text().trimmed().isEmpty())
            continue;
        const QString text = b->text().remove(QLatin1Char('&'));
        // The room is found differently for each kind of button, while the text needed is the same
        // measure; "&" is removed first because it is not drawn.
        int room = 0, needed = need(b->font(), text);
        if (auto* push = qobject_cast<QPushButton*>(b)) {
            room = pushContents(push).width();
            // The icon shares the contents with the text, so its width and a 4 px gap are added: a
            // 60 px text with a 16 px icon needs 80 px.
            if (!b->icon().isNull())
                needed += b->iconSize().width() + 4;
        } else if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) {
            room = checkText(b).width();
        } else if (auto* tool = qobject_cast<QToolButton*>(b)) {
            // Such a button does not draw its text, so there is nothing to fit.
            if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !b->icon().isNull())
                continue;
            room = b->width() - 6;
        } else {
            continue;
        }
        if (needed > room)
            add(out, b, text, tooNarrow(needed, room));
    }
    for (QTabBar* bar : window->findChildren<QTabBar*>()) {
        if (!shown(bar, window))
            continue;
        // Tabs behind the scroll arrows are not shown.
        int limit = bar->width();
        // The limit ends at the leftmost visible arrow. In a 300 px bar with arrows at x = 260 and
        // 280 it becomes 260, so a tab whose right edge is at 270 is reported.
        for (QToolButton* arrow : bar->findChildren<QToolButton*>())
            if (arrow->isVisible())
                limit = std::min(limit, arrow->x());
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i))
                continue;
            const QRect tab = bar->tabRect(i);
            // The style takes the icon and any side buttons off the tab's text room, so their
            // sizes must be in the option or the room comes out too large.
            QStyleOptionTab opt;
            opt.initFrom(bar);
            opt.rect = tab;
            opt.text = bar->tabText(i);
            opt.shape = bar->shape();
            opt.icon = bar->tabIcon(i);
            opt.iconSize = bar->iconSize();
            if (QWidget* right = bar->tabButton(i, QTabBar::RightSide))
                opt.rightButtonSize = right->size();
            if (QWidget* left = bar->tabButton(i, QTabBar::LeftSide))
                opt.leftButtonSize = left->size();
            QFont font = bar->font();
            if (i == bar->currentIndex())
                font.setBold(true);  // both sheets set the selected tab bold
            const int room = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &opt, bar).width();
            const int needed = need(font, opt.text);
            // Position is tested first: for a tab partly out of sight, that is the finding,
            // whatever width its text has.
            if (tab.right() > limit || tab.left() < 0)
                add(out, bar, opt.text, QStringLiteral("tab behind the scroll arrows"));
            else if (needed > room)
                add(out, bar, opt.text, tooNarrow(needed, room));
        }
    }
    for (QTableView* view : window->findChildren<QTableView*>()) {
        if (!shown(view, window) || !view->model())
            continue;
        // The delegate leaves the focus frame margin plus one pixel on each side of the text, so a
        // style margin of 2 gives 2 * (2 + 1) = 6 px.
        const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
        // The room a cell or section has is the part of it inside the pane: the pane's edge cuts
        // a text as a narrow column does.
        const int portWidth = view->viewport()->width();
        // With a 300 px viewport, a cell at -20 that is 100 px wide has min(80, 300) - 0 = 80 px
        // in view.
        const auto visible = [portWidth](int left, int width) {
            return std::min(left + width, portWidth) - std::max(left, 0);
        };
        const bool scrolls = view->horizontalScrollBar()->maximum() > 0;
        // Marks a cut that scrolling sideways would cure: the column itself is wide enough and
        // only the pane's edge cuts it. At left 250 and width 100 in a 300 px pane, a text needing
        // 80 px has just 50 in view, yet 100 >= 80 makes this true.
        const auto pastEdge = [&](int left, int width, int needed) {
            return scrolls && (left < 0 || left + width > portWidth) && width >= needed;
        };
        forFirstCells(view, [&](const QModelIndex& index, const QRect& cell, const QString& text) {
            const int needed = need(cellFont(view, index), text) + margin;
            const int room = visible(cell.left(), cell.width());
            // `needed` is the width on one line, so a text that is too long gets a second chance
            // as wrapped text. The margin comes off the room because wrapsWhole measures bare
            // text.
            if (needed > room && wrapsWhole(view, index, cell, text, room - margin))
                return;
            if (needed > room) {
                add(out, view, text,
                    QStringLiteral("cell (%1,%2): %3")
                        .arg(index.row())
                        .arg(index.column())
                        .arg(tooNarrow(needed, room)),
                    columnTitle(view, index.column()));
                out.back().pastEdge = pastEdge(cell.left(), cell.width(), needed);
            }
        });
        QHeaderView* header = view->horizontalHeader();
        if (!shown(header, window))
            continue;
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i) || header->sectionSize(i) <= 0)
                continue;
            const QString text = view->model()->headerData(i, Qt::Horizontal).toString();
            const int left = header->sectionViewportPosition(i);
            if (text.trimmed().isEmpty() || left >= portWidth || left + header->sectionSize(i) <= 0)
                continue;  // scrolled out of sight
            // The header's own size hint is used instead of the bare text width, since it includes
            // the space the style wants around the text. The message therefore quotes the hint.
            const int hint = header->sectionSizeHint(i);
            const int room = visible(left, header->sectionSize(i));
            if (room < hint) {
                // The title is passed as the column too, so isKnown can match a header and the
                // cells below it by the same name.
                add(out, header, text, QStringLiteral("header section %1: %2").arg(i).arg(tooNarrow(hint, room)), text);
                out.back().pastEdge = pastEdge(left, header->sectionSize(i), hint);
            }
        }
    }
    return out;
}

// Checks a box more closely than fitShortfalls does: every label, plain text area and button must
// lie inside the contents and on the screen, and label texts must fit in height as well as width.
std::vector<Shortfall> boxShortfalls(QWidget* box) {
    std::vector<Shortfall> out;
    const QRect inside = box->contentsRect();
    // Without a screen the rectangle is empty, and `placed` then leaves out the off-screen test.
    const QRect screen = box->screen() ? box->screen()->availableGeometry() : QRect();
    const auto where = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    // The two tests are independent, one in the box's coordinates and one in global ones, so a
    // widget may be reported twice.
    const auto placed = [&](const QWidget* w, const QString& text) {
        const QRect own(w->mapTo(box, QPoint(0, 0)), w->size());
        const QRect global(w->mapToGlobal(QPoint(0, 0)), w->size());
        if (!inside.contains(own))
            add(out, w, text, QStringLiteral("at %1, outside the box's %2").arg(where(own), where(inside)));
        if (!screen.isEmpty() && !screen.contains(global))
            add(out, w, text, QStringLiteral("at %1, off the screen's %2").arg(where(global), where(screen)));
    };
    // Each paragraph laid out in `width` as a word-wrapping label does: a word wider than the room
    // is a line wider than it.
    const auto lines = [&](const QWidget* w, const QString& text, const QFont& font, int width, int height,
                           bool wraps) {
        // Adds up over all paragraphs, as the height limit applies to the text as a whole.
        qreal high = 0;
        for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
            QTextLayout layout(paragraph, font);
            QTextOption option;
            option.setWrapMode(wraps ? QTextOption::WordWrap : QTextOption::NoWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // Without wrapping the line gets a practically endless width, so the paragraph
                // stays on one line and its natural width shows how much it overruns.
                line.setLineWidth(wraps ? width : 1e7);
                const int needed = static_cast<int>(std::ceil(line.naturalTextWidth()));
                high += line.height();
                if (needed > width)
                    add(out, w, paragraph.mid(line.textStart(), line.textLength()),
                        QStringLiteral("line %1 px in %2 px").arg(needed).arg(width));
            }
            layout.endLayout();
            if (paragraph.contains(QChar(0x2026)))
                add(out, w, paragraph, QStringLiteral("elided"));
        }
        // A negative height means there is no limit, as for a text area that scrolls. Rounding
        // down forgives part of a pixel: 32.6 px of lines pass in a 32 px room.
        if (height >= 0 && static_cast<int>(std::floor(high)) > height)
            add(out, w, text.left(40), QStringLiteral("text %1 px high in %2 px").arg(high).arg(height));
    };
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (!shown(label, box) || !label->pixmap().isNull() || label->text().trimmed().isEmpty())
            continue;
        const QString text = plain(label);
        placed(label, text);
        const QRect room =
            label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
        // The indent narrows the lines the same way as in fitShortfalls, with a negative one
        // counted as 0.
        lines(label, text, label->font(), room.width() - std::max(0, label->indent()), room.height(),
              label->wordWrap());
    }
    for (QPlainTextEdit* area : box->findChildren<QPlainTextEdit*>()) {
        if (!shown(area, box))
            continue;
        placed(area, area->toPlainText().left(40));
        // It scrolls up and down; across, every line has the room of its viewport.
        const int margin = static_cast<int>(std::ceil(area->document()->documentMargin()));
        lines(area, area->toPlainText(), area->font(), area->viewport()->width() - 2 * margin, -1, true);
    }
    // Only the place of a button is checked here; whether its text fits is fitShortfalls'
    // question.
    for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
        if (shown(b, box))
            placed(b, b->text());
    return out;
}

// Matches whole words with their case, so "Name" is found but "name" and "Username" are not. Words
// added to the list have to be spelled as the screen shows them.
std::vector<Shortfall> englishShortfalls(QWidget* window) {
    // Words of English that are no Spanish ones and that a trading screen is likely to show.
    static const QSet<QString> kEnglish = {
        QStringLiteral("Symbol"),    QStringLiteral("exists"),  QStringLiteral("Successful"),
        QStringLiteral("Update"),    QStringLiteral("updated"), QStringLiteral("successfully"),
        QStringLiteral("the"),       QStringLiteral("been"),    QStringLiteral("refused"),
        QStringLiteral("Forbidden"), QStringLiteral("upgrade"), QStringLiteral("Search"),
        QStringLiteral("Cancel"),    QStringLiteral("Close"),   QStringLiteral("Save"),
        QStringLiteral("Delete"),    QStringLiteral("Yes"),     QStringLiteral("Add"),
        QStringLiteral("Remove"),    QStringLiteral("Loading"), QStringLiteral("Settings"),
        QStringLiteral("Orders"),    QStringLiteral("Price"),   QStringLiteral("Quantity"),
        QStringLiteral("Account"),   QStringLiteral("Phone"),   QStringLiteral("Name"),
        QStringLiteral("Email")};
    // Anything but an unaccented letter ends a word, so "Opción" is read as "Opci" and "n", and
    // "Save2" still yields "Save".
    static const QRegularExpression kWord(QStringLiteral("[A-Za-z]+"));
    std::vector<Shortfall> out;
    const auto check = [&](const QWidget* w, const QString& text) {
        // Stops at the first hit, so a text gives at most one shortfall however many listed words
        // it holds.
        for (auto it = kWord.globalMatch(text); it.hasNext();) {
            const QString word = it.next().captured();
            if (kEnglish.contains(word)) {
                add(out, w, text, QStringLiteral("English word \"%1\"").arg(word));
                return;
            }
        }
    };
    // The title belongs to the window frame and not to a child widget, so it is checked without a
    // visibility test.
    check(window, window->windowTitle());
    for (QLabel* label : window->findChildren<QLabel*>())
        if (shown(label, window))
            check(label, plain(label));
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (shown(b, window))
            check(b, b->text().remove(QLatin1Char('&')));
    for (QGroupBox* box : window->findChildren<QGroupBox*>())
        if (shown(box, window))
            check(box, box->title());
    for (QLineEdit* field : window->findChildren<QLineEdit*>())
        if (shown(field, window))
            check(field, field->placeholderText());
    for (QTabBar* bar : window->findChildren<QTabBar*>())
        if (shown(bar, window))
            for (int i = 0; i < bar->count(); ++i)
                if (bar->isTabVisible(i))
                    check(bar, bar->tabText(i));
    // Header titles are read from the model, and only while the header is shown; cell contents are
    // data and are not searched.
    for (QTableView* view : window->findChildren<QTableView*>())
        if (shown(view, window) && view->model() && shown(view->horizontalHeader(), window))
            for (int i = 0; i < view->model()->columnCount(); ++i)
                if (!view->isColumnHidden(i))
                    check(view->horizontalHeader(), columnTitle(view, i));
    return out;
}

// Needs the window shown with its final layout, since it asks what lies over each button at that
// moment. Disabled buttons are skipped because a click would do nothing there.
std::vector<Shortfall> reachShortfalls(QWidget* window) {
    std::vector<Shortfall> out;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        // Not `shown`: a button wholly under another widget has no visible region, and is the fault.
        if (!b->isVisible() || !b->isVisibleTo(window) || b->width() <= 0 || b->height() <= 0 || !b->isEnabled())
            continue;
        // A button partly scrolled out of its pane is reached where the pane shows it. Only the
        // panes clip here: a widget drawn over the centre is what the check looks for.
        if (!centreInsideItsPanes(b))
            continue;
        // A widget over the centre is looked for first, and the toast test runs only if there is
        // none, so a button is reported at most once. The names come from mousereach's own nameOf,
        // which returns a std::string, unlike the one above.
        if (QWidget* other = mousereach::coveringCentre(b))
            add(out, b, b->text().remove(QLatin1Char('&')),
                QStringLiteral("under %1 at its centre").arg(QString::fromStdString(mousereach::nameOf(other))));
        // A toast hides what it lies on, wherever it covers the button.
        else if (QWidget* toast = mousereach::onTopOver(b, QRect(b->mapToGlobal(QPoint(0, 0)), b->size())))
            add(out, b, b->text().remove(QLatin1Char('&')),
                QStringLiteral("partly under %1").arg(QString::fromStdString(mousereach::nameOf(toast))));
    }
    return out;
}

// Finds the mark by its object name, so renaming that button would silence this pass. The finding
// is filed under the table that holds the mark, with the mark's text, and a mark whose parent is
// not a table is ignored.
std::vector<Shortfall> waitingShortfalls(QWidget* window) {
    std::vector<Shortfall> out;
    // The mark a held table shows over its header while rows wait (RowHold's).
    for (QToolButton* mark : window->findChildren<QToolButton*>(QStringLiteral("rowsWaiting")))
        if (mark->isVisibleTo(window) && mark->isVisible())
            if (auto* table = qobject_cast<QTableView*>(mark->parentWidget()))
                add(out, table, mark->text(), QStringLiteral("rows waiting behind the mark"));
    return out;
}

// Collects the objects behind the accessibility tree as assistive tools would walk it, which can
// differ from the widget tree that findChildren() sees.
std::set<const QObject*> accessibleObjects(QWidget* window) {
    std::set<const QObject*> reached;
    // A std::function because the lambda calls itself. The depth limit of 60 ends the walk even if
    // an interface were to list one of its ancestors as a child.
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* a, int depth) {
        if (!a || !a->isValid() || depth > 60)
            return;
        // Stored before the table test, so a table is itself counted as reached although its cells
        // are not walked.
        reached.insert(a->object());
        // A table's children are its cells: no button of a form lies there.
        if (a->role() == QAccessible::Table)
            return;
        for (int i = 0; i < a->childCount(); ++i)
            walk(a->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(window), 0);
    return reached;
}

// Gathers the reachable objects once, then compares each shown and enabled button with them. Qt's
// inner buttons, named "qt_...", are left out.
std::vector<Shortfall> accessibilityShortfalls(QWidget* window) {
    std::vector<Shortfall> out;
    const std::set<const QObject*> reached = accessibleObjects(window);
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!shown(b, window) || !b->isEnabled() || b->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const QString text = b->text().remove(QLatin1Char('&'));
        // Being in the tree is tested first, and the `continue` keeps a button that is missing
        // there from being reported for its name as well.
        if (!reached.count(b)) {
            add(out, b, text, QStringLiteral("not in the window's accessibility tree"));
            continue;
        }
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
        if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
            add(out, b, text, QStringLiteral("no accessible name"));
    }
    return out;
}

// Writes one line per shortfall, such as: orders | ticket > QLabel | "Total" | elided. The column
// part appears only where one is set, and an empty list gives an empty string.
std::string describe(const std::string& where, const std::vector<Shortfall>& list) {
    std::ostringstream s;
    for (const auto& f : list)
        s << where << " | " << f.widget.toStdString() << " | \"" << f.text.toStdString() << "\" | "
          << f.what.toStdString()
          << (f.column.isEmpty() ? std::string() : " | column \"" + f.column.toStdString() + "\"") << "\n";
    return s.str();
}

// An entry matches when its place is a prefix of `where`, so "orders" also covers "orders dark",
// and its widget equals the full name from nameOf(). A null `what` accepts any text; otherwise it
// is compared with the column title where there is one, as cell texts change with the data. With
// pastEdgeOnly, the entry excuses only cuts that scrolling would cure.
bool isKnown(const std::vector<KnownCut>& known, const std::string& where, const Shortfall& f) {
    for (const auto& k : known)
        if (where.rfind(k.where, 0) == 0 && f.widget == QString::fromUtf8(k.widget) &&
            (!k.what || (f.column.isEmpty() ? f.text : f.column) == QString::fromUtf8(k.what)) &&
            (!k.pastEdgeOnly || f.pastEdge))
            return true;
    return false;
}

}  // namespace readability
