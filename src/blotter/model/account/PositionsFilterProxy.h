#pragma once

#include <QtCore/QSortFilterProxyModel>

#include <optional>
#include <string>

// The positions the three filters let through (destination, account text, instrument text),
// sorted by raw value with the arrival order as tie-breaker. UI thread only.
class PositionsFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit PositionsFilterProxy(QObject* parent = nullptr);

    void setCriteria(std::optional<int> destination, const QString& account, const QString& symbol);
    std::optional<int> destination() const { return destination_; }
    const std::string& account() const { return account_; }
    const std::string& symbol() const { return symbol_; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    std::optional<int> destination_;
    std::string account_;
    std::string symbol_;
};
