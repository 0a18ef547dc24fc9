/*
 * Puts a proxy model between a table and its rows: it passes rows straight through until the
 * pointer aims at them, then keeps the rows in view where they are while the source goes on
 * changing. Source signals arrive in the connections made by follow(); while frozen_ is set they
 * update rows_, the list of rows shown, instead of going on to the view. release() replays the
 * difference as removals, insertions and a layout change, so that selections follow their rows.
 * One application-wide filter reports real pointer moves to the holds, and the filter on the table
 * and its viewport handles leaving, presses and modal boxes. A press that lands just after rows
 * moved is refused with a notice.
 */
#include "blotter/controller/widgets/RowHold.h"

#include "blotter/utils/Notifier.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtCore/QEvent>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QColor>
#include <QtGui/QCursor>
#include <QtGui/QFont>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <limits>

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.RowHold");
    return logger;
}

RowHold::Clock& testClock() {
    static RowHold::Clock c;
    return c;
}

}  // namespace

// Where the window system last put the pointer, and whether that was a move: what tells a
// trader's move over the rows from a pointer that only lies there (a box closed under it, a
// window went, it never moved). Mouse events reach a window (a platform event) before its
// widgets, and a widget without mouse tracking still shows its moves to the application's
// filters; one filter for every hold.
class RowHoldTrail : public QObject {
public:
    static RowHoldTrail& instance() {
        // The trail is parented to qApp, so the application has to exist before the first hold is
        // made. As a filter on the application it sees mouse events before the filters of the
        // single widgets do.
        if (!current()) {
            current() = new RowHoldTrail(qApp);
            qApp->installEventFilter(current());
        }
        return *current();
    }
    // The trail, if one was made and the application still has it.
    static QPointer<RowHoldTrail>& current() {
        // The pointer clears itself when the application destroys the trail, so a hold that
        // outlives it reads null here and does not touch a dead object.
        static QPointer<RowHoldTrail> trail;
        return trail;
    }
    void add(QObject* viewport, RowHold* hold) { holds_.insert(viewport, hold); }
    void remove(QObject* viewport) { holds_.remove(viewport); }
    // The last platform mouse event's place, if any came.
    std::optional<QPoint> last() const { return seen_ ? std::optional(last_) : std::nullopt; }
    // Whether `event` is the window system's report of a move to a new place.
    bool moves(const QMouseEvent& event) const {
        // A widget's event is matched to the last platform event by place and timestamp. One that
        // code made up, with another time or place, does not pass as a move of the pointer.
        return lastMoved_ && event.globalPosition().toPoint() == last_ && event.timestamp() == stamp_;
    }
    bool pressedAt(const QMouseEvent& event) const {
        // The type is compared as well: a press and a release often share one place, and one must
        // not stand for the other.
        return seen_ && lastType_ == event.type() && event.globalPosition().toPoint() == last_ &&
               event.timestamp() == stamp_;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // Every event of the application's main thread comes through here, so anything but these
        // four types leaves at once. The check also makes the cast below sound.
        if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick)
            return false;
        const auto& mouse = static_cast<const QMouseEvent&>(*event);
        if (watched->isWindowType()) {
            // Events from the window system are spontaneous; those sent by code are not and leave
            // the recorded place alone.
            if (!event->spontaneous())
                return false;
            const QPoint at = mouse.globalPosition().toPoint();
            // Has to be worked out before last_ is overwritten. With last_ at (10,10), a move
            // reported at (10,10) gives false and one at (11,10) gives true; the first event seen
            // counts as a move if it is one.
            lastMoved_ = type == QEvent::MouseMove && (!seen_ || at != last_);
            last_ = at;
            lastType_ = type;
            stamp_ = mouse.timestamp();
            seen_ = true;
            return false;
        }
        // The window's event came just before and set lastMoved_; when it was no real move, the
        // widget events that follow from it tell the holds nothing.
        if (type != QEvent::MouseMove || !lastMoved_ || holds_.isEmpty())
            return false;
        // The move may go to a child of the viewport, such as a cell editor, so the search climbs
        // through the parents until it meets a registered viewport.
        for (QObject* o = watched; o; o = o->parent()) {
            if (const auto it = holds_.constFind(o); it != holds_.constEnd()) {
                if (it.value())
                    logAndContinue(log(), "pointerMoved", [&] { it.value()->pointerMoved(mouse); });
                break;
            }
            // Stops at the window's edge: a pop-up or dialog parented to something in the table
            // lies over the rows, and moves in it are not moves over them.
            if (o->isWidgetType() && static_cast<QWidget*>(o)->isWindow())
                break;
        }
        return false;
    }

private:
    using QObject::QObject;
    // Keyed by the viewport's address, which is compared and not followed, so an entry can be
    // removed even when the viewport is already gone.
    QHash<QObject*, QPointer<RowHold>> holds_;
    QPoint last_;
    QEvent::Type lastType_ = QEvent::None;
    quint64 stamp_ = 0;
    bool seen_ = false;
    bool lastMoved_ = false;
};

void RowHold::setClockForTests(Clock c) { testClock() = std::move(c); }

