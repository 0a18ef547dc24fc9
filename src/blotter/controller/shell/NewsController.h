#pragma once

#include "marketdata.pb.h"

#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

class NewsTableModel;
class QSortFilterProxyModel;
namespace Ui {
class News;
}

// The news window: the news kept since login, copied when the window opens. It does not follow
// later news; reopening it shows them.
class NewsController : public QWidget {
    Q_OBJECT
public:
    explicit NewsController(QWidget* parent = nullptr);
    ~NewsController() override;

    // The window's copy of the news, in the order they were kept.
    const std::vector<messages::News>& newsList() const;

private:
    void copyNews();

    std::unique_ptr<Ui::News> ui_;
    NewsTableModel* model_ = nullptr;
    QSortFilterProxyModel* proxy_ = nullptr;
};
