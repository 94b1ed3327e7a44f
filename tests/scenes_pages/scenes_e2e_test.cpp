// Scene files end to end against the virtual mixer over UDP on 127.0.0.1:
// scene 3 exported through the save dialog, imported through the open
// dialog into scene 7 (one commit, same content), an import whose store
// request is dropped reports failure; and the screenshots of the scenes
// page, its busy overlay and result, the settings menu and the factory menu.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/crc16.h"
#include "core/i18n.h"
#include "display/value_format.h"
#include "widgets/button.h"
#include "pages/scenes/scene_import_confirm.h"
#include "pages/scenes/set_scene.h"
#include "pages/system/factory_mode.h"
#include "pages/system/setting.h"
#include "pages_e2e_util.h"
#include "pages_fixture.h"
#include "scenes/scene_file.h"
#include "scenes/scene_transfer.h"
#include "scenes_test_shell.h"
#include "sim.h"
#include "sim_scenes.h"
#include "window.h"

namespace {

// The scene file dialog the page opened (the newest of its kind).
QFileDialog* file_dialog(QFileDialog::AcceptMode mode) {
    QFileDialog* found = nullptr;
    // A closed dialog may still be a child of the window, so only visible ones count. The last
    // match wins, and null means none is open.
    for (QFileDialog* d : driver_window()->findChildren<QFileDialog*>())
        if (d->acceptMode() == mode && d->isVisible()) found = d;
    return found;
}

// Waits up to 3 seconds, because the page may open its dialog some time after the button is
// pressed. False means no dialog came or it had no name box; true says the path was accepted, not
// that the file was read or written.
bool choose_file(QFileDialog::AcceptMode mode, const QString& path) {
    QFileDialog* d = nullptr;
    if (!run_until([&] { return (d = file_dialog(mode)) != nullptr; }, 3000)) return false;
    // Typed into the dialog's file name box, as the user does.
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit) return false;
    edit->setText(path);
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs with the typed path.
    static_cast<QDialog*>(d)->accept();
    return true;
}

QString shots_dir() {
    const QString dir = QStringLiteral(QUVAR_BINARY_DIR "/scenes_screens");
    QDir().mkpath(dir);
    return dir;
}

// Grabs the whole window, so toasts and overlays inside it are in the picture. A failed save is
// reported with the picture's name.
void shot(const char* name) {
    QImage img = driver_window()->grab().toImage();
    EXPECT_EQ(img.width(), DISPLAY_WIDTH);
    EXPECT_TRUE(img.save(shots_dir() + "/" + name)) << name;
}

class ScenesE2E : public ::testing::Test {
protected:
    Sim* sim = nullptr;
    uint16_t port = 0;
    QString file;