std::chrono::steady_clock::time_point RowHold::now() {
    // An empty test clock means the steady clock, so passing an empty one to setClockForTests()
    // puts real time back.
    return testClock() ? testClock()() : std::chrono::steady_clock::now();
}

RowHold::Key RowHold::column(int column) {
    // data() without a role reads the display text, so two rows that show the same text in this
    // column share a key. admit() then tells them apart by their order.
    return [column](const QModelIndex& row) { return row.siblingAtColumn(column).data().toString(); };
}

RowHold* RowHold::install(QTableView* table, QAbstractItemModel* rows, Key key, Words words) {
    auto* hold = new RowHold(table, std::move(key), std::move(words));
    // The source is connected before the table gets the proxy, so the view never sees it without
    // rows to map. setModel() gives the table a new selection model: one fetched before this call
    // is no longer the table's.
    hold->follow(rows);
    table->setModel(hold);
    return hold;
}

RowHold* RowHold::of(const QTableView* table) { return table ? qobject_cast<RowHold*>(table->model()) : nullptr; }

RowHold::RowHold(QTableView* table, Key key, Words words)
    : QAbstractProxyModel(table), table_(table), key_(std::move(key)), words_(std::move(words)) {
    mark_ = new QToolButton(table);
    mark_->setObjectName(QStringLiteral("rowsWaiting"));
    mark_->setProperty("class", QStringLiteral("rows-waiting"));
    // Without focus on click, pressing the mark leaves the keyboard where it was.
    mark_->setFocusPolicy(Qt::NoFocus);
    mark_->setCursor(Qt::PointingHandCursor);
    mark_->setToolTip(QString::fromUtf8("Mostrar las filas que llegaron mientras el puntero estaba sobre la tabla"));
    mark_->hide();
    connect(mark_, &QToolButton::clicked, this, [this] { logAndContinue(log(), "mark", [&] { release(); }); });
    releaseTimer_ = new QTimer(this);
    releaseTimer_->setSingleShot(true);
    releaseTimer_->setInterval(kGrace);
    connect(releaseTimer_, &QTimer::timeout, this, [this] {
        logAndContinue(log(), "release", [&] {
            // The pointer may have come back, or the hold may have ended another way, between the
            // timer's start and its timeout.
            if (aim_ || !frozen_)
                return;
            // Qt's default coarse timer may fire a little early, so the time since left_ decides;
            // when the grace has not passed yet, the timer runs once more.
            if (now() - left_ >= kGrace)
                release();
            else
                releaseTimer_->start();
        });
    });
    // Kept as plain QObject pointers so that eventFilter() can compare addresses without calling
    // into a table whose destructor is already running.
    tableObject_ = table;
    viewportObject_ = table->viewport();
    table->installEventFilter(this);
    table->viewport()->installEventFilter(this);
    RowHoldTrail::instance().add(viewportObject_, this);
}

RowHold::~RowHold() {
    // Asks current() and not instance(): a hold that goes after the application must not make a
    // new trail.
    if (RowHoldTrail* trail = RowHoldTrail::current())
        trail->remove(viewportObject_);
}

