// Tests of the icons read when first drawn.
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <gtest/gtest.h>

#include "ui/icons.h"

namespace qtx::test {
namespace {

QImage Drawn(const QIcon& icon, int side, qreal ratio) {
    QImage image(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, QRect(0, 0, side, side));
    return image;
}

// A deferred icon draws, and hands out pixmaps, exactly as the file's own icon does: at the
// screen's ratio and at twice it, in the normal and the greyed mode.
TEST(DeferredIcon, DrawsAsTheBundledFileAtEveryRatioAndMode) {
    for (const char* name : {"download", "qtxstudio"}) {
        const QIcon direct(QStringLiteral(":/icons/%1.svg").arg(name));
        const QIcon deferred = DeferredIcon(name);
        ASSERT_FALSE(deferred.isNull()) << name;
        for (qreal ratio : {1.0, 2.0}) {
            EXPECT_EQ(Drawn(deferred, 24, ratio), Drawn(direct, 24, ratio)) << name << ratio;
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
                const QPixmap a = deferred.pixmap(QSize(24, 24), ratio, mode);
                const QPixmap b = direct.pixmap(QSize(24, 24), ratio, mode);
                EXPECT_EQ(a.size(), b.size()) << name << ratio;
                EXPECT_EQ(a.devicePixelRatio(), b.devicePixelRatio()) << name << ratio;
                EXPECT_EQ(a.toImage(), b.toImage()) << name << ratio << mode;
            }
        }
    }
}

TEST(DeferredIcon, OneIconPerNameAndNullWithoutAnySource) {
    EXPECT_EQ(DeferredIcon("upload").cacheKey(), DeferredIcon("upload").cacheKey());
    EXPECT_NE(DeferredIcon("upload").cacheKey(), DeferredIcon("download").cacheKey());
    EXPECT_EQ(ApplicationIcon().cacheKey(), DeferredIcon("qtxstudio").cacheKey());
    EXPECT_TRUE(DeferredIcon("").isNull());
    // A theme name the theme does not know, without a bundled file: nothing to draw.
    EXPECT_TRUE(DeferredIcon("", "qtx-no-such-theme-icon").isNull());
    // With a bundled file, the file stands in for the missing theme icon.
    EXPECT_EQ(Drawn(DeferredIcon("upload", "qtx-no-such-theme-icon"), 24, 1.0),
              Drawn(QIcon(":/icons/upload.svg"), 24, 1.0));
}

} // namespace
} // namespace qtx::test
