// A live value field under changing texts: it repaints with the new text and never has its
// window laid out again, so a pane's statistics strip costs one small repaint per change.
#include "blotter/controller/widgets/LiveValueField.h"
#include "support/EventCount.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QWidget>

// Feeds one field a run of texts in a shown window and checks after each that the window got a
// layout request, and the field grew, just when the case says so, and that the picture changed.
// The cases share the field, so their order matters: each starts from the width the earlier ones
// left.
TEST(LiveValueField, OnlyATextWiderThanAnyBeforeLaysTheWindowOut) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* field = new LiveValueField(&window);
    layout->addWidget(field);
    // The stretch takes the spare width, so the field's own width can show a change in what it
    // asks for.
    layout->addStretch();
    window.resize(400, 40);
    window.show();
    QCoreApplication::processEvents();
    const QImage blank = field->grab().toImage();
    EventCount requests(QEvent::LayoutRequest);
    window.installEventFilter(&requests);

    struct Case {
        QString text;
        bool widens;
    };
    // "-0,5" must not give width back: if it did, "7.654.321,00" would widen the field again and
    // fail its false.
    const Case cases[] = {
        {QStringLiteral("1"), false},
        {QStringLiteral("12,5"), false},
        {QStringLiteral("1.234.567,89"), true},
        {QStringLiteral("-0,5"), false},
        {QStringLiteral("7.654.321,00"), false},
    };
    QImage previous = blank;
    for (const Case& c : cases) {
        const int requestsBefore = requests.count;
        const int widthBefore = field->width();
        field->setText(c.text);
        // Layout requests are posted, so count and width are settled only after this.
        QCoreApplication::processEvents();
        EXPECT_EQ(field->text(), c.text);
        EXPECT_EQ(requests.count > requestsBefore, c.widens) << c.text.toStdString();
        EXPECT_EQ(field->width() > widthBefore, c.widens) << c.text.toStdString();
        const QImage shown = field->grab().toImage();
        EXPECT_NE(shown, previous) << c.text.toStdString() << " is not drawn";
        previous = shown;
    }
    EXPECT_GE(field->width(), field->fontMetrics().horizontalAdvance(QStringLiteral("1.234.567,89")));

    // The field is now wider than in the blank picture, so centre pixels are compared, not whole
    // images.
    field->setText(QString());
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(field->grab().toImage().pixel(field->width() / 2, field->height() / 2),
              blank.pixel(blank.width() / 2, blank.height() / 2));
}