void RowHold::follow(QAbstractItemModel* rows) {
    beginResetModel();
    setSourceModel(rows);
    endResetModel();
    connect(rows, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex&, int first, int last) {
        // While nothing is held, each begin is passed on and the matching end follows in the
        // second signal. frozen_ has to stay the same between the two, or the view would get a
        // begin without its end.
        if (!frozen_)
            beginInsertRows({}, first, last);
    });
    connect(rows, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        if (!frozen_) {
            endInsertRows();
            return moved();
        }
        // The source already has the new rows, and the persistent indexes of the held rows have
        // shifted by themselves. An insertion at 5 to 6 gives the candidates {5, 6}; admit() takes
        // in what it can, and held() then counts what still waits, so their order matters.
        std::vector<int> came;
        came.reserve(static_cast<std::size_t>(last - first + 1));
        for (int s = first; s <= last; ++s)
            came.push_back(s);
        viewRowsValid_ = false;
        admit(std::move(came));
        held();
    });
    connect(rows, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
        if (!frozen_)
            return beginRemoveRows({}, first, last);
        // The last moment at which the source can still be asked for these rows: once they are
        // removed their persistent indexes turn invalid, and the saved texts are what the table
        // goes on showing.
        for (int s = first; s <= last; ++s)
            if (const int r = rowOfSource(s); r >= 0)
                rows_[static_cast<std::size_t>(r)].gone = textsOf(s);
    });
    connect(rows, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (!frozen_) {
            endRemoveRows();
            return moved();
        }
        held();
        // The rows that went now look gone.
        if (!rows_.empty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    });
    connect(rows, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
                if (!frozen_)
                    beginMoveRows({}, first, last, {}, to);
            });
    connect(rows, &QAbstractItemModel::rowsMoved, this, [this] {
        // The persistent indexes follow the move and the view keeps its order, so only the waiting
        // state has to be worked out again.
        if (frozen_)
            return held();
        endMoveRows();
        moved();
    });
    connect(rows, &QAbstractItemModel::layoutAboutToBeChanged, this,
            [this](const QList<QPersistentModelIndex>&, QAbstractItemModel::LayoutChangeHint hint) {
                if (frozen_)
                    return;
                // Emitted before the list is read, because views and selections may turn their
                // indexes into persistent ones in answer to it, and those must be in the list too.
                emit layoutAboutToBeChanged({}, hint);
                layoutProxies_ = persistentIndexList();
                // The source keeps these indexes on their rows through the change. A selected row
                // at 2 that sorts to 0 reads 0 afterwards, and the proxy's index is then changed
                // from 2 to 0.
                layoutSources_.clear();
                for (const QModelIndex& p : layoutProxies_)
                    layoutSources_.append(QPersistentModelIndex(mapToSource(p)));
            });
    connect(rows, &QAbstractItemModel::layoutChanged, this,
            [this](const QList<QPersistentModelIndex>&, QAbstractItemModel::LayoutChangeHint hint) {
                if (frozen_) {
                    // A filter that passed through other values drops rows and brings them back
                    // as new ones: they find their rows again by key.
                    viewRowsValid_ = false;
                    // A layout change announces no removals, so texts of rows lost in it cannot be
                    // read from the source any more; what the table last read has to do.
                    keepGoneTexts();
                    admit(unshownRows());
                    held();
                    if (!rows_.empty())
                        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
                    return;
                }
                QModelIndexList to;
                to.reserve(layoutSources_.size());
                for (const QPersistentModelIndex& s : layoutSources_)
                    to.append(mapFromSource(s));
                changePersistentIndexList(layoutProxies_, to);
                layoutProxies_.clear();
                layoutSources_.clear();
                emit layoutChanged({}, hint);
                moved();
            });
    connect(rows, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (!frozen_)
            return beginResetModel();
        // Which rows the new list keeps is known only after it came: every row's texts now.
        resetTexts_.assign(rows_.size(), nullptr);
        for (std::size_t r = 0; r < rows_.size(); ++r)
            resetTexts_[r] = rows_[r].source.isValid() ? textsOf(rows_[r].source.row()) : rows_[r].gone;
    });
    connect(rows, &QAbstractItemModel::modelReset, this, [this] {
        if (!frozen_) {
            endResetModel();
            return moved();
        }
        // The rows shown find their rows in the new list by identity.
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            Row& row = rows_[r];
            // No index from the old list may be followed into the new one. Each row counts as gone
            // until admit() finds its key again; a row without a key stays gone until the release.
            row.source = QPersistentModelIndex();
            if (!row.gone)
                row.gone = r < resetTexts_.size() ? resetTexts_[r] : nullptr;
        }
        resetTexts_.clear();
        viewRowsValid_ = false;
        admit(unshownRows());
        held();
        if (!rows_.empty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    });
    connect(rows, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                if (!topLeft.isValid() || !bottomRight.isValid())
                    return;
                if (!frozen_)
                    return emit dataChanged(index(topLeft.row(), topLeft.column()),
                                            index(bottomRight.row(), bottomRight.column()), roles);
                // Neighbours in the source may lie apart in the view, so the span from the lowest
                // to the highest is reported. Source rows 3 and 4 shown at 7 and 2 give 2 to 7; if
                // none is shown, last stays -1 and nothing is emitted.
                int first = rowCount(), last = -1;
                for (int s = topLeft.row(); s <= bottomRight.row(); ++s)
                    if (const int r = rowOfSource(s); r >= 0) {
                        first = std::min(first, r);
                        last = std::max(last, r);
                    }
                if (last >= 0)
                    emit dataChanged(index(first, topLeft.column()), index(last, bottomRight.column()), roles);
            });
    connect(rows, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    // Columns are not held: their changes pass on at once in both states.
    connect(rows, &QAbstractItemModel::columnsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertColumns({}, first, last); });
    connect(rows, &QAbstractItemModel::columnsInserted, this, [this] { endInsertColumns(); });
    connect(rows, &QAbstractItemModel::columnsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { beginRemoveColumns({}, first, last); });
    connect(rows, &QAbstractItemModel::columnsRemoved, this, [this] { endRemoveColumns(); });
}

// The rows shown become the rows held: no signal, the view sees the same rows.
void RowHold::freeze() {
    // A second call during a hold must not rebuild rows_, since that would drop the gone rows and
    // let in the waiting ones without telling the view.
    if (frozen_ || !sourceModel() || !table_->isVisible())
        return;
    QAbstractItemModel* source = sourceModel();
    const int n = source->rowCount();
    rows_.clear();
    rows_.reserve(static_cast<std::size_t>(n));
    // The key is read now, because a row that has gone can no longer be asked for it. These rows
    // get no arrival time, so a press on them is not refused as one on a new row.
    for (int s = 0; s < n; ++s)
        rows_.push_back({QPersistentModelIndex(source->index(s, 0)),
                         key_ ? key_(source->index(s, 0)) : QString(),
                         nullptr,
                         std::nullopt,
                         {}});
    // At this moment rows_ holds the source's rows in the source's order, so the switch changes
    // neither the count nor the place of a row.
    frozen_ = true;
    dirty_ = false;
    viewRowsValid_ = false;
}

