#pragma once

#include "blotter.pb.h"

#include <QtWidgets/QWidget>

#include <map>
#include <memory>
#include <string>

class QStandardItemModel;
class QTableView;
namespace Ui {
class PositionsView;
}

// The intraday positions (view "PositionsView", tab "Posiciones"): the positions of every
// snapshot received, one snapshot per id (a later one with the same id replaces it). UI thread.
class PositionsController : public QWidget {
    Q_OBJECT
public:
    explicit PositionsController(QWidget* parent = nullptr);
    ~PositionsController() override;

    void addSnpashot(const messages::SnapshotPositions& snapshot);
    const std::map<std::string, messages::SnapshotPositions>& snapshots() const { return snapshots_; }
    QTableView* tablePositions() const;

private:
    void refill();

    std::unique_ptr<Ui::PositionsView> ui_;
    QStandardItemModel* model_ = nullptr;
    std::map<std::string, messages::SnapshotPositions> snapshots_;
};
