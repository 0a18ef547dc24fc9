#include "blotter/controller/style/StyleSheet.h"

#include "blotter/Repository.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QObject>
#include <QtGui/QFont>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyle>
#include <QtWidgets/QWidget>

#include <stdexcept>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.StyleSheet");
    return l;
}

class FollowCurrent : public QObject {
public:
    explicit FollowCurrent(QWidget* popup) : QObject(popup) { popup->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            try {
                StyleSheet::replace(static_cast<QWidget*>(watched), StyleSheet::current());
            } catch (const std::exception& e) {
                BLOG_ERROR(log(), "{}", e.what());
            }
        }
        return false;
    }
};

// Qt draws a field's placeholder in the sheet's text colour at half strength (a sheet of this Qt
// cannot name a colour of its own for it), which on the day style's white field reads 3.3:1.
// Each field, once its sheet has polished it, takes a placeholder a third of the way from its
// text colour to its background instead: 5:1 or more in both styles, still apart from the text.
class PlaceholderInk : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // After the sheet's polish, and after any later palette change (which re-ink stops).
        if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange ||
            event->type() == QEvent::PaletteChange)
            if (auto* field = qobject_cast<QLineEdit*>(watched))
                ink(field);
        return false;
    }

private:
    static void ink(QLineEdit* field) {
        QPalette palette = field->palette();
        const QColor text = palette.color(QPalette::Active, QPalette::Text);
        const QColor base = palette.color(QPalette::Active, QPalette::Base);
        const auto mix = [](int t, int b) { return (2 * t + b + 1) / 3; };
        const QColor ink(mix(text.red(), base.red()), mix(text.green(), base.green()), mix(text.blue(), base.blue()));
        if (palette.color(QPalette::Active, QPalette::PlaceholderText) == ink)
            return;
        for (auto group : {QPalette::Active, QPalette::Inactive})
            palette.setColor(group, QPalette::PlaceholderText, ink);
        field->setPalette(palette);
    }
};

// Once per process, with the first sheet loaded: every field of every window from then on.
void inkPlaceholders() {
    static const bool installed = [] {
        if (!qApp)
            return false;
        qApp->installEventFilter(new PlaceholderInk(qApp));
        return true;
    }();
    (void)installed;
}

}  // namespace

void StyleSheet::followCurrent(QWidget* popup) {
    static constexpr const char* kFollows = "followsCurrentSheet";
    if (popup == nullptr || popup->property(kFollows).toBool())
        return;
    popup->setProperty(kFollows, true);
    new FollowCurrent(popup);
    try {
        replace(popup, current());
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

QString StyleSheet::load(const char* path) {
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("No se encontró la hoja de estilo ") + path);
    return QString::fromUtf8(f.readAll());
}

const QString& StyleSheet::night() {
    inkPlaceholders();
    static const QString sheet = load(kNight);
    return sheet;
}

const QString& StyleSheet::day() {
    inkPlaceholders();
    static const QString sheet = load(kDay);
    return sheet;
}

QString StyleSheet::nightOrEmpty() {
    try {
        return night();
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
        return {};
    }
}

const QString& StyleSheet::current() { return Repository::dayMode() ? day() : night(); }

bool StyleSheet::applyCurrent(QWidget* window) {
    if (window == nullptr)
        return false;
    try {
        window->setStyleSheet(current());
        return true;
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
        return false;
    }
}

// Qt merges the font a sheet gives a widget into the one the widget already holds, so a font
// property the old sheet set and the new one leaves alone stays: the day's bold table rule left
// the night's cells bold (a scroll area's viewport takes its view's rule). While any sheet is in
// force, it re-applies itself to a font set on a widget; so the old sheet goes first, then every
// font a sheet left behind goes back to the inherited one (fonts the program set are its own and
// stay), and the new sheet finds the widgets as they were before any sheet.
void StyleSheet::replace(QWidget* window, const QString& sheet) {
    if (window == nullptr || window->styleSheet() == sheet)
        return;
    const bool updates = window->updatesEnabled();
    window->setUpdatesEnabled(false);
    if (!window->styleSheet().isEmpty())
        window->setStyleSheet(QString());
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : widgets)
        if (!w->testAttribute(Qt::WA_SetFont) && w->font().resolveMask() != 0)
            w->setFont(QFont());
    window->setStyleSheet(sheet);
    window->setUpdatesEnabled(updates);
}

void StyleSheet::setClass(QWidget* widget, const QString& cls) {
    widget->setProperty("class", cls);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}