std::vector<int> RowHold::unshownRows() const {
    std::vector<int> out;
    // Walks the source upwards, so the result is in ascending order, which the search in admit()
    // relies on.
    const int n = sourceModel()->rowCount();
    for (int s = 0; s < n; ++s)
        if (rowOfSource(s) < 0)
            out.push_back(s);
    return out;
}

void RowHold::keepGoneTexts() {
    // read holds the display texts data() handed out during this hold. A cell that was not asked
    // for stays blank in the gone row.
    for (Row& row : rows_)
        if (!row.source.isValid() && !row.gone)
            row.gone = std::make_shared<std::vector<QString>>(row.read);
}

// Takes source rows in ascending order that no held row stands for. First it gives returning rows
// their old places by key, then it inserts those that belong below the view; the rest go on
// waiting for release().
void RowHold::admit(std::vector<int> unshown) {
    if (unshown.empty())
        return;
    QAbstractItemModel* source = sourceModel();
    // A re-listed row takes the row it had, by key (rows of one key in their order).
    QHash<QString, std::vector<std::size_t>> goneByKey;
    // Runs from the last row to the first so that back() is the topmost. Gone rows of one key at 3
    // and 6 are stored as {6, 3}: the first that returns takes 3, the next takes 6. Empty keys are
    // left out, as they identify nothing.
    for (std::size_t r = rows_.size(); r-- > 0;)
        if (!rows_[r].source.isValid() && !rows_[r].key.isEmpty())
            goneByKey[rows_[r].key].push_back(r);
    if (!goneByKey.isEmpty() && key_) {
        std::vector<int> rest;
        for (const int s : unshown) {
            const auto found = goneByKey.find(key_(source->index(s, 0)));
            if (found == goneByKey.end()) {
                rest.push_back(s);
                continue;
            }
            const std::size_t r = found.value().back();
            found.value().pop_back();
            if (found.value().empty())
                goneByKey.erase(found);
            // The row keeps its place in the view even when its source row is another now. Held A,
            // B, C with a new list C, A: A at 0 points to source row 1, C at 2 to source row 0,
            // and B stays gone.
            rows_[r].source = QPersistentModelIndex(source->index(s, 0));
            rows_[r].gone.reset();
            viewRowsValid_ = false;
            emit dataChanged(index(static_cast<int>(r), 0), index(static_cast<int>(r), columnCount() - 1));
        }
        unshown = std::move(rest);
    }
    // A row whose place lies below every row in view comes in now, before the first row held
    // below the view that sorts after it; as many as come without a scroll bar coming.
    const int inView = lastRowInView();
    // The rows in view may be out of source order, so the greatest source row among them is looked
    // for, not the last one's. With no live row in view it stays -1 and every candidate counts as
    // below.
    int highest = -1;
    for (int r = 0; r <= inView; ++r)
        if (const Row& row = rows_[static_cast<std::size_t>(r)]; row.source.isValid())
            highest = std::max(highest, row.source.row());
    // With source rows 0, 1 and 4 in view and {2, 5, 9} unshown, 2 belongs between visible rows
    // and waits, while 5 and 9 may come in below.
    const auto from = std::upper_bound(unshown.begin(), unshown.end(), highest);
    const int room = roomBelow();
    const auto to = from + std::min<std::ptrdiff_t>(unshown.end() - from, room);
    if (from == to)
        return;
    // Their places among the rows as they are now (a place never comes before the last one's).
    std::vector<std::pair<std::size_t, std::vector<int>>> runs;
    auto at = static_cast<std::size_t>(inView + 1);
    for (auto s = from; s != to; ++s) {
        // Passes gone rows and rows that sort before this one. With the view ending at row 9 and
        // source rows 6 and 8 held at 10 and 11, source row 7 goes in at 11 and source row 9 at
        // 12.
        while (at < rows_.size() && !(rows_[at].source.isValid() && rows_[at].source.row() > *s))
            ++at;
        // Rows that land on the same place form one run and are announced as one insertion.
        if (runs.empty() || runs.back().first != at)
            runs.push_back({at, {}});
        runs.back().second.push_back(*s);
    }
    // The arrival time that refuse() checks: a press on one of these rows is turned down until the
    // grace has passed.
    const auto since = now();
    // The last place first: the places before it stay where they were.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        const int first = static_cast<int>(run->first);
        const int count = static_cast<int>(run->second.size());
        beginInsertRows({}, first, first + count - 1);
        std::vector<Row> came;
        came.reserve(run->second.size());
        for (const int s : run->second)
            came.push_back({QPersistentModelIndex(source->index(s, 0)),
                            key_ ? key_(source->index(s, 0)) : QString(),
                            nullptr,
                            since,
                            {}});
        rows_.insert(rows_.begin() + first, std::make_move_iterator(came.begin()), std::make_move_iterator(came.end()));
        // Cleared before the end of the insertion, because those who listen to it may map rows at
        // once and would read the old places.
        viewRowsValid_ = false;
        endInsertRows();
    }
}

