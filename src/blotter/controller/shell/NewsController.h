#pragma once

#include "marketdata.pb.h"

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

class QTableView;
class QSortFilterProxyModel;
namespace Ui {
class News;
}

// The news window: the news kept since login, copied when the window opens. It does not follow
// later news; reopening it shows them.
class NewsController : public QWidget {
    Q_OBJECT
public:
    enum Column { horaColumn, textoColumn, lineoftextColumn, securityExchangeColumn, ColumnCount };
    // Raw value of a cell (the "Hora" timestamp in milliseconds), for sorting.
    static constexpr int SortRole = Qt::UserRole;

    explicit NewsController(QWidget* parent = nullptr);
    ~NewsController() override;

    // The window's copy of the news, in the order they were kept.
    const std::vector<messages::News>& newsList() const;

    // "HH:mm:ss.SSS" in the terminal's zone; the fraction is cut to milliseconds.
    static QString horaText(const google::protobuf::Timestamp& t);
    // Name of the exchange number, "UNRECOGNIZED" for a number the enumeration lacks.
    static QString securityExchangeText(int number);

private:
    class Model;
    void copyNews();

    std::unique_ptr<Ui::News> ui_;
    Model* model_ = nullptr;
    QSortFilterProxyModel* proxy_ = nullptr;
};
