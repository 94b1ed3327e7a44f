// Resource paths, the icon manifest, image loading and recolour, and fonts.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "file_adapter.h"
#include "res/fonts.h"
#include "res/res.h"
#include "res/resvol.h"

namespace {

// Fonts need a GUI application; the offscreen platform keeps the tests headless.
class QtEnvironment : public ::testing::Environment {
public:
    // The variables are static because QGuiApplication keeps references to argc and argv for as
    // long as it lives; plain locals would be gone once SetUp returns.
    void SetUp() override {
        // Qt picks its platform plugin when the application object is built, so the variable has
        // to be set before that. A value from the caller's environment wins, which lets the tests
        // run on a real display.
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char arg0[] = "res_tests";
        static char* argv[] = {arg0, nullptr};
        app_ = new QGuiApplication(argc, argv);
    }
    // Global environments are torn down after the last test, so fonts and images used by the tests
    // never outlive the application object.
    void TearDown() override { delete app_; }

private:
    QGuiApplication* app_ = nullptr;
};

::testing::Environment* const g_qt_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// One expected icon. The path is relative to the resources directory and serves both as the name
// in the volume and as the file name in the source tree.
struct ManifestItem {
    const char* path;
    int width;
    int height;
};

// Two tests read this list in opposite directions: one checks the size of each row, the other
// refuses files that have no row. A new icon therefore needs a row here, spelled in the same case
// as on disk, because the directory comparison is exact.
const ManifestItem kManifest[] = {
    {"res/assets/arrow/img_arrow_down.png", 54, 100},
    {"res/assets/arrow/img_arrow_up.png", 54, 100},
    {"res/common/IMG_BACK.PNG", 36, 26},
    {"res/common/img_fullscreen.png", 40, 40},
    {"res/common/img_offline.png", 58, 40},
    {"res/common/img_online.png", 58, 40},
    {"res/common/img_slider_normal.png", 48, 64},
    {"res/common/img_slider_small.png", 32, 42},
    {"res/common/IMG_EDIT.PNG", 32, 32},
    {"res/common/img_switch.png", 20, 20},
    {"res/common/img_slider_smallest.png", 20, 26},
    {"res/common/img_phase_negative.png", 24, 24},
    {"res/common/img_phase_positive.png", 24, 24},
    {"res/common/img_prev_page.png", 32, 32},
    {"res/common/img_close.png", 32, 32},
    {"res/common/img_next_page.png", 32, 32},
    {"res/common/img_arrow_right.png", 48, 42},
    {"res/common/img_arrow_right_disable.png", 48, 42},
    {"res/media/img_disc_body.png", 240, 240},
    {"res/media/img_disc_mask.png", 234, 234},
    {"res/media/img_disc_tonearm.png", 102, 200},
    {"res/media/img_usb_music.png", 32, 32},
    {"res/media/img_usb_music_small.png", 18, 18},
    {"res/media/png_icon_leave_folder.png", 52, 52},
    {"res/media/png_icon_next_song.png", 120, 120},
    {"res/media/png_icon_pagedown.png", 52, 52},
    {"res/media/png_icon_pageup.png", 52, 52},
    {"res/media/png_icon_pause.png", 120, 120},
    {"res/media/png_icon_play.png", 120, 120},
    {"res/media/png_icon_prev_song.png", 120, 120},
    {"res/media/png_icon_refresh.png", 52, 52},
    {"res/media/png_icon_repeat_all.png", 78, 66},
    {"res/media/png_icon_repeat_one.png", 78, 66},
    {"res/media/img_bluetooth.png", 192, 192},
    {"res/media/img_record_small.png", 18, 18},
    {"res/media/img_coaxial.png", 192, 192},
    {"res/media/img_optical.png", 192, 192},
    {"res/png_icon_back.png", 160, 64},
    {"res/png_pc_conn.png", 116, 116},
    {"res/setting/png_icon_copy.png", 32, 32},
    {"res/setting/png_icon_group.png", 32, 32},
    {"res/setting/png_icon_lang.png", 32, 32},
    {"res/setting/png_icon_mode.png", 32, 32},
    {"res/setting/png_icon_ok.png", 48, 48},
    {"res/setting/png_icon_record.png", 32, 32},
    {"res/setting/png_icon_setting.png", 32, 32},
    {"res/setting/png_icon_monitor.png", 32, 32},
    {"res/setting/png_icon_network.png", 32, 32},
    {"res/setting/png_icon_wifi_conn.png", 32, 27},
    {"res/setting/png_icon_wifi_disconn.png", 32, 29},
    {"res/setting/png_icon_lock_scene_key.png", 32, 32},
    {"res/setting/png_icon_paste.png", 32, 32},
};

// Reads a resource straight from the source tree, without the volume, to compare against. A file
// that cannot be opened gives an empty vector and no error, so callers have to notice that through
// the size or the contents.
std::vector<uint8_t> source_file(const std::string& rel) {
    std::ifstream in(std::string(QUVAR_SOURCE_DIR) + "/resources/" + rel, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Mounts the program's own volume before each test, so a test that mounts another image does not
// change what the next one sees. If the mount fails, the fatal assertion keeps the test body from
// running.
class Resources : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(res_mount(), 0); }
};

// Needs no mounted volume, since only the path text is checked.
TEST(ResPath, PrefixesTheDriveInOneBuffer) {
    const char* a = res_path("res/media/img_disc_body.png");
    EXPECT_STREQ(a, "0:res/media/img_disc_body.png");
    const char* b = res_path("res/common/img_online.png");
    // Both calls return the same address, so the second call overwrites the first result and a now
    // reads as the second path. Code that needs two paths at once has to copy the first.
    EXPECT_EQ(a, b);
    EXPECT_STREQ(a, "0:res/common/img_online.png");
    EXPECT_STREQ(res_path(""), "0:");
}

TEST_F(Resources, FontPathNamesTheVolumesFont) {
    EXPECT_STREQ(font_path(), "0:font/wqy_microhei_gb.ttf");
}

// Song and folder names hold symbols the main font lacks (a G clef, a
// musical note): the volume's fallback font has them, and every interface
// font lists it after the main family.
TEST_F(Resources, FallbackFontDrawsWhatTheMainFontLacks) {
    EXPECT_STREQ(font_fallback_path(), "0:font/extra/symbols.ttf");
    EXPECT_STREQ(font_path(), "0:font/wqy_microhei_gb.ttf");  // the main font stays first
    std::vector<uint8_t> main_bytes, fallback_bytes;
    ASSERT_TRUE(res_read_file(font_path(), &main_bytes));
    ASSERT_TRUE(res_read_file(font_fallback_path(), &fallback_bytes));
    // The font is built from the bytes in the volume, at 20 pixels, so fonts installed on the
    // machine play no part in the character checks below.
    const QRawFont main_font(QByteArray(reinterpret_cast<const char*>(main_bytes.data()), qsizetype(main_bytes.size())), 20);
    const QRawFont fallback(
        QByteArray(reinterpret_cast<const char*>(fallback_bytes.data()), qsizetype(fallback_bytes.size())), 20);
    ASSERT_TRUE(fallback.isValid());
    // Each character is checked in both fonts. If the main font had one, the fallback would not be
    // needed for it and the sample would prove nothing.
    for (char32_t c : {U'\U0001D11E', U'\U0001F3B5', U'\u266B', U'\u0159', U'\u0416', U'\U0001F600'}) {
        EXPECT_FALSE(main_font.supportsCharacter(c)) << std::hex << uint32_t(c);
        EXPECT_TRUE(fallback.supportsCharacter(c)) << std::hex << uint32_t(c);
    }
    const QFont* f = font_get(20, false);
    // Qt tries the families in list order, so the main font has to come first and the fallback
    // second. The expected names are read from the font data itself.
    ASSERT_EQ(f->families().size(), 2);
    EXPECT_EQ(f->families()[0], main_font.familyName());
    EXPECT_EQ(f->families()[1], fallback.familyName());
}

// A symbol in a name takes its own place in the line: it starts at the pen
// and moves it on (Symbola sets the musical symbols without a width, left of
// the pen, to sit on a staff: in "𝄞 Music" the clef fell left of the text,
// under the padding, and the next letter on it).
TEST_F(Resources, FallbackSymbolsStartAtThePenAndHaveAWidth) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(res_read_file(font_fallback_path(), &bytes));
    const QRawFont f(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), 20);
    ASSERT_TRUE(f.isValid());
    for (char32_t c : {U'\U0001D11E', U'\U0001D122', U'\U0001F3B5', U'\u266B'}) {
        // U+1D11E lies above U+FFFF and takes two UTF-16 units in the string, yet it must map to a
        // single glyph, which the size check confirms.
        const QString s = QString::fromUcs4(&c, 1);
        const QList<quint32> glyphs = f.glyphIndexesForString(s);
        ASSERT_EQ(glyphs.size(), 1);
        const QList<QPointF> advances = f.advancesForGlyphIndexes(glyphs);
        EXPECT_GT(advances[0].x(), 8) << std::hex << uint32_t(c) << ": no width of its own";
        // The bounding rectangle is relative to the pen position, so a negative left edge would
        // mean ink to the left of where the symbol starts.
        EXPECT_GE(f.boundingRect(glyphs[0]).left(), 0) << std::hex << uint32_t(c) << ": drawn left of the pen";
    }
}

