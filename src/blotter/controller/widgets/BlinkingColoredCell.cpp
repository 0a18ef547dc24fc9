/*
 * Makes a cell flash when its row's imbalance changes, by keeping the last value of each row and
 * comparing every new one with it. The model's signals lead to seen(), which finds the changes and
 * hands them to start(); the timer then drives advance(), which sets or clears a row's colour and
 * asks for a repaint, and paint() looks that colour up. Three hashes keyed by row pointer hold
 * this state, so a row's entries have to leave them before the row itself goes.
 */
#include "blotter/controller/widgets/BlinkingColoredCell.h"

#include "blotter/controller/widgets/WindowsInSight.h"
#include "blotter/base/FrameTick.h"

#include "blotter/model/market/PortfolioStatisticsModel.h"
#include "blotter/model/market/StatisticVO.h"

#include <QtCore/QAbstractProxyModel>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>

#include <cmath>
#include <utility>

BlinkingColoredCell::BlinkingColoredCell(PortfolioStatisticsModel* model, QAbstractItemView* view)
    : OrderCellDelegate(view), model_(model), view_(view) {
    timer_.setInterval(kFrameMs);
    // Each flash step repaints the list: between display frames, never just before a tick.
    connect(&timer_, &QTimer::timeout, this, [this] {
        // A timeout that comes while a step still waits is dropped, so at most one step is ever
        // queued: a busy interface slows a flash down instead of running several steps at once.
        if (std::exchange(advanceWaiting_, true))
            return;
        FrameTick::betweenFrames(this, [this] {
            advanceWaiting_ = false;
            advance();
        });
    });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        // A new row's first value is no change.
        for (int r = first; r <= last; ++r)
            if (const StatisticVO* vo = model_->rowAt(r))
                last_.insert(vo, vo->getImbalance());
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        // The old row pointers mean nothing after a reset. With last_ empty, seen() finds no
        // earlier value for any row, so it records them all and starts no flash.
        last_.clear();
        frames_.clear();
        colours_.clear();
        seen(0, model_->rowCount() - 1);
    });
    connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        // Under another window no one sees a flash, and reading the rows' imbalances formats
        // their figures: the rows are compared once the window is back in sight, so what
        // changed meanwhile flashes then.
        if (view_ && WindowsInSight::catchUpWhenSeen(view_, this, [self = QPointer<BlinkingColoredCell>(this)] {
                // This may run long after the change, so both the delegate and the model are
                // checked again. All rows are compared because the range of the missed change was
                // not kept.
                if (self && self->model_)
                    self->seen(0, self->model_->rowCount() - 1);
            }))
            return;
        seen(from.row(), to.row());
    });
    // Taken before the removal, while rowAt() still finds the rows: advance() reads the imbalance
    // through the keys of frames_, so a key left behind would point to a row that is gone.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
        for (int r = first; r <= last; ++r) {
            const StatisticVO* vo = model_->rowAt(r);
            last_.remove(vo);
            frames_.remove(vo);
            colours_.remove(vo);
        }
    });
}

BlinkingColoredCell::Colour BlinkingColoredCell::colourOf(double imbalance) {
    if (imbalance > 0)
        return Colour::Positive;
    if (imbalance == 0)
        return Colour::Zero;
    return Colour::Negative;
}

BlinkingColoredCell::Look BlinkingColoredCell::lookOf(Colour colour) {
    switch (colour) {
    case Colour::Positive:
        return {QColor(0x4f, 0x62, 0x28), QColor(0x86, 0xc0, 0x0d), QColor(0x6e, 0xcc, 0x0f)};
    case Colour::Zero:
        return {QColor(0x68, 0x68, 0x68), QColor(0xa0, 0xa0, 0xa0), QColor(0x46, 0x48, 0x44)};
    case Colour::Negative:
        break;
    }
    return {QColor(0xf3, 0x05, 0x05), QColor(0xb0, 0xb0, 0xb0), QColor(0xf3, 0x05, 0x05)};
}

void BlinkingColoredCell::seen(int first, int last) {
    if (!model_)
        return;
    // The range is clipped to the model's rows; an empty model gives last = -1 and the loop does
    // nothing.
    for (int r = std::max(first, 0); r <= last && r < model_->rowCount(); ++r) {
        const StatisticVO* vo = model_->rowAt(r);
        if (!vo)
            continue;
        const double now = vo->getImbalance();
        const auto it = last_.find(vo);
        // NaN never equals itself, so two NaNs are matched explicitly, or such a row would flash
        // at each update. From 5 to 7 or from NaN to 3 is a change; from NaN to NaN or from 0 to
        // -0 is not.
        const bool changed =
            it == last_.end() ? false : !(it.value() == now || (std::isnan(it.value()) && std::isnan(now)));
        last_.insert(vo, now);
        if (changed)
            start(vo);
    }
}

void BlinkingColoredCell::start(const StatisticVO* row) {
    // A second change during a flash starts it over from the transparent frame. A timer already
    // running for other rows is left alone, so the first step may come sooner than kFrameMs.
    frames_.insert(row, 0);
    colours_.remove(row);
    if (timerEnabled_ && !timer_.isActive())
        timer_.start();
}

void BlinkingColoredCell::advance() {
    for (auto it = frames_.begin(); it != frames_.end();) {
        // Counting from 0, steps 1, 3 and 5 colour the cell, 2 and 4 clear it, and step 6 reaches
        // kFrames and ends the flash.
        const int frame = ++it.value();
        const StatisticVO* vo = it.key();
        if (frame >= kFrames) {
            colours_.remove(vo);
            it = frames_.erase(it);
            continue;
        }
        // Odd frames colour the cell, with the imbalance as it stands now.
        if (frame % 2 == 1)
            colours_.insert(vo, colourOf(vo->getImbalance()));
        else
            colours_.remove(vo);
        ++it;
    }
    if (frames_.isEmpty())
        timer_.stop();
    if (view_)
        view_->viewport()->update();
}

std::optional<BlinkingColoredCell::Colour> BlinkingColoredCell::shownColour(const StatisticVO* row) const {
    const auto it = colours_.find(row);
    if (it == colours_.end())
        return std::nullopt;
    return it.value();
}

void BlinkingColoredCell::setTimerEnabled(bool enabled) {
    timerEnabled_ = enabled;
    // The frame counts stay, so advance() can still be called by hand. Enabling again does not
    // start the timer; the next start() does.
    if (!enabled)
        timer_.stop();
}

const StatisticVO* BlinkingColoredCell::rowOf(const QModelIndex& index) const {
    QModelIndex source = index;
    // The view may show the model through several proxies, so the index is mapped down until its
    // model is no proxy. An index that ends in another model gives null.
    for (auto* proxy = qobject_cast<const QAbstractProxyModel*>(source.model()); proxy;
         proxy = qobject_cast<const QAbstractProxyModel*>(source.model()))
        source = proxy->mapToSource(source);
    return model_ && source.model() == model_ ? model_->rowAt(source.row()) : nullptr;
}

void BlinkingColoredCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto colour = shownColour(rowOf(index));
    if (!colour) {
        OrderCellDelegate::paint(painter, option, index);
        return;
    }
    const Look look = lookOf(*colour);
    QLinearGradient fill(option.rect.topLeft(), option.rect.bottomLeft());
    fill.setColorAt(0, look.top);
    fill.setColorAt(1, look.bottom);
    const OrderCellDelegate::Look flash{QBrush(fill), look.text};
    paintCell(painter, option, index, &flash);
}
