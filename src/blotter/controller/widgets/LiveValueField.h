#pragma once

#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QPixmap>
#include <QtWidgets/QFrame>

// A one-line read-only value that changes many times a second (a book pane's day statistics).
// Unlike a label, a new text only repaints the field: the field asks for the room of the widest
// text it has shown, so only a text wider than any before lays its window out again, and the
// text is drawn plain and centred, without complex-script shaping. A window too narrow for that
// room may give it less: the text is then drawn smaller, down to kLeastScale of its size, and
// below that cut short with "…". Styled by the sheet as any widget. UI thread.
class LiveValueField : public QFrame {
    Q_OBJECT
public:
    explicit LiveValueField(QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);

    // Room for a value of this many digits from the start; at least room for this many.
    static constexpr int kShownDigits = 6;
    static constexpr int kLeastDigits = 3;
    static constexpr double kLeastScale = 0.7;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    const QPixmap& backdrop();
    void fontChanged();
    // Chooses the smaller font and the text shown in a field `width` wide, narrower than the text.
    void fitInto(int width);
    int widthOf(const QString& text) const { return metrics_.horizontalAdvance(text); }

    QString text_;
    QFont drawn_;  // the widget's font, drawn without shaping
    QFontMetrics metrics_;
    int digitsWidth_ = 0;  // the room a field starts with
    int leastWidth_ = 0;   // the least room
    int room_ = 0;         // the widest text shown, in pixels
    int textWidth_ = 0;    // of text_, in the drawn font
    // A field narrower than its text: the smaller font (for a scale of smallerStep_ / 20) and
    // what it shows, worked out for a field shownArea_ wide (-1: not yet).
    QFont smaller_;
    QFontMetrics smallerMetrics_;
    int smallerStep_ = 0;
    int shownArea_ = -1;
    QString shown_;
    int shownWidth_ = 0;
    QPixmap backdrop_;  // what lies beneath the text (none: to be drawn again)
};
