#pragma once

#include <QtCore/QAbstractProxyModel>
#include <QtCore/QPersistentModelIndex>
#include <QtCore/QPoint>
#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMouseEvent;
class QTableView;
class QTimer;
class QToolButton;

// Rows that hold still under the trader's pointer. A live table's rows come, go and re-sort by
// themselves (another session, the broker, the trader's own ticket), and a row that slides
// between the aim and the click takes a click meant for its neighbour. This model sits between
// a table and its rows and keeps the rows in view where they are while the trader aims at them:
//  - The hold follows the trader's aim, not the pointer's place: it starts when the pointer is
//    moved over the rows (a move the window system reports, or one made while a question's box
//    blocked the window, found when the box closes). A pointer that only lies there because a
//    box closed under it, a window over the table went, or it never moved, holds nothing; a
//    question opened while the trader aims keeps the hold until it is answered.
//  - While held, and for a grace after the pointer left, the table shows the rows it showed
//    when the hold began, in that order. A row that arrives where it moves no row in view (an
//    empty table, below the last row shown, with no scroll bar coming) comes in at once; what
//    would move a row in view waits, counted by a mark over the header's right end (never over
//    a row: "3 órdenes nuevas ↑") that shows it when clicked. A row that went stays, struck
//    out and inert, until then; a re-sort waits too. A row's values still change in place. The
//    selection and current row follow their rows throughout.
//  - A row re-listed below (a reset, a filter that passed through other values, a replay that
//    removes and inserts the same rows) is the same row, found by its key: its texts stay and
//    it takes clicks; only a row really gone is struck out and only a row really new waits.
//  - When the grace ends with the pointer away (or the mark is clicked, the table hides or
//    the trader sorts it), everything waiting comes in at once. A wait has no time bound of its
//    own: rows that moved by themselves under a pointer still aimed at them are the fault the
//    hold is there to prevent, and the trader sees what waits (the mark, the tab's count) and
//    brings it in with one click.
//  - A click acts only on a row that stayed still for the whole grace before it: a click on a
//    struck-out row, on a row that came in less than a grace before, or one less than a grace
//    after the rows in view moved by themselves, acts on nothing (no selection, no "X", no
//    fill) and a notice says why. The trader's own sort is no such move. The bar's buttons
//    ("Cancelar") act on the selected order, which a click on a row sets only under this rule.
//    (Judged for a click at the pointer the window system shows over the rows; a click sent
//    straight to the view elsewhere, with no pointer, is the program's own.)
// Scrolling the rows that came in above the view out of sight was the other way: it cannot
// hold a table whose rows all fit, the common case, so arrivals wait instead.
// Time is read from a clock tests can drive. The key names each row's identity. UI thread only.
class RowHold : public QAbstractProxyModel {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kGrace{600};
    // A row's identity, read from its index (column 0) in the rows below.
    using Key = std::function<QString(const QModelIndex& row)>;
    // The identity is a column's text.
    static Key column(int column);

    // How the mark counts the rows waiting: "orden nueva" / "órdenes nuevas".
    struct Words {
        QString one = QStringLiteral("fila nueva");
        QString many = QStringLiteral("filas nuevas");
    };

    // The table shows `rows` through a hold from now on. Call it in place of setModel, before
    // anything connects to the table's selection model.
    static RowHold* install(QTableView* table, QAbstractItemModel* rows, Key key, Words words);
    // The hold of a table, if it has one.
    static RowHold* of(const QTableView* table);
    // Tests: the clock (null: the steady clock).
    static void setClockForTests(Clock clock);

    // Whether the rows shown are held, and how many rows wait to be shown.
    bool holding() const { return frozen_; }
    int waiting() const;
    // A row shown that went from the rows below while held.
    bool isGone(int row) const;
    // Everything waiting comes in now.
    void release();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& idx) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class RowHoldTrail;
    struct Row {
        QPersistentModelIndex source;  // column 0; invalid once the row went
        QString key;
        std::shared_ptr<std::vector<QString>> gone;  // its last texts, once it went
        // When it came in while the rows were held (it moved nothing in view); unset otherwise.
        std::optional<std::chrono::steady_clock::time_point> came;
        // The texts the table last read of it, while held: what a row that goes shows.
        mutable std::vector<QString> read;
    };

    RowHold(QTableView* table, Key key, Words words);
    ~RowHold() override;
    void follow(QAbstractItemModel* rows);
    void freeze();
    void moved();
    void held();
    bool pending() const;
    // Rows below not shown while held (ascending): a re-listed one takes its row by key; one
    // whose place moves no row in view comes in now.
    void admit(std::vector<int> unshown);
    std::vector<int> unshownRows() const;
    int lastRowInView() const;
    int roomBelow() const;
    // The rows that went in a layout change keep the texts last read.
    void keepGoneTexts();
    bool refuse(const QMouseEvent& press);
    void armRelease();
    void placeMark();
    void showMark();
    // The trader's aim: a move of the pointer over the rows, as the window system reported it.
    void pointerMoved(const QMouseEvent& event);
    void aim();
    void blocked();
    void unblocked();
    bool overRows(const QPoint& global) const;
    int rowOfSource(int sourceRow) const;
    std::shared_ptr<std::vector<QString>> textsOf(int sourceRow) const;
    static std::chrono::steady_clock::time_point now();

    QTableView* table_;
    // The table and its viewport as plain objects: an event that comes while the table is being
    // destroyed is told apart without calling into the parts already gone.
    QObject* tableObject_ = nullptr;
    QObject* viewportObject_ = nullptr;
    QToolButton* mark_ = nullptr;
    QTimer* releaseTimer_ = nullptr;
    Key key_;
    Words words_;
    bool frozen_ = false;
    bool dirty_ = false;  // something waits
    std::vector<Row> rows_;
    mutable std::vector<int> viewRowOf_;  // source row -> shown row, while held
    mutable bool viewRowsValid_ = false;
    std::vector<std::shared_ptr<std::vector<QString>>> resetTexts_;
    // The identity proxy's persistent indexes across a layout change below.
    QList<QPersistentModelIndex> layoutSources_;
    QModelIndexList layoutProxies_;
    bool inside_ = false;    // the window system shows the pointer over the rows
    bool aim_ = false;       // the trader aims at the rows: they hold
    bool wasAimed_ = false;  // the aim the last Leave ended
    bool blocked_ = false;   // a question's box blocks the window
    bool heldAtBlock_ = false;
    QPoint blockedAt_;  // the pointer when the box came
    bool swallowRelease_ = false;
    std::chrono::steady_clock::time_point left_{};
    std::chrono::steady_clock::time_point moved_{};
};
