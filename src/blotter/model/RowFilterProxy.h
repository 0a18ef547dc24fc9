#pragma once

#include <QtCore/QSortFilterProxyModel>

#include <functional>

// The filtered and sorted view of a row table: the rows the predicate accepts (by source row),
// sorted by the sort role's raw value: numbers by value and before texts, texts in the
// locale's collation, ties in source order. A predicate that throws hides the row and is
// logged. UI thread only.
class RowFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using Predicate = std::function<bool(int sourceRow)>;

    RowFilterProxy(int sortRole, QObject* parent = nullptr);

    // Installs the test and filters every row again.
    void setPredicate(Predicate predicate);

    // The rows are the last ones known while the link is down: shown in italics and grey, with
    // a tool tip that says so.
    void setLastKnown(bool lastKnown);
    bool lastKnown() const { return lastKnown_; }
    static constexpr const char* kLastKnownTip = "Último dato conocido: sin conexión con el servidor";
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    Predicate predicate_;
    bool lastKnown_ = false;
};