// As a folder name is drawn: the clef comes from the program's fallback font
// (not a Symbola that may be installed on the machine, which sets it without
// a width), at the start of the line, and the letters follow it.
TEST_F(Resources, AClefInANameIsDrawnAtItsPlace) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(res_read_file(font_fallback_path(), &bytes));
    const QRawFont fallback(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), 20);
    QTextLayout layout(QStringLiteral("\U0001D11E Music 2"), *font_get(20, false));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    bool clef = false;
    // Stays at -1 when no run uses another font, so the last check also fails if the letters are
    // missing.
    double music_x = -1;
    // A glyph run has a single font, so the line splits where the font changes. The family name
    // tells the clef's run from the run of the letters.
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QString family = run.rawFont().familyName();
        if (family == fallback.familyName()) {
            clef = true;
            // The left edge of the ink is the run's position plus the glyph's own left bearing;
            // neither alone shows whether the clef falls outside the line.
            EXPECT_GE(run.positions().first().x() + run.rawFont().boundingRect(run.glyphIndexes().first()).left(), 0);
        } else {
            music_x = run.positions().first().x();
        }
    }
    EXPECT_TRUE(clef) << "the clef is not drawn from the program's fallback font";
    // At 20 pixels the letters must begin more than 12 to the right, which is only possible if the
    // clef moves the pen on.
    EXPECT_GT(music_x, 12) << "the letters start on the clef";
}

