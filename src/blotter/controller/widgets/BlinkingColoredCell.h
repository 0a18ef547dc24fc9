#pragma once

#include "blotter/controller/orders/OrderCellDelegate.h"

#include <QtCore/QHash>
#include <optional>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QColor>

class PortfolioStatisticsModel;
class StatisticVO;

// The flashing cell of a statistics column: when a row's imbalance changes, its cell flashes
// three times in 500 ms cycles (transparent, coloured from 250 ms, transparent again), coloured
// by the sign of the imbalance read at each colour step: green above zero, grey at zero (also
// -0), red below (and for a value that is not a number). The text is shown as the model gives
// it and drawn as the other cells of the grid are, elided where it has no room. UI thread only.
class BlinkingColoredCell : public OrderCellDelegate {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 250;
    static constexpr int kFrames = 6;  // 3 cycles of 2 frames

    enum class Colour { Positive, Zero, Negative };
    struct Look {
        QColor top;
        QColor bottom;
        QColor text;
    };

    // Watches the model's rows; the view is repainted at each frame.
    BlinkingColoredCell(PortfolioStatisticsModel* model, QAbstractItemView* view);

    static Colour colourOf(double imbalance);
    static Look lookOf(Colour colour);

    // Starts (or restarts) the row's flash.
    void start(const StatisticVO* row);
    // One 250 ms frame of every running flash (the timer calls it).
    void advance();
    bool isFlashing(const StatisticVO* row) const { return frames_.contains(row); }
    // The colour the row's cell shows now; none while transparent.
    std::optional<Colour> shownColour(const StatisticVO* row) const;
    // The timer's frames; tests drive advance() themselves.
    void setTimerEnabled(bool enabled);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void seen(int first, int last);
    const StatisticVO* rowOf(const QModelIndex& index) const;

    QPointer<PortfolioStatisticsModel> model_;
    QPointer<QAbstractItemView> view_;
    QHash<const StatisticVO*, double> last_;
    QHash<const StatisticVO*, int> frames_;
    QHash<const StatisticVO*, Colour> colours_;
    QTimer timer_;
    bool timerEnabled_ = true;
    bool advanceWaiting_ = false;  // a step waits for the frames' idle time
};
