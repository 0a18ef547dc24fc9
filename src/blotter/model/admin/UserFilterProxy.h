#pragma once

#include <QtCore/QSortFilterProxyModel>

// Filter and sort of the user table: a row passes when the filter text (exact, case-sensitive)
// is part of its username, email, first or last name, id or phone; an empty text passes all.
class UserFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit UserFilterProxy(QObject* parent = nullptr);
    void setFilterText(const QString& text);
    const QString& filterText() const { return text_; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QString text_;
};
