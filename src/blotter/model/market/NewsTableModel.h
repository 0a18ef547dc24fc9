#pragma once

#include "marketdata.pb.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <vector>

// The news kept since login, one per row in the order they were kept; plain texts only (markup
// is not interpreted). SortRole gives the "Hora" timestamp in milliseconds and the other
// columns' texts.
class NewsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { horaColumn, textoColumn, lineoftextColumn, securityExchangeColumn, ColumnCount };
    static constexpr int SortRole = Qt::UserRole;

    // zone: the terminal's, in which "Hora" is shown.
    explicit NewsTableModel(const QTimeZone& zone, QObject* parent = nullptr);

    const std::vector<messages::News>& rows() const { return rows_; }
    // The whole list in one change.
    void setRows(std::vector<messages::News> rows);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // "HH:mm:ss.SSS" in zone; the fraction is cut to milliseconds.
    static QString horaText(const google::protobuf::Timestamp& t, const QTimeZone& zone);
    // Name of the exchange number, "UNRECOGNIZED" for a number the enumeration lacks.
    static QString securityExchangeText(int number);

private:
    QTimeZone zone_;
    std::vector<messages::News> rows_;
};
