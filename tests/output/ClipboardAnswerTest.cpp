#include "output/ClipboardAnswer.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

int g_asked = 0;

bool HoldsText(const QMimeData* data)
{
    ++g_asked;
    return data && data->hasText();
}

// Asked once per clipboard content, however often command states want it, and asked
// again as soon as another copy changes the content.
TEST(ClipboardAnswer, AskedOncePerChangeOfTheClipboard)
{
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    g_asked = 0;
    ClipboardAnswer holdsText(*clipboard, &HoldsText);
    EXPECT_FALSE(holdsText());
    EXPECT_FALSE(holdsText());
    EXPECT_EQ(g_asked, 1);

    clipboard->setText(QStringLiteral("copied"));
    EXPECT_TRUE(holdsText());
    EXPECT_TRUE(holdsText());
    EXPECT_EQ(g_asked, 2);

    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), QByteArray("png"));
    clipboard->setMimeData(data);
    EXPECT_FALSE(holdsText());
    EXPECT_EQ(g_asked, 3);
}

} // namespace
