// The painted pictures: the sizes the windows lay them out at, something drawn in each, and a
// disabled image that differs from the normal one.

#include "widgets/Pictures.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace pictures = jukebox::pictures;

// Share of pixels that are not transparent.
double coverage(const QPixmap& pixmap)
{
    // Converting first gives each pixel a plain alpha value, whatever format the pixmap had.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    // The share runs from 0 to 1. An empty pixmap gives 0.0 / 0, which is not a number, so a
    // greater-than check on it fails as it should.
    return double(drawn) / (image.width() * image.height());
}

// Holds a function and not a finished pixmap, because the parameters are built before the test
// environment creates the application, and QPixmap needs one.
struct PictureCase {
    const char* name;
    std::function<QPixmap()> make;
    QSize size;
};

class PictureSizeTest : public ::testing::TestWithParam<PictureCase> { };

TEST_P(PictureSizeTest, HasItsSizeAndSomethingDrawn)
{
    const QPixmap pixmap = GetParam().make();
    EXPECT_EQ(pixmap.size(), GetParam().size);
    // For a 16 by 16 picture, 0.15 of 256 pixels is 38.4, so at least 39 must be drawn.
    EXPECT_GT(coverage(pixmap), 0.15);
}

// The icon entry renders a QIcon at 32 by 32 so that it fits the same function type. The names
// become part of the test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(All, PictureSizeTest,
    ::testing::Values(PictureCase { "playing", pictures::playing, { 16, 16 } },
        PictureCase { "paused", pictures::paused, { 16, 16 } },
        PictureCase { "stopped", pictures::stopped, { 16, 16 } },
        PictureCase { "decoration", pictures::decoration, { 110, 111 } },
        PictureCase { "about", pictures::aboutPicture, { 112, 113 } },
        PictureCase { "composer", pictures::composer, { 33, 33 } },
        PictureCase { "icon", [] { return pictures::windowIcon().pixmap(32, 32); }, { 32, 32 } }),
    [](const auto& info) { return std::string(info.param.name); });

struct GlyphCase {
    const char* name;
    std::function<QIcon()> make;
};

class GlyphTest : public ::testing::TestWithParam<GlyphCase> { };

TEST_P(GlyphTest, HasNormalAndDistinctDisabledImage)
{
    const QIcon icon = GetParam().make();
    const QImage normal = icon.pixmap(16, 16, QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(16, 16, QIcon::Disabled).toImage();
    EXPECT_EQ(normal.size(), QSize(16, 16));
    // Of 256 pixels, at least 26 must be drawn in the normal image and 13 in the disabled one,
    // which may be fainter. The last check catches a glyph whose disabled image is merely the
    // normal one.
    EXPECT_GT(coverage(QPixmap::fromImage(normal)), 0.1);
    EXPECT_GT(coverage(QPixmap::fromImage(disabled)), 0.05);
    EXPECT_NE(normal, disabled);
}

INSTANTIATE_TEST_SUITE_P(All, GlyphTest,
    ::testing::Values(GlyphCase { "toFirstTrack", pictures::toFirstTrack },
        GlyphCase { "toLastTrack", pictures::toLastTrack }, GlyphCase { "compose", pictures::compose },
        GlyphCase { "repeatPlayList", pictures::repeatPlayList }, GlyphCase { "volume", pictures::volume },
        GlyphCase { "toTrackBeginning", pictures::toTrackBeginning },
        GlyphCase { "toTrackEnd", pictures::toTrackEnd }, GlyphCase { "help", pictures::help },
        GlyphCase { "about", pictures::about }, GlyphCase { "repeatTrack", pictures::repeatTrack },
        GlyphCase { "moveUp", pictures::moveUp }, GlyphCase { "moveDown", pictures::moveDown },
        GlyphCase { "ok", pictures::ok }, GlyphCase { "cancel", pictures::cancel },
        GlyphCase { "save", pictures::save }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