// The last row the view shows, wholly or in part (-1: none).
int RowHold::lastRowInView() const {
    if (rows_.empty())
        return -1;
    // rowAt() takes the viewport's own coordinates and gives -1 when the rows end above its bottom
    // edge; then the last row held is the last in view.
    const int bottom = table_->rowAt(table_->viewport()->height() - 1);
    return bottom >= 0 ? bottom : static_cast<int>(rows_.size()) - 1;
}

// How many rows can come below without a scroll bar coming (a bar narrows the columns).
int RowHold::roomBelow() const {
    const QScrollBar* bar = table_->verticalScrollBar();
    // When the bar is there already, or the policy does not make it come and go, more rows change
    // nothing in the width and there is no limit.
    if (table_->verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded || (bar && bar->isVisible()))
        return std::numeric_limits<int>::max();
    const QHeaderView* rows = table_->verticalHeader();
    const int height = rows->defaultSectionSize();
    // New rows are taken to have the default height. A viewport of 300 with 250 taken and rows of
    // 20 has room for 50 / 20 = 2; rows longer than the viewport give 0 and not a negative count.
    return height > 0 ? std::max(0, (table_->viewport()->height() - rows->length()) / height) : 0;
}

// Ends the hold in three steps, each announced to the view while rows_ still describes what it
// shows: gone rows out, waiting rows in at the end, then one reordering into the source's order.
// Without a hold it does nothing.
void RowHold::release() {
    if (!frozen_)
        return;
    releaseTimer_->stop();
    wasAimed_ = false;
    // Read before the flag is cleared below; it decides whether the end of the hold counts as rows
    // having moved.
    const bool changed = dirty_;
    // The rows that went leave, a run at a time.
    for (int r = static_cast<int>(rows_.size()) - 1; r >= 0; --r) {
        if (rows_[static_cast<std::size_t>(r)].source.isValid())
            continue;
        const int last = r;
        // Going from the bottom up keeps the row numbers above a removed run right. Gone rows at
        // 2, 3 and 7 leave as 7 to 7 and then 2 to 3.
        while (r > 0 && !rows_[static_cast<std::size_t>(r - 1)].source.isValid())
            --r;
        beginRemoveRows({}, r, last);
        rows_.erase(rows_.begin() + r, rows_.begin() + last + 1);
        viewRowsValid_ = false;
        endRemoveRows();
    }
    // The rows that came, at the end for a moment...
    QAbstractItemModel* source = sourceModel();
    // After the removals above each held row has a valid source index, so its row number can serve
    // as an index here.
    std::vector<bool> shown(static_cast<std::size_t>(source->rowCount()), false);
    for (const Row& row : rows_)
        shown[static_cast<std::size_t>(row.source.row())] = true;
    std::vector<int> came;
    for (int s = 0; s < static_cast<int>(shown.size()); ++s)
        if (!shown[static_cast<std::size_t>(s)])
            came.push_back(s);
    if (!came.empty()) {
        const int first = static_cast<int>(rows_.size());
        beginInsertRows({}, first, first + static_cast<int>(came.size()) - 1);
        // These entries last only until rows_ is cleared below, so they carry neither key nor
        // arrival time.
        for (const int s : came)
            rows_.push_back({QPersistentModelIndex(source->index(s, 0)), QString(), nullptr, std::nullopt, {}});
        viewRowsValid_ = false;
        endInsertRows();
    }
    // ...then every row to its place below, the selection and current row with their rows.
    bool inPlace = true;
    // When row r stands for source row r throughout, the held list equals the plain pass-through,
    // and the hold can end without a layout signal.
    for (std::size_t r = 0; r < rows_.size() && inPlace; ++r)
        inPlace = rows_[r].source.row() == static_cast<int>(r);
    if (inPlace) {
        frozen_ = false;
        rows_.clear();
    } else {
        emit layoutAboutToBeChanged();
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        // Once the hold is off, a row's place is its source row, so the new indexes are worked out
        // while rows_ is still there. With source rows 2, 0, 1 held in that order, a selection on
        // row 0 moves to row 2.
        for (const QModelIndex& p : from)
            to.append(p.isValid() && p.row() < static_cast<int>(rows_.size())
                          ? createIndex(rows_[static_cast<std::size_t>(p.row())].source.row(), p.column())
                          : QModelIndex());
        // The hold is off before layoutChanged() goes out, so a view that reads in answer to it
        // already gets the pass-through rows.
        frozen_ = false;
        rows_.clear();
        changePersistentIndexList(from, to);
        emit layoutChanged();
    }
    viewRowsValid_ = false;
    dirty_ = false;
    mark_->hide();
    // Only a release that changed something starts the grace in which presses are refused; leaving
    // an unchanged table does not cost the trader a click.
    if (changed)
        moved();
}

void RowHold::moved() { moved_ = now(); }

void RowHold::held() {
    viewRowsValid_ = false;
    // Worked out anew and not just set: a row that came and went again during the hold leaves
    // nothing pending, and the mark goes.
    dirty_ = pending();
    showMark();
}

