#pragma once

#include <QtWidgets/QMessageBox>

#include <functional>

// An alert without header: its kind, title and plain text; and the seam through which a window
// shows it (tests answer it; empty: a modal message box).
struct PlainAlert {
    QMessageBox::Icon icon = QMessageBox::Information;
    QString title;
    QString text;

    using Presenter = std::function<void(const PlainAlert&)>;
};