    void SetUp() override {
        // Real time here, because the mixer answers over a real socket; the unit tests' manual
        // clock would stand still.
        clock_set_manual(false);
        run_settings_reset();
        // The simulator has to run first: the app connects to the port it reports.
        start_sim();
        connect_app();
        // The process id keeps test processes running at the same time apart. Any leftover is
        // removed, so a file found later was written by this test.
        file = QDir::tempPath() + QStringLiteral("/quvar_scene_e2e_%1.scn").arg(getpid());
        QFile::remove(file);
    }
    void TearDown() override {
        // The app goes before the mixer it is connected to. sim is null if it could not be
        // started.
        stop_app();
        if (sim) sim_stop(sim);
        QFile::remove(file);
        // The screenshot test ends in another language, and other tests look for English labels
        // and messages.
        locale_set("en");
    }
    void start_sim() {
        SimOptions o = sim_loopback_options();
        o.live_meters = false;
        sim = sim_start(o);
        ASSERT_NE(sim, nullptr);
        port = sim_udp_port(sim);
    }
    void connect_app() {
        pages_app_start("127.0.0.1", port);
        // Being online is not enough: the first full read must have finished before a test uses
        // the pages.
        ASSERT_TRUE(run_until([] { return link_state().online && param_table().read_finished; }, 30000))
            << "no sync with the virtual mixer";
        run_for(800);
    }
    void stop_app() {
        // Dialogs left open by a test are closed before the app behind them stops. The simulator
        // is not touched, so connect_app can be called again on the same port.
        for (QFileDialog* d : driver_window()->findChildren<QFileDialog*>()) d->close();
        set_scene_reset_for_tests();
        test_toast_hide();
        pages_app_stop();
        settle();
    }
    static void open_scenes() {
        tap(brief_cont_tab(BRIEF_TAB_SYSTEM));
        run_for(100);
        tap(setting_entry(1));
        run_for(300);
        // Confirms that the taps led to the scenes page; later taps on its rows and buttons rely
        // on that.
        ASSERT_EQ(setting_shown_type(), 16);
    }
    // The button acts on the selected row, so a test taps the row first.
    static void press(int which) {
        tap(set_scene_button(which));
        settle();
    }
    // Scene 3 of the mixer: a recognisable mix and names.
    void fill_scene3() {
        std::vector<uint16_t> v(PARAM_COUNT);
        // Starts from what the mixer holds, so ids not set below keep their values.
        sim_scene_get(sim, 3, v.data());
        // Faders run from 1000 for channel 0 to 1000 + 7 * 33 = 1231 for channel 33, so two
        // swapped channels show.
        for (int ch = 0; ch < 34; ++ch) v[param_id_of(BLOCK_INPUT, ch, PARAM_FADER)] = uint16_t(1000 + 7 * ch);
        // Spreads 58 values over the id range: 301 at id 100, 592 at id 197, up to 16888 at id
        // 5629. Where an id is also a fader, this value wins.
        for (int i = 100; i < 5700; i += 97) v[i] = uint16_t(i * 3 + 1);
        v[5741] = 0x1234;  // whatever the mixer holds there: the file carries the checksum
        sim_scene_set(sim, 3, v.data());
        sim_scene_slot_name_set(sim, 3, 0, "Kick In");
        // A name in UTF-8 with bytes above 0x7F, to see that it comes through file and link
        // unchanged. Slot 59 below is the last of the 60.
        sim_scene_slot_name_set(sim, 3, 33, "\xe4\xb8\xbb\xe5\x94\xb1");
        sim_scene_slot_name_set(sim, 3, 59, "DCA Drums");
    }
    // Answers the import question by its button once the overlay is up.
    static bool confirm_import(bool yes) {
        // The page first reads the target scene from the mixer, so the overlay can take a while to
        // appear.
        if (!run_until([] { return scene_import_confirm_widget() != nullptr; }, 10000)) return false;
        for (Button* b : scene_import_confirm_widget()->findChildren<Button*>()) {
            if (b->text() == (yes ? "CONFIRM" : "CANCEL")) {
                tap(b);
                settle();
                // True only if the overlay is gone after the tap, so a caller knows that the
                // question was answered.
                return scene_import_confirm_widget() == nullptr;
            }
        }
        return false;
    }
    // Needs the toast to be visible with exactly this text. An earlier toast can satisfy it too,
    // hence the test_toast_hide calls between steps.
    bool wait_toast(const char* text, int ms) {
        return run_until([&] { return test_toast_visible() && test_toast_text() == QString::fromUtf8(text); }, ms);
    }
};

}  // namespace

