#include "app/plain_tooltip.h"

#include <QTextDocument>

#include <gtest/gtest.h>

#include <vector>

namespace trevolan::app {
namespace {

// What Qt shows of each hostile text is the text itself: the tooltip is read
// as rich text (so Qt does not guess), and its document's plain text is the
// text, with no image or heading made of it.
TEST(PlainToolTipTest, MarkupInTextsShowsAsText) {
    const std::vector<QString> texts = {
        QStringLiteral("<img src=\"/dev/zero\">"),
        QStringLiteral("<h1>big</h1>"),
        QStringLiteral("<img src=\"file:///etc/hostname\"> & <b>x</b>"),
        QStringLiteral("春节 vlog"),
        QStringLiteral("two  spaces\nand a line"),
        QStringLiteral("&lt;not an entity&gt;"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QString tip = plainToolTip(text);
        EXPECT_TRUE(Qt::mightBeRichText(tip));
        QTextDocument document;
        document.setHtml(tip);
        EXPECT_EQ(document.toPlainText(), text);
        EXPECT_FALSE(document.toHtml().contains(QStringLiteral("<img")));
        EXPECT_FALSE(document.toHtml().contains(QStringLiteral("<h1")));
    }
    EXPECT_TRUE(plainToolTip(QString()).isEmpty());
}

}  // namespace
}  // namespace trevolan::app
