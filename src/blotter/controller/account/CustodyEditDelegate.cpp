#include "blotter/controller/account/CustodyEditDelegate.h"

#include "blotter/model/account/CustodyRows.h"
#include "blotter/model/account/CustodyTableModel.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QLineEdit>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.PositionHistoricalController");
    return logger;
}

// The field with what it edits: the row as it was and the column.
class CustodyEditor : public QLineEdit {
public:
    CustodyEditor(QWidget* parent, messages::PositionHistory row, int column)
        : QLineEdit(parent), row(std::move(row)), column(column) {}
    messages::PositionHistory row;
    int column;
};

}  // namespace

CustodyEditDelegate::CustodyEditDelegate(RowOf rowOf, QObject* parent)
    : QStyledItemDelegate(parent), rowOf_(std::move(rowOf)) {}

QWidget* CustodyEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex& index) const {
    const auto row = rowOf_ ? rowOf_(index) : std::nullopt;
    if (!row || !CustodyTableModel::fieldOf(index.column()))
        return nullptr;
    auto* editor = new CustodyEditor(parent, *row, index.column());
    editor->setObjectName(QStringLiteral("custodyEditor"));
    editor->setFrame(false);
    return editor;
}

void CustodyEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* field = qobject_cast<QLineEdit*>(editor)) {
        field->setText(index.data(Qt::EditRole).toString());
        field->selectAll();
    }
}

bool CustodyEditDelegate::eventFilter(QObject* watched, QEvent* event) {
    auto* editor = dynamic_cast<CustodyEditor*>(watched);
    if (editor && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            logAndContinue(log(), "custodyEditor", [&] {
                const auto field = CustodyTableModel::fieldOf(editor->column);
                const std::string typed = editor->text().toStdString();
                if (field == CustodyRows::Field::Instrument) {
                    const auto instrument = CustodyRows::readInstrument(typed);
                    if (!instrument)
                        return;
                    const auto row = editor->row;
                    const int column = editor->column;
                    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                    emit corrected(row, column, 0.0, QString::fromStdString(*instrument));
                    return;
                }
                const auto number = CustodyRows::readNumber(typed);
                if (!number)
                    return;
                const auto row = editor->row;
                const int column = editor->column;
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                emit corrected(row, column, *number, QString());
            });
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}