TEST_F(ScenesE2E, ExportScene3ImportIntoScene7OneCommitSameContent) {
    fill_scene3();
    scene_name_set(3, "Festival");  // through the link, as RENAME does
    // The export reads the name from the mixer, so the test waits until the rename has arrived
    // there.
    ASSERT_TRUE(run_until([&] {
        char n[32];
        sim_scene_name_get(sim, 3, n);
        return QString::fromUtf8(n) == "Festival";
    }, 5000));
    open_scenes();
    // Rows count from 0, so row 2 is scene 3 and row 6 below is scene 7.
    tap(set_scene_row(2));
    press(SCENE_BTN_EXPORT);
    ASSERT_TRUE(scene_transfer_running());
    const auto t0 = SteadyClock::now();
    ASSERT_TRUE(run_until([] { return !scene_transfer_running(); }, 20000));
    // The times are printed at the end and not checked, as they depend on the machine.
    const double export_ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
    EXPECT_FALSE(test_toast_visible()) << "success told before the file exists";
    ASSERT_TRUE(choose_file(QFileDialog::AcceptSave, file));
    EXPECT_TRUE(wait_toast("EXPORT SCENE SUCCESS!", 3000));
    QFileInfo fi(file);
    ASSERT_TRUE(fi.exists());
    EXPECT_GT(fi.size(), SCENE_DATA_CHARS);
    // On disk it is scrambled: the first byte is '{' combined with table entry 0.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    EXPECT_EQ(uint8_t(bytes[0]), uint8_t('{' ^ kSceneScrambleTable[0]));

    test_toast_hide();
    tap(set_scene_row(6));
    press(SCENE_BTN_IMPORT);
    ASSERT_TRUE(choose_file(QFileDialog::AcceptOpen, file));
    // The page reads scene 7, shows what the file changes in it and asks first.
    ASSERT_TRUE(confirm_import(true));
    const auto t1 = SteadyClock::now();
    ASSERT_TRUE(run_until([] { return scene_transfer_running(); }, 3000)) << "the poll did not take the file";
    EXPECT_EQ(scene_import_state().scene, 7);
    ASSERT_TRUE(wait_toast("IMPORT SCENE SUCCESS!", 20000));
    const double import_ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - t1).count();

    // One in total: the export must not commit anything, and the import must commit once, not once
    // per chunk.
    EXPECT_EQ(sim_scene_commits(sim), 1u);
    std::vector<uint16_t> s3(PARAM_COUNT), s7(PARAM_COUNT);
    sim_scene_get(sim, 3, s3.data());
    sim_scene_get(sim, 7, s7.data());
    for (int i = 0; i < PARAM_ID_LAST; ++i) ASSERT_EQ(s7[i], s3[i]) << "ParamId " << i;
    SceneBuffer b;
    // Only needed for the checksum. The copy still holds 0x1234 at the last id, while scene 7 must
    // hold the checksum of scene 3's values.
    memcpy(b.data, s3.data(), sizeof b.data);
    EXPECT_EQ(s7[PARAM_ID_LAST], scene_data_crc(b));
    for (int k = 0; k < 60; ++k) {
        char a[32], c[32];
        sim_scene_slot_name_get(sim, 3, k, a);
        sim_scene_slot_name_get(sim, 7, k, c);
        ASSERT_STREQ(a, c) << "slot " << k;
    }
    char title[32];
    sim_scene_name_get(sim, 7, title);
    EXPECT_STREQ(title, "Festival");
    // The program reads the scene names again: row 7 shows the new name.
    EXPECT_TRUE(run_until([] { return set_scene_row_name(6) == "Festival"; }, 5000));
    printf("export of one scene: %.0f ms, import with store: %.0f ms, file %lld bytes\n", export_ms, import_ms,
           static_cast<long long>(fi.size()));

    // The same file with the store request dropped: the import fails and
    // nothing is committed.
    test_toast_hide();
    // -1 leaves data requests answered, so the import gets as far as the store and fails there.
    sim_scene_faults(sim, -1, true);
    std::vector<uint16_t> s8(PARAM_COUNT), s8_after(PARAM_COUNT);
    // Taken before the import, to compare the whole scene afterwards.
    sim_scene_get(sim, 8, s8.data());
    tap(set_scene_row(7));
    press(SCENE_BTN_IMPORT);
    ASSERT_TRUE(choose_file(QFileDialog::AcceptOpen, file));
    ASSERT_TRUE(confirm_import(true));
    EXPECT_TRUE(wait_toast("IMPORT SCENE FAIL!", 20000));
    // Still the one commit of the first import.
    EXPECT_EQ(sim_scene_commits(sim), 1u);
    // A store every 500 ms until 3000 ms makes six; five leave room for real time.
    EXPECT_GE(sim_scene_stores_dropped(sim), 5u);
    sim_scene_get(sim, 8, s8_after.data());
    EXPECT_EQ(s8, s8_after);
}