TEST_F(Resources, FontPathSkipsOtherEntriesAndIsEmptyWithoutAVolume) {
    std::ifstream in(QUVAR_RES_TEST_IMAGE, std::ios::binary);
    std::vector<uint8_t> img((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The test image holds a different font directory from the program's volume, so the path found
    // has to come from a search and not from a fixed name.
    ASSERT_EQ(vol_mount(img.data(), img.size()), 0);
    EXPECT_STREQ(font_path(), "0:font/Face.TTF");  // text file and directory skipped
    // Without any volume the path is empty.
    std::vector<uint8_t> junk(1024, 0);
    // 1024 zero bytes hold no volume. The result of the call is not checked; what counts is that
    // the path is empty afterwards and does not keep the earlier name.
    vol_mount(junk.data(), junk.size());
    EXPECT_STREQ(font_path(), "");
    // Puts the program's volume back before img and junk go out of scope.
    ASSERT_EQ(res_mount(), 0);
}

TEST_F(Resources, EveryManifestImageIsRgbaAtItsSize) {
    for (const ManifestItem& m : kManifest) {
        // Adds the path to the failure messages of this round, since the checks themselves only
        // show numbers.
        SCOPED_TRACE(m.path);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(res_read_file(res_path(m.path), &bytes));
        // Compares the volume with the source file byte by byte, so a volume that was not rebuilt
        // after an icon changed fails here.
        EXPECT_TRUE(bytes == source_file(m.path));
        ResImageInfo info{};
        ASSERT_TRUE(res_png_info(bytes.data(), bytes.size(), &info));
        EXPECT_EQ(info.width, m.width);
        EXPECT_EQ(info.height, m.height);
        EXPECT_EQ(info.bit_depth, 8);
        // In a PNG header colour type 6 is true colour with an alpha channel.
        EXPECT_EQ(info.colour_type, 6);
        QImage img = res_load_image(res_path(m.path));
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.size(), QSize(m.width, m.height));
        EXPECT_TRUE(img.hasAlphaChannel());
    }
}

TEST_F(Resources, ResourceTreeHoldsExactlyTheManifest) {
    std::set<std::string> want;
    for (const ManifestItem& m : kManifest) want.insert(m.path);
    std::set<std::string> have;
    std::filesystem::path root = std::filesystem::path(QUVAR_SOURCE_DIR) / "resources";
    for (const auto& e : std::filesystem::recursive_directory_iterator(root / "res")) {
        // Paths are taken relative to the resources directory, not to its res folder, so they keep
        // the "res/" prefix of the manifest. generic_string gives forward slashes on every
        // platform.
        if (e.is_regular_file()) have.insert(std::filesystem::relative(e.path(), root).generic_string());
    }
    EXPECT_EQ(have, want);
}

TEST_F(Resources, LookUpIgnoresCase) {
    // The media page asks for the lower-case name of IMG_BACK.PNG.
    EXPECT_FALSE(res_load_image(res_path("res/common/img_back.png")).isNull());
    // A name that is not in the volume gives a null image.
    EXPECT_TRUE(res_load_image(res_path("res/common/no_such.png")).isNull());
}

TEST(ResPngInfo, RejectsWhatIsNotAPngHeader) {
    std::vector<uint8_t> good = source_file("res/common/img_close.png");
    // A PNG starts with an 8-byte signature and a 25-byte IHDR chunk, 33 bytes together; the cases
    // below change bytes inside that range.
    ASSERT_GT(good.size(), 33u);
    ResImageInfo info{};
    EXPECT_TRUE(res_png_info(good.data(), good.size(), &info));
    // A cut of 0 keeps the full length and a poke of -1 changes no byte, so each case breaks one
    // thing only.
    struct Case { const char* what; size_t cut; int poke; };
    // Byte 1 lies in the signature, byte 12 is the first letter of the chunk type, and bytes 16 to
    // 19 hold the width.
    const Case cases[] = {{"too short", 28, -1}, {"bad signature", 0, 1}, {"not IHDR first", 0, 12}, {"zero width", 0, 19}};
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        if (c.cut != 0) b.resize(c.cut);
        // The width is a four-byte number, so all of it is cleared; clearing byte 19 alone would
        // leave a nonzero width for larger images.
        if (c.poke == 19) std::memset(b.data() + 16, 0, 4);
        else if (c.poke >= 0) b[size_t(c.poke)] ^= 0x20;
        EXPECT_FALSE(res_png_info(b.data(), b.size(), &info)) << c.what;
    }
}