// Whether letting go would change what the table shows: a row gone, a row waiting, a re-sort.
bool RowHold::pending() const {
    if (!frozen_ || !sourceModel())
        return false;
    if (static_cast<int>(rows_.size()) != sourceModel()->rowCount())
        return true;
    // Equal counts prove nothing, since one row gone and one waiting cancel out; so each row is
    // checked for being live and in its source place.
    for (std::size_t r = 0; r < rows_.size(); ++r)
        if (!rows_[r].source.isValid() || rows_[r].source.row() != static_cast<int>(r))
            return true;
    return false;
}

int RowHold::waiting() const {
    if (!frozen_ || !sourceModel())
        return 0;
    // Gone rows stand for nothing in the source. With 12 source rows and 10 held, one of them
    // gone, 12 - 9 = 3 are waiting.
    const auto live = std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.source.isValid(); });
    return std::max(0, sourceModel()->rowCount() - static_cast<int>(live));
}

bool RowHold::isGone(int row) const {
    // An invalid index has row -1 and so is not gone; data() and flags() rely on that and leave it
    // to the base class.
    return frozen_ && row >= 0 && row < static_cast<int>(rows_.size()) &&
           !rows_[static_cast<std::size_t>(row)].source.isValid();
}

// Answers from a reverse table built on the first question after viewRowsValid_ was cleared, so
// loops over many rows stay cheap. Whatever changes rows_ or the source's order has to clear that
// flag. It is meant for a hold: without one rows_ is empty and the answer is -1.
int RowHold::rowOfSource(int sourceRow) const {
    if (!viewRowsValid_) {
        viewRowOf_.assign(static_cast<std::size_t>(sourceModel()->rowCount()), -1);
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            const int s = rows_[r].source.isValid() ? rows_[r].source.row() : -1;
            if (s >= 0 && s < static_cast<int>(viewRowOf_.size()))
                viewRowOf_[static_cast<std::size_t>(s)] = static_cast<int>(r);
        }
        viewRowsValid_ = true;
    }
    return sourceRow >= 0 && sourceRow < static_cast<int>(viewRowOf_.size())
               ? viewRowOf_[static_cast<std::size_t>(sourceRow)]
               : -1;
}

std::shared_ptr<std::vector<QString>> RowHold::textsOf(int sourceRow) const {
    auto texts = std::make_shared<std::vector<QString>>();
    QAbstractItemModel* source = sourceModel();
    // The row must still be in the source when this is called, or the texts come out empty.
    for (int c = 0; c < source->columnCount(); ++c)
        texts->push_back(source->index(sourceRow, c).data().toString());
    return texts;
}

QModelIndex RowHold::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex RowHold::parent(const QModelIndex&) const { return {}; }

QModelIndex RowHold::sibling(int row, int column, const QModelIndex&) const { return index(row, column); }

int RowHold::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !sourceModel())
        return 0;
    // During a hold the gone rows count and the waiting ones do not; index() checks its range
    // against this number.
    return frozen_ ? static_cast<int>(rows_.size()) : sourceModel()->rowCount();
}

int RowHold::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

bool RowHold::hasChildren(const QModelIndex& parent) const { return !parent.isValid() && rowCount() > 0; }

QVariant RowHold::headerData(int section, Qt::Orientation orientation, int role) const {
    if (!sourceModel())
        return {};
    // The source is asked by section, with no row in between, so the titles stay when the table is
    // empty or its first row is gone. The row numbers are places in the view, not in the source.
    if (orientation == Qt::Horizontal)
        return sourceModel()->headerData(section, orientation, role);
    return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
}

QModelIndex RowHold::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || proxyIndex.model() != this || !sourceModel())
        return {};
    if (!frozen_)
        return sourceModel()->index(proxyIndex.row(), proxyIndex.column());
    if (proxyIndex.row() >= static_cast<int>(rows_.size()))
        return {};
    const QPersistentModelIndex& source = rows_[static_cast<std::size_t>(proxyIndex.row())].source;
    // The stored index points at column 0, so the asked column is put in here. A gone row maps to
    // nothing, and callers have to expect an invalid index for a row they can see.
    return source.isValid() ? sourceModel()->index(source.row(), proxyIndex.column()) : QModelIndex();
}

QModelIndex RowHold::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel())
        return {};
    if (!frozen_)
        return index(sourceIndex.row(), sourceIndex.column());
    const int r = rowOfSource(sourceIndex.row());
    // A row still waiting has no place in the view and gives an invalid index.
    return r >= 0 ? index(r, sourceIndex.column()) : QModelIndex();
}

