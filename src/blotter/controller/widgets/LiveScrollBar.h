#pragma once

#include <QtCore/QRect>
#include <QtWidgets/QScrollBar>

#include <optional>

// The scroll bar of a live table (a tape). Rows come every display frame and move the range by
// a row at a time, which in a long list leaves the handle where it was to the pixel: a change
// of range or value repaints the bar only when the handle moved or reached or left an end.
class LiveScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit LiveScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Look {
        QRect handle;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const;

    std::optional<Look> painted_;
};