TEST_F(ScenesE2E, ExportWhoseMixerStopsAnsweringFails) {
    sim_scene_faults(sim, 1200, false);
    open_scenes();
    tap(set_scene_row(0));
    press(SCENE_BTN_EXPORT);
    EXPECT_TRUE(wait_toast("EXPORT SCENE FAIL!", 10000));
    // A failed export must not offer to save a partial scene.
    EXPECT_EQ(file_dialog(QFileDialog::AcceptSave), nullptr);
}

TEST_F(ScenesE2E, OversizedOrForeignFileIsRefused) {
    open_scenes();
    tap(set_scene_row(1));
    QFile big(file);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // (1 << 20) + 1 = 1048577 bytes, one more than 1 MiB.
    big.write(QByteArray((1 << 20) + 1, 'x'));
    big.close();
    press(SCENE_BTN_IMPORT);
    ASSERT_TRUE(choose_file(QFileDialog::AcceptOpen, file));
    EXPECT_TRUE(wait_toast("WRONG SCENE FILE!", 3000));
    EXPECT_FALSE(scene_transfer_running());
    // A file of another device (scrambled as this program does).
    test_toast_hide();
    std::string text = "{\"code\":\"0xE002\",\"type\":\"0x27\",\"magic\":1,\"scenes\":[]}";
    // Scrambled in place, so the file gets past unscrambling and is refused for its device code.
    scene_scramble(reinterpret_cast<uint8_t*>(text.data()), text.size());
    // Replaces the large file, so none of its bytes stay behind the short text.
    ASSERT_TRUE(big.open(QIODevice::WriteOnly | QIODevice::Truncate));
    big.write(text.data(), qint64(text.size()));
    big.close();
    press(SCENE_BTN_IMPORT);
    ASSERT_TRUE(choose_file(QFileDialog::AcceptOpen, file));
    EXPECT_TRUE(wait_toast("WRONG DEVICE CODE!", 3000));
    EXPECT_TRUE(test_toast_modal());
    EXPECT_EQ(sim_scene_commits(sim), 0u);
}

TEST_F(ScenesE2E, Screenshots) {
    for (const char* lang : {"en", "zh-cn"}) {
        // SetUp has already connected in English, so the app is stopped and started again for each
        // language. The reset has to come before shift_at_start, or it would wipe it.
        stop_app();
        locale_set(lang);
        run_settings_reset();
        run_settings().shift_at_start = 1;  // the factory entry shows
        connect_app();
        // Gives _en.png or _zh_cn.png, so the two passes do not overwrite each other's pictures.
        const std::string sfx = std::string("_") + (lang[0] == 'e' ? "en" : "zh_cn") + ".png";
        const char* names[] = {"Soundcheck", "Opening Act", "Headliner", "Encore", "\xe6\xbc\x94\xe5\x87\xba"};
        for (int i = 0; i < 5; ++i) scene_name_set(i + 1, names[i]);
        run_for(600);
        open_scenes();
        tap(set_scene_row(2));
        run_for(300);
        shot(("scenes" + sfx).c_str());

        // Busy overlay during an export, then the saved file's result.
        press(SCENE_BTN_EXPORT);
        // Time for the overlay to be drawn while the export is still running.
        run_for(400);
        shot(("scenes_busy" + sfx).c_str());
        ASSERT_TRUE(run_until([] { return !scene_transfer_running(); }, 20000));
        // The language is appended to the name, so this file is removed below; TearDown removes
        // only the plain name.
        ASSERT_TRUE(choose_file(QFileDialog::AcceptSave, file + lang));
        run_until([] { return test_toast_visible(); }, 3000);
        run_for(200);
        shot(("scenes_result" + sfx).c_str());
        QFile::remove(file + lang);
        test_toast_hide();

        // A call's result on the busy overlay.
        tap(set_scene_row(3));
        press(SCENE_BTN_CALL);
        // The result is set by hand instead of waiting for the mixer, and the status ticks are
        // called directly to bring it to the overlay.
        param_table().call_succeeded = 1;
        for (int i = 0; i < 5; ++i) set_scene_status_tick();
        run_for(200);
        shot(("scenes_call_result" + sfx).c_str());
        set_scene_status_cleanup();

        setting_select(6);
        run_for(300);
        shot(("factory" + sfx).c_str());
        setting_select(1);
        // Switching to another tab and back opens the settings menu afresh for the last picture.
        tap(brief_cont_tab(0));
        run_for(200);
        tap(brief_cont_tab(BRIEF_TAB_SYSTEM));
        run_for(300);
        shot(("settings" + sfx).c_str());
    }
    printf("screenshots in %s\n", qPrintable(shots_dir()));
}