QVariant RowHold::data(const QModelIndex& idx, int role) const {
    if (!isGone(idx.row())) {
        QVariant value = QAbstractProxyModel::data(idx, role);
        // What the table read is what a row that goes keeps showing.
        if (frozen_ && role == Qt::DisplayRole && idx.isValid() && idx.row() < static_cast<int>(rows_.size())) {
            auto& read = rows_[static_cast<std::size_t>(idx.row())].read;
            // Grows as columns are read, so the vector may be shorter than the table is wide; the
            // columns skipped hold empty texts.
            if (static_cast<int>(read.size()) <= idx.column())
                read.resize(static_cast<std::size_t>(idx.column()) + 1);
            read[static_cast<std::size_t>(idx.column())] = value.toString();
        }
        return value;
    }
    const auto& texts = rows_[static_cast<std::size_t>(idx.row())].gone;
    switch (role) {
    case Qt::DisplayRole:
        // Texts can be missing or fewer than the columns, as when the table had not read a cell
        // before the row went; such a cell shows nothing.
        return texts && idx.column() < static_cast<int>(texts->size())
                   ? QVariant((*texts)[static_cast<std::size_t>(idx.column())])
                   : QVariant();
    case Qt::ForegroundRole:
        return QColor(Qt::gray);
    case Qt::FontRole: {
        QFont font = table_->font();
        font.setStrikeOut(true);
        return font;
    }
    case Qt::ToolTipRole:
        return QString::fromUtf8("Esta fila ya no está: se quitará al mover el puntero fuera de la tabla.");
    default:
        // No other role gets an answer, so icons, check marks and user data of a row that no
        // longer exists do not reach a delegate or a caller.
        return {};
    }
}

Qt::ItemFlags RowHold::flags(const QModelIndex& idx) const {
    // Without flags a gone row can be neither selected nor edited.
    if (isGone(idx.row()))
        return Qt::NoItemFlags;
    return QAbstractProxyModel::flags(idx);
}

void RowHold::sort(int column, Qt::SortOrder order) {
    // The trader's own sort: nothing waits any more.
    release();
    if (!sourceModel())
        return;
    // Rows the trader moved himself do not count as moving under him.
    const auto before = moved_;
    sourceModel()->sort(column, order);
    moved_ = before;
}

bool RowHold::refuse(const QMouseEvent& press) {
    const QModelIndex cell = table_->indexAt(press.position().toPoint());
    // A press below the last row or beside the columns hits no cell and is not judged.
    if (!cell.isValid())
        return false;
    // Checked before the pointer's place, so a press on a gone row is refused wherever it came
    // from.
    if (isGone(cell.row())) {
        Notifier::INSTANCE().notifyNotDone(
            QString::fromUtf8("Fila quitada"),
            QString::fromUtf8("Esa fila ya no está (otra sesión la cambió o la quitó): no se hizo nada."));
        return true;
    }
    // The rest is judged for a click at the pointer the window system shows over the rows.
    if (!inside_ || !(RowHoldTrail::instance().pressedAt(press) || press.globalPosition().toPoint() == QCursor::pos()))
        return false;
    if (now() - moved_ < kGrace) {
        Notifier::INSTANCE().notifyNotDone(
            QString::fromUtf8("Filas en movimiento"),
            QString::fromUtf8("Las filas se movieron justo antes del clic: no se hizo nada. Apunte de nuevo."));
        return true;
    }
    if (frozen_ && cell.row() < static_cast<int>(rows_.size())) {
        // admit() leaves moved_ alone, since the rows in view kept their places; a row that came
        // in below is therefore judged by its own arrival time.
        if (const auto& came = rows_[static_cast<std::size_t>(cell.row())].came; came && now() - *came < kGrace) {
            Notifier::INSTANCE().notifyNotDone(
                QString::fromUtf8("Fila nueva"),
                QString::fromUtf8("Esa fila llegó justo antes del clic: no se hizo nada. Apunte de nuevo."));
            return true;
        }
    }
    return false;
}

void RowHold::armRelease() {
    if (frozen_)
        releaseTimer_->start();
}

void RowHold::pointerMoved(const QMouseEvent& event) {
    if (!RowHoldTrail::instance().moves(event))
        return;
    inside_ = true;
    // Moves come in a stream, and one aim is enough. The test of frozen_ is there because
    // release() leaves aim_ as it was: after one, the next move over the rows holds them again.
    if (!aim_ || !frozen_)
        aim();
}

void RowHold::aim() {
    aim_ = true;
    wasAimed_ = false;
    // Coming back within the grace cancels the release. freeze() then finds the hold still on and
    // keeps it, with its gone and waiting rows as they were.
    releaseTimer_->stop();
    freeze();
}

// A question's box came. The window system took the pointer off the rows as it did; a trader
// aiming at them keeps them held while the question is open.
void RowHold::blocked() {
    blocked_ = true;
    heldAtBlock_ = false;
    if (!table_->isVisible())
        return;
    blockedAt_ = QCursor::pos();
    // The leave may arrive before this event and clear aim_; wasAimed_ keeps what it was, and the
    // rows are still held because the grace has not run out.
    heldAtBlock_ = (aim_ || wasAimed_) && frozen_ && overRows(blockedAt_);
    if (heldAtBlock_) {
        aim_ = true;
        // The grace would otherwise run out behind the open box and move the rows while the trader
        // is still answering.
        releaseTimer_->stop();
    }
}