TEST_F(Resources, RecolourFillsTheAlphaShape) {
    QImage icon = res_load_image(res_path("res/common/img_online.png"));
    ASSERT_FALSE(icon.isNull());
    QImage red = res_recolor(icon, QColor(0xF8, 0x00, 0x00));
    ASSERT_EQ(red.size(), icon.size());
    // ARGB32 stores colour without premultiplied alpha, so both images can be compared pixel by
    // pixel whatever format they came in.
    QImage src = icon.convertToFormat(QImage::Format_ARGB32);
    QImage out = red.convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < src.height(); ++y) {
        for (int x = 0; x < src.width(); ++x) {
            QRgb s = src.pixel(x, y), o = out.pixel(x, y);
            ASSERT_EQ(qAlpha(o), qAlpha(s));
            // Alpha has to match at every pixel, but the colour is compared only where the icon is
            // fully opaque.
            if (qAlpha(s) == 255) {
                ++opaque;
                ASSERT_EQ(o, qRgba(0xF8, 0, 0, 255));
            }
        }
    }
    // Without enough opaque pixels the colour check above would hardly run and the test would pass
    // for nothing.
    EXPECT_GT(opaque, 50);
    EXPECT_TRUE(res_recolor(QImage(), Qt::red).isNull());
}

class Fonts : public Resources {
protected:
    // The volume has to be mounted first, because font_init loads the standard sizes from it.
    void SetUp() override {
        Resources::SetUp();
        font_init();
    }
};