namespace {

// The scene file of a scene of the mixer, as the save dialog writes it.
std::string scene_file_of(Sim* sim, int scene) {
    SceneBuffer b;
    // Names shorter than their field leave the rest zero, so equal scenes give equal files.
    scene_buffer_clear(b);
    sim_scene_get(sim, scene, b.data);
    for (int s = 0; s < 60; ++s) sim_scene_slot_name_get(sim, scene, s, b.names[s]);
    sim_scene_name_get(sim, scene, b.scene_name);
    // Must follow the parameter values, since the checksum is computed from them. Scrambling comes
    // last, on the finished text.
    scene_buffer_seal(b);
    std::string text = scene_file_json(b, scene);
    scene_scramble(reinterpret_cast<uint8_t*>(text.data()), text.size());
    return text;
}

// Gives an empty array if the file cannot be opened.
QByteArray file_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST_F(ScenesE2E, ImportShowsWhatASecondClientChangedAndCancelWritesNothing) {
    const std::string text = scene_file_of(sim, 2);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), qint64(text.size()));
    f.close();
    // A second client changes scene 2 in the mixer after the file was written.
    std::vector<uint16_t> v(PARAM_COUNT);
    sim_scene_get(sim, 2, v.data());
    // Indexes count from 0: input 2 is shown as CH3 and bus 0 as AUX1.
    const ParamId gain = param_id_of(BLOCK_INPUT, 2, 58), fader = param_id_of(BLOCK_BUS, 0, PARAM_FADER);
    char old_name[32];
    sim_scene_slot_name_get(sim, 2, 2, old_name);
    const uint16_t old_gain = v[gain], old_fader = v[fader];
    // With the name below, these are the three changes the title counts. 515 is shown as 1.5dB and
    // the fader's 1000 as -20.0dB.
    v[gain] = 515;
    v[fader] = 1000;
    sim_scene_set(sim, 2, v.data());
    sim_scene_slot_name_set(sim, 2, 2, "Vox");

    open_scenes();
    tap(set_scene_row(1));
    press(SCENE_BTN_IMPORT);
    ASSERT_TRUE(choose_file(QFileDialog::AcceptOpen, file));
    ASSERT_TRUE(run_until([] { return scene_import_confirm_widget() != nullptr; }, 10000));
    EXPECT_EQ(scene_import_confirm_title(), "IMPORT TO SCENE 2: 3 CHANGES");
    // Each line shows the mixer's present value left of the arrow and the file's value right of
    // it. Changes are grouped by channel, with an empty line between groups.
    const QString expected = QString::fromUtf8("CH3 name: \"Vox\" \xE2\x86\x92 \"") + QString::fromUtf8(old_name) +
                             QString::fromUtf8("\"\nCH3 EQ band 2 gain: 1.5dB \xE2\x86\x92 ") +
                             QString::fromUtf8(format_value(22, old_gain)) +
                             QString::fromUtf8("\n\nAUX1 fader: -20.0dB \xE2\x86\x92 ") +
                             QString::fromUtf8(format_value(15, old_fader)) + "\n";
    EXPECT_EQ(scene_import_confirm_text(), expected);
    run_for(200);
    shot("scenes_import_confirm_en.png");
    ASSERT_TRUE(confirm_import(false));
    // Gives a wrongly started import time to show itself before the checks.
    run_for(500);
    EXPECT_FALSE(scene_transfer_running());
    EXPECT_EQ(sim_scene_commits(sim), 0u);
    std::vector<uint16_t> after(PARAM_COUNT);
    sim_scene_get(sim, 2, after.data());
    // The second client's values are still there, so the cancelled import has not put the file's
    // old ones back.
    EXPECT_EQ(after, v);
}

