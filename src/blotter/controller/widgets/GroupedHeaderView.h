#pragma once

#include <QtCore/QString>
#include <QtCore/QVector>
#include <QtWidgets/QHeaderView>

// A horizontal header of two rows: a group's title spans its columns on top ("Compra" over
// "Ejecutadas", "Precio", "Monto"), its columns' own titles below; a column outside every group
// shows its title over both rows.
class GroupedHeaderView : public QHeaderView {
    Q_OBJECT
public:
    struct Group {
        int first = 0;
        int last = 0;
        QString title;
    };

    explicit GroupedHeaderView(QWidget* parent = nullptr);

    void setGroups(QVector<Group> groups);
    const QVector<Group>& groups() const { return groups_; }
    // The group a column belongs to, or nullptr.
    const Group* groupOf(int logicalIndex) const;

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    void paintCell(QPainter* painter, const QRect& rect, const QString& text, int logicalIndex, bool sortMark) const;

    QVector<Group> groups_;
};