// The box went; the pointer gets no Enter where it lies. Over the rows it aims at them when it
// was moved there while the box was open (no event of the box's put it there) or when it rested
// on held rows since before; one the box's own click left there, or that never moved, does not.
void RowHold::unblocked() {
    if (!blocked_)
        return;
    blocked_ = false;
    if (!table_->isVisible()) {
        inside_ = aim_ = false;
        return;
    }
    const QPoint at = QCursor::pos();
    const bool over = overRows(at);
    const auto last = RowHoldTrail::instance().last();
    // Blocked at (100,100) with the box clicked at (400,300): if the pointer still lies there, it
    // equals the last event's place and does not count as moved. At (420,500), where no event put
    // it, it does.
    const bool movedMeanwhile = at != blockedAt_ && (!last || at != *last);
    inside_ = over;
    if (over && (movedMeanwhile || (at == blockedAt_ && heldAtBlock_)))
        return aim();
    aim_ = false;
    // Nothing aims at the rows: what waited comes in now.
    release();
}

bool RowHold::overRows(const QPoint& global) const {
    QWidget* viewport = table_->viewport();
    if (!table_->isVisible() || !viewport->rect().contains(viewport->mapFromGlobal(global)))
        return false;
    // The place alone is not enough, since another window may cover the rows. Children of the
    // viewport, such as an open editor, count as rows; the mark is a child of the table and does
    // not.
    const QWidget* under = QApplication::widgetAt(global);
    return under && (under == viewport || viewport->isAncestorOf(under));
}

void RowHold::showMark() {
    if (!frozen_ || !dirty_) {
        mark_->hide();
        return;
    }
    const int n = waiting();
    // With no row waiting, the pending change is a row gone or a new order, and the text says so
    // without a number.
    mark_->setText(n > 0 ? QString::fromUtf8("%1 %2 ↑").arg(n).arg(n == 1 ? words_.one : words_.many)
                         : QString::fromUtf8("Cambios en espera ↑"));
    // Comes after the text is set, because the mark's width follows from it.
    placeMark();
    mark_->show();
    mark_->raise();
}

// Over the header's right end: the mark never lies on a row.
void RowHold::placeMark() {
    const QRect rows = table_->viewport()->geometry();
    const QHeaderView* header = table_->horizontalHeader();
    const QSize hint = mark_->sizeHint();
    const int height = header->isVisible() ? header->height() : hint.height();
    const int top = header->isVisible() ? header->geometry().top() : rows.top();
    const int width = std::min(hint.width(), rows.width());
    // right() is the last pixel inside, hence the + 1. Rows from 0 with a width of 400 and a mark
    // 120 wide give 399 + 1 - 120 = 280, so the mark ends flush with the rows.
    mark_->setGeometry(rows.right() + 1 - width, top, width, height);
}

bool RowHold::eventFilter(QObject* watched, QEvent* event) {
    if (watched != tableObject_ && watched != viewportObject_)
        return QAbstractProxyModel::eventFilter(watched, event);
    // Only these reach the hold; paints and the rest pass untouched. The pointer's moves come
    // through the application's filter (RowHoldTrail).
    switch (event->type()) {
    case QEvent::Hide:
    case QEvent::Resize:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::WindowBlocked:
    case QEvent::WindowUnblocked:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        break;
    default:
        return false;
    }
    // Past its view's own destructor the table is a plain widget: nothing of it is ours to use.
    if (!qobject_cast<QAbstractItemView*>(tableObject_))
        return false;
    // An exception must not travel back into Qt's event delivery; it is logged and the event goes
    // on to the base class.
    try {
        if (watched == tableObject_) {
            switch (event->type()) {
            case QEvent::Hide:
                // A hidden table has no pointer over it and no one to surprise, so the rows are
                // let go at once, without the grace.
                inside_ = false;
                aim_ = false;
                release();
                break;
            case QEvent::Resize:
                if (mark_->isVisible())
                    placeMark();
                break;
            case QEvent::WindowBlocked:
                blocked();
                break;
            case QEvent::WindowUnblocked:
                unblocked();
                break;
            default:
                break;
            }
            return QAbstractProxyModel::eventFilter(watched, event);
        }
        switch (event->type()) {
        case QEvent::Resize:
            // The viewport takes its size after the table's: the mark follows it.
            if (mark_->isVisible())
                placeMark();
            break;
        case QEvent::Enter:
            // The pointer is over the rows; it aims at them once it moves there.
            inside_ = true;
            break;
        case QEvent::Leave:
            inside_ = false;
            // Saved before aim_ is cleared, for blocked(), which may come right after this leave.
            wasAimed_ = aim_;
            if (aim_) {
                aim_ = false;
                // Set before the timer starts, as its timeout measures the grace from here.
                left_ = now();
                armRelease();
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Judged before aim() below, so a refused press does not start a hold.
            if (refuse(*mouse)) {
                // The release that belongs to a refused press is eaten too; the table would
                // otherwise get a release without its press.
                swallowRelease_ = true;
                return true;
            }
            // A press the window system reported where the pointer lies is aimed, moved or not.
            if (RowHoldTrail::instance().pressedAt(*mouse)) {
                inside_ = true;
                aim();
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            if (swallowRelease_) {
                swallowRelease_ = false;
                return true;
            }
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
    return QAbstractProxyModel::eventFilter(watched, event);
}
