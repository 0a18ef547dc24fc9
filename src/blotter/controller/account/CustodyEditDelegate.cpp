/*
 * Edits custody cells in place and reports a correction as a signal instead of writing to the
 * model. createEditor stores the row and field in the editor, setEditorData fills in the text, and
 * eventFilter turns Enter into a parsed correction.
 */
#include "blotter/controller/account/CustodyEditDelegate.h"

#include "blotter/model/account/CustodyRows.h"
#include "blotter/model/account/CustodyTableModel.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QLineEdit>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    // Messages from here are logged under PositionHistoricalController's name.
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.PositionHistoricalController");
    return logger;
}

// The field with the correction it fills: the row as it was and the field.
class CustodyEditor : public QLineEdit {
public:
    CustodyEditor(QWidget* parent, AccountDesk::CustodyCorrection form) : QLineEdit(parent), form(std::move(form)) {}
    AccountDesk::CustodyCorrection form;
};

}  // namespace

CustodyEditDelegate::CustodyEditDelegate(RowOf rowOf, QObject* parent)
    : QStyledItemDelegate(parent), rowOf_(std::move(rowOf)) {}

QWidget* CustodyEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex& index) const {
    const auto row = rowOf_ ? rowOf_(index) : std::nullopt;
    // Returning null keeps the cell closed to editing: there is no row behind the index, or its
    // column has no correctable field.
    if (!row || !CustodyTableModel::fieldOf(index.column()))
        return nullptr;
    AccountDesk::CustodyCorrection form;
    form.row = *row;
    form.field = CustodyTableModel::fieldOf(index.column());
    auto* editor = new CustodyEditor(parent, std::move(form));
    editor->setObjectName(QStringLiteral("custodyEditor"));
    editor->setFrame(false);
    return editor;
}

void CustodyEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // Changes the text alone; the row captured in createEditor stays as it was.
    if (auto* field = qobject_cast<QLineEdit*>(editor)) {
        field->setText(index.data(Qt::EditRole).toString());
        field->selectAll();
    }
}

bool CustodyEditDelegate::eventFilter(QObject* watched, QEvent* event) {
    // CustodyEditor declares no Q_OBJECT, so qobject_cast cannot pick it out.
    auto* editor = dynamic_cast<CustodyEditor*>(watched);
    if (editor && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            logAndContinue(log(), "custodyEditor", [&] {
                // Copied so that the correction does not depend on the editor once closeEditor has
                // been emitted.
                auto form = editor->form;
                const std::string typed = editor->text().toStdString();
                if (form.field == CustodyRows::Field::Instrument) {
                    const auto instrument = CustodyRows::readInstrument(typed);
                    // This return leaves just the lambda; the key is still consumed below, so the
                    // base class does not close the editor on refused input.
                    if (!instrument)
                        return;
                    form.instrument = *instrument;
                } else {
                    const auto number = CustodyRows::readNumber(typed);
                    if (!number)
                        return;
                    form.number = *number;
                }
                // Closes before reporting, so that receivers of corrected run after the view has
                // been told to end the edit.
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                emit corrected(form);
            });
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}
