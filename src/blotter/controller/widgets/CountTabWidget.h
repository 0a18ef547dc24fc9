#pragma once

#include <QtWidgets/QTabWidget>

// A tab widget whose titles carry live counts ("Trabajando (12)"): each tab keeps the room of
// a count of four figures, so a count that grows never widens its tab nor moves the tabs after
// it (nor the buttons they carry).
class CountTabWidget : public QTabWidget {
    Q_OBJECT
public:
    explicit CountTabWidget(QWidget* parent = nullptr);
};
