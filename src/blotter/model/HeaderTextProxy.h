#pragma once

#include <QtCore/QIdentityProxyModel>
#include <QtCore/QMap>

// A model seen with some column titles of its own: a screen that shows a shared model under
// other titles. Everything else passes through.
class HeaderTextProxy : public QIdentityProxyModel {
    Q_OBJECT
public:
    explicit HeaderTextProxy(QMap<int, QString> headers, QObject* parent = nullptr)
        : QIdentityProxyModel(parent), headers_(std::move(headers)) {}

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && headers_.contains(section))
            return headers_.value(section);
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

private:
    QMap<int, QString> headers_;
};
