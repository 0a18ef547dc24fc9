#pragma once

#include <QtCore/QString>

class QWidget;

// The night and day sheets, read once from the resources, and the style-class property that
// the sheets select on (QWidget[class="..."]).
class StyleSheet {
public:
    StyleSheet() = delete;

    static constexpr const char* kNight = ":/blotter/css/style.css";
    static constexpr const char* kDay = ":/blotter/css/daymode.css";

    // A sheet's text; throws std::runtime_error when the resource cannot be read.
    static const QString& night();
    static const QString& day();
    // The night sheet for windows that always take it; empty (logged) when it cannot be read,
    // so the window opens unstyled rather than not at all.
    static QString nightOrEmpty();
    // The sheet of the style in use (Repository::dayMode()).
    static const QString& current();
    // Sets the current sheet on a window or dialog as it opens; false (logged) when it cannot be read.
    static bool applyCurrent(QWidget* window);
    // Puts a sheet on a window in place of the one it carries, leaving every widget as a window
    // opened with that sheet shows it (see the definition for why a plain setStyleSheet does not).
    static void replace(QWidget* window, const QString& sheet);
    // A pop-up with no parent window (a completer's list) takes the sheet in use each time it
    // shows, as it cannot inherit its field's.
    static void followCurrent(QWidget* popup);
    // Sets the style class (space-separated classes allowed) and re-polishes the widget.
    static void setClass(QWidget* widget, const QString& cls);

private:
    static QString load(const char* path);
};