TEST_F(ScenesE2E, HeadlessExportImportedThroughThePageGivesTheSameFile) {
    fill_scene3();
    const QString headless = file + ".headless";
    QProcess p;
    // Runs the program as a separate process against the same simulator, while the app stays
    // connected.
    p.start(QStringLiteral(QUVAR_BINARY_DIR "/bin/quvar32"),
            {"--headless", "--quiet", "--connect", "127.0.0.1", "--port", QString::number(port), "export-scene",
             "3", headless});
    ASSERT_TRUE(p.waitForFinished(20000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Into scene 5 through the page, then scene 5 exported through the page.
    open_scenes();
    tap(set_scene_row(4));
    press(SCENE_BTN_IMPORT);
    ASSERT_TRUE(choose_file(QFileDialog::AcceptOpen, headless));
    ASSERT_TRUE(confirm_import(true));
    ASSERT_TRUE(wait_toast("IMPORT SCENE SUCCESS!", 20000));
    // An export is refused while a transfer runs, so the import must have ended before the button
    // is pressed.
    ASSERT_TRUE(run_until([] { return !scene_transfer_running(); }, 1000));
    test_toast_hide();
    press(SCENE_BTN_EXPORT);
    ASSERT_TRUE(scene_transfer_running());
    ASSERT_TRUE(run_until([] { return !scene_transfer_running(); }, 20000));
    ASSERT_TRUE(choose_file(QFileDialog::AcceptSave, file));
    ASSERT_TRUE(wait_toast("EXPORT SCENE SUCCESS!", 3000));
    // Same scene content: the files differ only in the scene number they came from.
    std::string a = file_bytes(headless).toStdString(), b = file_bytes(file).toStdString();
    // The same call that scrambles a text also restores it, so both files can be compared as plain
    // JSON.
    scene_scramble(reinterpret_cast<uint8_t*>(a.data()), a.size());
    scene_scramble(reinterpret_cast<uint8_t*>(b.data()), b.size());
    size_t num = a.find("\"num\":3");
    ASSERT_NE(num, std::string::npos);
    // Both strings are 7 characters long, so nothing else in the text moves.
    a.replace(num, 7, "\"num\":5");
    // Compared as a plain bool, so a mismatch does not print two whole scene files.
    EXPECT_TRUE(a == b);
    // The headless export of scene 5 is the page's file byte for byte.
    p.start(QStringLiteral(QUVAR_BINARY_DIR "/bin/quvar32"),
            {"--headless", "--quiet", "--connect", "127.0.0.1", "--port", QString::number(port), "export-scene",
             "5", headless});
    ASSERT_TRUE(p.waitForFinished(20000));
    ASSERT_EQ(p.exitCode(), 0);
    EXPECT_EQ(file_bytes(headless), file_bytes(file));
    // TearDown does not know this second file.
    QFile::remove(headless);
}
