/*
 * Drives a group box that folds by clicks on its title and checks that its flat state and the
 * visibility of its registered widgets change together.
 */
#include "app/ExtendedGroupBox.h"
#include "SleetwickTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>

TEST(ExtendedGroupBox, FoldedBoxHidesWidgetsAndClicksToggleThem)
{
    ensureApplication();
    QWidget top;
    QVBoxLayout layout(&top);
    ExtendedGroupBox* box = new ExtendedGroupBox(QStringLiteral("UART Setting"), nullptr, 0);
    // The layout belongs to top, so this makes top the parent and owner of the box.
    layout.addWidget(box);
    QVBoxLayout* inner = new QVBoxLayout(box);
    QList<QLabel*> labels;
    for (int i = 0; i < 3; ++i) {
        labels << new QLabel(box);
        inner->addWidget(labels.last());
        box->addWidget(labels.last());
    }
    box->addWidget(nullptr);  // ignored
    // Qt reports a child as visible only when its ancestors are shown, so the checks after the
    // clicks need this.
    top.show();

    EXPECT_TRUE(box->isFlat());
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(box->objectName(), QStringLiteral("ExtendedGroupBox"));
    for (QLabel* l : labels)
        EXPECT_FALSE(l->isVisible());

    // The first click unfolds and the second folds again, which proves that the toggle works in
    // both directions.
    const struct {
        bool visible;
        bool flat;
    } afterClick[] = {{true, false}, {false, true}};
    for (const auto& expected : afterClick) {
        clickTitle(box);
        EXPECT_EQ(box->isFlat(), expected.flat);
        for (QLabel* l : labels) {
            EXPECT_EQ(l->isVisible(), expected.visible);
            EXPECT_EQ(l->isEnabled(), expected.visible);
        }
    }
}

TEST(ExtendedGroupBox, WidgetAddedToUnfoldedBoxStaysVisible)
{
    ensureApplication();
    ExtendedGroupBox box(QStringLiteral("t"), nullptr, 1);
    QLabel* label = new QLabel(&box);
    box.addWidget(label);
    box.show();
    EXPECT_TRUE(box.isChecked());
    EXPECT_FALSE(box.isFlat());
    EXPECT_TRUE(label->isVisible());
}
