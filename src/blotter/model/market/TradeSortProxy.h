#pragma once

#include <QtCore/QMap>
#include <QtCore/QSortFilterProxyModel>

// The sorted view of a trade tape (a TradeTapeModel): compares the sort role's raw values and
// breaks ties with the arrival sequence role, so equal times or prices keep a stable order
// under live data.
// It also gives the cells the text colour of the style its tape's window carries: the same
// trade list can be shown at once in a day-styled window and a night-styled one.
class TradeSortProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TradeSortProxy(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void setDayMode(bool day);
    bool dayMode() const { return day_; }
    // Column titles of the screen that shows the tape, in place of the list's own.
    void setHeaderTexts(QMap<int, QString> texts);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    bool day_ = false;
    QMap<int, QString> headers_;
};