TEST_F(Fonts, StandardFontsLoadFromTheVolume) {
    struct Case { const QFont* font; int size; };
    const Case cases[] = {{font_10, 10}, {font_12, 12}, {font_14, 14}, {font_16, 16},
                          {font_20, 20}, {font_22, 22}, {font_24, 24}, {font_32, 32}};
    for (const Case& c : cases) {
        ASSERT_NE(c.font, nullptr) << c.size;
        EXPECT_EQ(c.font->pixelSize(), c.size);
        EXPECT_EQ(c.font->family(), "WenQuanYi Micro Hei");
        EXPECT_FALSE(c.font->bold());
        const FontRecord* rec = font_record(c.size);
        ASSERT_NE(rec, nullptr);
        // The global pointers point into the cache records themselves, so the addresses are equal
        // and not just the font settings.
        EXPECT_EQ(&rec->font, c.font);
        EXPECT_STREQ(rec->path, "0:font/wqy_microhei_gb.ttf");
        EXPECT_EQ(rec->style, FONT_STYLE_NORMAL);
    }
    EXPECT_EQ(font_record(0), font_record(22));  // the default font
    EXPECT_EQ(font_screen()->pixelSize(), 20);
    EXPECT_EQ(QGuiApplication::font().pixelSize(), 20);
    EXPECT_EQ(QGuiApplication::font().family(), "WenQuanYi Micro Hei");
}

TEST_F(Fonts, FontCoversLatinAndChinese) {
    QFont f = *font_20;
    // Works on a copy with merging off. Otherwise Qt could borrow a missing character from another
    // font and hide the gap.
    f.setStyleStrategy(QFont::NoFontMerging);
    QFontMetrics fm(f);
    // QFontInfo reports the font that was really matched, while QFont only repeats the family
    // asked for.
    EXPECT_EQ(QFontInfo(f).family(), "WenQuanYi Micro Hei");
    const char32_t chars[] = {U'A', U'z', U'é', U'°', U'中', U'音', U'场', U'景', U'，', U'（'};
    for (char32_t c : chars) EXPECT_TRUE(fm.inFontUcs4(uint(c))) << uint(c);
}

TEST_F(Fonts, SizesOutsideTheCacheGiveTheScreenFont) {
    const int sizes[] = {0, 65, -3, 1000};
    // The two lookups treat 0 differently: font_get gives the 20 pixel screen font, font_record
    // gives the record of size 22.
    for (int s : sizes) EXPECT_EQ(font_get(s, false), font_screen()) << s;
    EXPECT_EQ(font_record(65), nullptr);
    EXPECT_EQ(font_record(0), font_record(22));
}

TEST_F(Fonts, CacheIsKeyedBySizeOnly) {
    // Size 16 is already loaded in normal style, so the request for bold returns that same font.
    EXPECT_EQ(font_get(16, true), font_16);
    EXPECT_FALSE(font_get(16, true)->bold());
}

TEST_F(Fonts, UnloadedSizeIsLoadedOnRequest) {
    // 18 is not among the sizes loaded at the start, and no other test here asks for it.
    ASSERT_EQ(font_record(18), nullptr);
    const QFont* f = font_get(18, true);
    ASSERT_NE(f, font_screen());
    EXPECT_EQ(f->pixelSize(), 18);
    EXPECT_TRUE(f->bold());
    ASSERT_NE(font_record(18), nullptr);
    EXPECT_EQ(font_record(18)->style, FONT_STYLE_BOLD);
    // The first request fixes the style for its size: the font was loaded bold, so a later request
    // for normal gets the bold one.
    EXPECT_EQ(font_get(18, false), f);
}

TEST_F(Fonts, FailedLoadFallsBackAndTriesAgainLater) {
    std::ifstream in(QUVAR_RES_TEST_IMAGE, std::ios::binary);
    std::vector<uint8_t> img((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(vol_mount(img.data(), img.size()), 0);  // its Face.TTF is not a font
    EXPECT_EQ(font_get(47, false), font_screen());
    // A failed load leaves no record behind. That is what lets the same request succeed once a
    // good volume is mounted again.
    EXPECT_EQ(font_record(47), nullptr);
    EXPECT_EQ(font_get(16, false), font_16);  // loaded fonts stay
    ASSERT_EQ(res_mount(), 0);
    const QFont* f = font_get(47, false);
    EXPECT_NE(f, font_screen());
    EXPECT_EQ(f->pixelSize(), 47);
}

}  // namespace
