#pragma once
// Reads a rendered window as its user does: the contrast of every label's, button's, visible
// table cell's (selected ones too) and empty field's placeholder text against its background and
// of every icon-only button's mark, measured from the pixels; whether each label, button, check
// box, tab title, header section and visible cell has room for its whole text; and whether the
// mouse reaches every button where it is drawn.
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <set>
#include <string>
#include <vector>

class QWidget;

namespace readability {

// WCAG relative luminance and contrast ratio (1 to 21).
double luminance(const QColor& c);
double contrast(const QColor& a, const QColor& b);

// What a region of a rendered image shows: its commonest colour (the background) and the pixel
// that stands out from it most (the text's core; anti-aliased edges fall between the two).
struct Measured {
    QColor background;
    QColor text;
    double ratio = 21.0;
    bool hasInk = false;  // some pixel differs from the background
};
Measured measure(const QImage& image, const QRect& region);

struct Shortfall {
    QString widget;  // object name (or the nearest named ancestor's, with the class)
    QString text;
    QString what;    // "contrast 1.2 (#00ff00 on #d3d5d9)", "text 84 px in 60 px"
    QString column;  // a table cell's or header section's column title
    // A cell or section of a table that scrolls sideways, wide enough for its text, that only the
    // pane's edge cuts: the rest of it is a scroll away.
    bool pastEdge = false;
};

// The least contrast the check accepts (WCAG AA for normal text).
constexpr double kLeastContrast = 4.5;
// The least for a mark that is no text, an icon-only button's (WCAG's non-text contrast).
constexpr double kLeastGraphicContrast = 3.0;

// Every enabled, visible label, button (an icon-only one by its mark), empty field's placeholder,
// field's edge against its surroundings, combo box's arrow and the first rows' visible cells of
// every table in `window`, measured in `shot` (the window's own grab). Disabled controls are left
// out, as the guideline leaves them out.
std::vector<Shortfall> contrastShortfalls(QWidget* window, const QImage& shot);
// Every visible label, button, check box, tab title, header section and first rows' cell whose
// room is narrower than its text in its font.
std::vector<Shortfall> fitShortfalls(QWidget* window);

// Every text of a message box or dialog `box` as it lies on the screen: each visible label's and
// scrolling text area's rectangle, and each button's, lies inside the box's contents rectangle and
// the screen's available area; each line of a label's text, laid out in the label's width as the
// label lays it out (never breaking inside a word), needs no more width than the label gives it,
// and all its lines no more height; no line is elided.
std::vector<Shortfall> boxShortfalls(QWidget* box);

// Every visible text of `window` (its title, labels, buttons, group and tab titles, field
// placeholders, column titles) that holds a word of English: the terminal speaks Spanish.
std::vector<Shortfall> englishShortfalls(QWidget* window);

// Every visible, enabled button of `window` whose centre the mouse does not reach: another
// widget lies over it there, or a window kept on top (a toast) hides it.
std::vector<Shortfall> reachShortfalls(QWidget* window);

// Every visible table of `window` whose rows wait behind its mark ("3 órdenes nuevas ↑"): what
// the picture shows is short of what the table has.
std::vector<Shortfall> waitingShortfalls(QWidget* window);

// Every object a screen reader reaches from `window` (a table's cells left out).
std::set<const QObject*> accessibleObjects(QWidget* window);

// Every visible, enabled button of `window` a screen reader does not find: missing from the
// window's accessibility tree, or found there without a name.
std::vector<Shortfall> accessibilityShortfalls(QWidget* window);

std::string describe(const std::string& where, const std::vector<Shortfall>& list);

// A cut the present geometry makes, listed until the layout gives the text its room.
struct KnownCut {
    const char* where;          // the start of the case's name: "main 1366x768" is both styles
    const char* widget;         // as the check names it
    const char* what;           // a tab's title or a cut column's; null: any text of the widget
    bool pastEdgeOnly = false;  // only where the pane's edge cuts a column that has its room
};
bool isKnown(const std::vector<KnownCut>& known, const std::string& where, const Shortfall& f);

}  // namespace readability
