// Offline show preparation in the window, against the built-in virtual
// mixer on 127.0.0.1: the "OFFLINE: name" caption, the unsaved mark, Save
// from the settings menu and Ctrl+S, the question before an unsaved show is
// closed, the autosave copy on the driven clock and its recovery, and a show
// prepared through the pages and saved, read back from the file.
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <arpa/inet.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "pages/edit/edit_cont.h"
#include "pages/system/offline_show.h"
#include "pages/system/setting.h"
#include "pages/system/show_send.h"
#include "sim.h"
#include "sim_scenes.h"
#include "scenes/scene_transfer.h"
#include "pages_e2e_util.h"
#include "pages_fixture.h"
#include "protocol/link_timer.h"
#include "shell/device_list.h"
#include "shell/toast.h"
#include "show/offline/offline.h"
#include "show/show_file.h"
#include "widgets/channel_strip.h"
#include "widgets/strip_base.h"
#include "window.h"

namespace {

bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string file_text_of(const std::string& path) {
    std::string t;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return t;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) t.append(buf, n);
    fclose(f);
    return t;
}

// The text of the link box at the right of the tab row.
QString link_box_text() {
    QWidget* box = brief_cont_link_box();
    if (!box) return QString();
    for (auto* l : box->findChildren<ValueLabel*>())
        if (l->isVisibleTo(box)) return l->text();
    return QString();
}

class OfflineShowUi : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        char t[] = "/tmp/quvar_offline_uiXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
        clock_set_manual(false);
        run_settings_reset();
        pages_app_start(nullptr, 0);
        settle();
        toast_hide();
    }
    void TearDown() override {
        clock_set_manual(false);
        offline_show_reset_for_tests();
        pages_app_stop();
        settle();
        pages_app_lang("en");
        std::string c = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(c.c_str()), 0);
    }
    // What `quvar32 --offline path` does after the window is built.
    void open_show(const std::string& path) {
        std::string err;
        ASSERT_TRUE(offline_show_open(path.c_str(), false, &err)) << err;
        link_timer_start();
        ASSERT_TRUE(run_until(
            [] { return link_state().online && link_state().resync_done_once && param_table().read_finished; },
            30000))
            << "no sync with the show's mixer";
        settle();
    }
    // The window's change reaches the show's mixer and is noticed.
    static bool unsaved_soon() {
        return run_until(
            [] {
                offline_show_poll(clock_ms());
                return offline_show_unsaved();
            },
            5000);
    }
    static void mute_channel(int index) {
        tap(brief_cont_tab(0));
        settle();
        tap(brief_channel_strip(index)->mute_button());
    }
    static void open_settings() {
        tap(brief_cont_tab(BRIEF_TAB_SYSTEM));
        settle();
    }
};

TEST_F(OfflineShowUi, CaptionTitleAndUnsavedMarkFollowTheShow) {
    const std::string path = dir + "/Spring Tour.show";
    open_show(path);
    EXPECT_EQ(link_box_text(), QStringLiteral("OFFLINE: Spring Tour"));
    EXPECT_TRUE(driver_frame()->windowTitle().contains(QStringLiteral("OFFLINE: Spring Tour")))
        << driver_frame()->windowTitle().toStdString();
    offline_show_poll(clock_ms());
    EXPECT_FALSE(offline_show_unsaved()) << "opening alone changed the show";

    mute_channel(3);
    ASSERT_TRUE(unsaved_soon());
    EXPECT_EQ(link_box_text(), QStringLiteral("OFFLINE: Spring Tour *"));
    EXPECT_TRUE(driver_frame()->windowTitle().endsWith(QStringLiteral(" *")));

    // Save from the settings menu: written, the mark goes.
    open_settings();
    ASSERT_NE(setting_save_entry(), nullptr);
    ASSERT_TRUE(setting_save_entry()->isVisible());
    EXPECT_TRUE(setting_save_as_entry()->isVisible());
    tap(setting_save_entry());
    EXPECT_FALSE(offline_show_unsaved());
    EXPECT_EQ(link_box_text(), QStringLiteral("OFFLINE: Spring Tour"));
    ASSERT_TRUE(file_exists(path));

    // Ctrl+S saves the next change as well.
    mute_channel(4);
    ASSERT_TRUE(unsaved_soon());
    QTest::keyClick(driver_frame()->windowHandle(), Qt::Key_S, Qt::ControlModifier);  // as the window system delivers it
    EXPECT_FALSE(offline_show_unsaved());
    auto saved = show_new();
    std::string err;
    ASSERT_EQ(show_read_file(path.c_str(), saved.get(), &err), SHOW_OK) << err;
    for (int ch : {3, 4}) {
        const ParamId on = param_id_of(BLOCK_INPUT, ch, PARAM_ON);
        EXPECT_EQ(saved->mix.values[on], param_get(on)) << "CH" << ch + 1;
    }

    // Without a show the entries and the caption are gone.
    offline_show_close();
    open_settings();
    EXPECT_FALSE(setting_save_entry()->isVisible());
    EXPECT_EQ(link_box_text(), QStringLiteral("OFFLINE"));
    EXPECT_FALSE(driver_frame()->windowTitle().contains(QStringLiteral("OFFLINE")));
}

TEST_F(OfflineShowUi, ClosingAnUnsavedShowAsksSaveDiscardOrCancel) {
    struct Case {
        const char* answer;
        bool quits;
        bool written;
    } cases[] = {{"CANCEL", false, false}, {"DISCARD", true, false}, {"SAVE", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const std::string path = dir + "/" + c.answer + ".show";
        open_show(path);
        run_settings().quit_requested = 0;
        // Nothing unsaved: the window closes at once.
        driver_frame()->close();
        EXPECT_EQ(run_settings().quit_requested, 1);
        EXPECT_EQ(offline_prompt_widget(), nullptr);
        run_settings().quit_requested = 0;

        mute_channel(2);
        ASSERT_TRUE(unsaved_soon());
        driver_frame()->close();
        EXPECT_EQ(run_settings().quit_requested, 0) << "closed without asking";
        ASSERT_NE(offline_prompt_widget(), nullptr);
        EXPECT_EQ(offline_prompt_title(), QString::fromStdString("SAVE CHANGES TO \"" + std::string(c.answer) + "\"?"));
        for (const char* b : {"SAVE", "DISCARD", "CANCEL"}) { EXPECT_NE(offline_prompt_button(b), nullptr) << b; }
        tap(offline_prompt_button(c.answer));
        settle();
        EXPECT_EQ(offline_prompt_widget(), nullptr);
        EXPECT_EQ(run_settings().quit_requested, c.quits ? 1 : 0);
        EXPECT_EQ(file_exists(path), c.written);
        offline_show_reset_for_tests();
    }
}

TEST_F(OfflineShowUi, AutosaveCopyEachMinuteIsOfferedBackAfterACrash) {
    const std::string path = dir + "/gig.show";
    const std::string copy = path + ".autosave";
    open_show(path);
    open_settings();
    tap(setting_save_entry());
    ASSERT_TRUE(file_exists(path));
    // From here the program's clock is driven (the link's timers too): the
    // change reaches the mixer, then minutes pass without waiting for them.
    const uint32_t t0 = clock_ms();
    clock_set_manual(true);
    clock_set_ms(t0);
    mute_channel(6);
    const ParamId on = param_id_of(BLOCK_INPUT, 6, PARAM_ON);
    const uint16_t changed = param_get(on);
    for (int i = 0; i < 500 && !offline_dirty(); ++i) {
        pages_app_step();
        clock_advance_ms(10);
    }
    ASSERT_TRUE(offline_dirty());
    offline_show_poll(clock_ms());
    EXPECT_TRUE(offline_show_unsaved());
    clock_advance_ms(30000);
    offline_show_poll(clock_ms());
    EXPECT_FALSE(file_exists(copy)) << "a copy before a minute had passed";
    clock_advance_ms(31000);
    offline_show_poll(clock_ms());
    ASSERT_TRUE(file_exists(copy));
    clock_set_manual(false);
    auto kept = show_new();
    std::string err;
    ASSERT_EQ(show_read_file(copy.c_str(), kept.get(), &err), SHOW_OK) << err;
    EXPECT_EQ(kept->mix.values[on], changed);

    // A crash: the program ends without Save or a question.
    offline_show_reset_for_tests();
    ASSERT_TRUE(file_exists(copy));
    open_show(path);
    ASSERT_NE(offline_prompt_widget(), nullptr);
    EXPECT_EQ(offline_prompt_title(), QStringLiteral("RECOVER UNSAVED CHANGES?"));
    EXPECT_NE(param_get(on), changed) << "the file itself is opened first";
    tap(offline_prompt_button("RECOVER"));
    EXPECT_TRUE(run_until([&] { return param_get(on) == changed; }, 5000));
    offline_show_poll(clock_ms());
    EXPECT_TRUE(offline_show_unsaved());
    EXPECT_EQ(link_box_text(), QStringLiteral("OFFLINE: gig *"));
    // Saved: the copy has done its work.
    open_settings();
    ASSERT_TRUE(setting_save_entry()->isVisible());
    tap(setting_save_entry());
    EXPECT_FALSE(offline_show_unsaved());
    EXPECT_FALSE(file_exists(copy));

    // Discarded at the offer, the copy goes and the file stays as saved.
    offline_show_reset_for_tests();
    open_show(path);
    EXPECT_EQ(offline_prompt_widget(), nullptr) << "nothing to recover";
}

// The channel editor's header says "OFFLINE: name" as the bank view's does,
// not the live link icon, the unsaved mark too.
TEST_F(OfflineShowUi, TheEditorHeaderShowsTheOfflineShow) {
    open_show(dir + "/Spring Tour.show");
    tap(brief_cont_tab(0));
    settle();
    tap(brief_channel_strip(0)->name_button());
    settle();
    QWidget* box = edit_cont_link_box();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible());
    auto shown = [box] {
        for (auto* l : box->findChildren<ValueLabel*>())
            if (l->isVisibleTo(box)) return l->text();
        return QString();
    };
    EXPECT_EQ(shown().toStdString(), "OFFLINE: Spring Tour");
    mute_channel(3);
    ASSERT_TRUE(unsaved_soon());
    tap(brief_channel_strip(0)->name_button());
    settle();
    EXPECT_EQ(shown().toStdString(), "OFFLINE: Spring Tour *");
}

// The window closed while "RECOVER" is asked: the show itself is clean, but
// the copy of the crash stays for the next start, which asks again.
TEST_F(OfflineShowUi, ClosingTheWindowWhileRecoverIsAskedKeepsTheCopy) {
    const std::string path = dir + "/gig.show";
    const std::string copy = path + ".autosave";
    auto show = show_new();
    std::string err;
    ASSERT_TRUE(show_write_file(path.c_str(), *show, &err)) << err;
    show->mix.values[param_id_of(BLOCK_INPUT, 6, PARAM_ON)] ^= 1;
    ASSERT_TRUE(show_write_file(copy.c_str(), *show, &err)) << err;
    const std::string crash = file_text_of(copy);
    open_show(path);
    ASSERT_NE(offline_prompt_widget(), nullptr);
    ASSERT_EQ(offline_prompt_title().toStdString(), "RECOVER UNSAVED CHANGES?");
    run_settings().quit_requested = 0;
    driver_frame()->close();
    EXPECT_EQ(run_settings().quit_requested, 1);
    offline_show_close();  // what the program does as it ends
    EXPECT_TRUE(file_exists(copy)) << "the unsaved work of the crash is lost";
    EXPECT_TRUE(file_text_of(copy) == crash);
    offline_show_reset_for_tests();
    open_show(path);
    EXPECT_EQ(offline_prompt_title().toStdString(), "RECOVER UNSAVED CHANGES?");
    tap(offline_prompt_button("DISCARD"));
    EXPECT_FALSE(file_exists(copy));
}

TEST_F(OfflineShowUi, ARefusedFileOpensNothing) {
    const std::string path = dir + "/bad.show";
    FILE* f = fopen(path.c_str(), "wb");
    fputs("{\"format\":\"something else\"}", f);
    fclose(f);
    std::string err;
    EXPECT_FALSE(offline_show_open(path.c_str(), false, &err));
    EXPECT_NE(err.find("bad.show"), std::string::npos) << err;
    EXPECT_FALSE(offline_show_active());
    EXPECT_EQ(link_state().peer_addr, 0u);
}

// A show prepared from nothing through the pages (names, a fader, a mute)
// and saved from the settings menu is in the file.
TEST_F(OfflineShowUi, ShowPreparedInTheWindowIsInTheSavedFile) {
    const std::string path = dir + "/club night.show";
    open_show(path);
    EXPECT_FALSE(file_exists(path));
    // The names' first read has ended: a rename is not met by an old answer.
    ASSERT_TRUE(run_until(
        [] {
            for (uint32_t w : param_table().name_read.bits)
                if (w) return false;
            return true;
        },
        10000));
    tap(brief_cont_tab(0));
    settle();
    const char* names[] = {"Kick", "Snare 军鼓"};
    for (int i = 0; i < 2; ++i) {
        long_press(brief_channel_strip(i)->name_button());
        ASSERT_TRUE(test_text_entry_pending());
        test_text_entry_type(names[i]);
    }
    drag_fader(brief_channel_strip(1)->fader(), 650);
    tap(brief_channel_strip(5)->mute_button());
    const ParamId fader = param_id_of(BLOCK_INPUT, 1, PARAM_FADER);
    const ParamId on = param_id_of(BLOCK_INPUT, 5, PARAM_ON);
    // Everything reached the mixer once the window has nothing left to send.
    ASSERT_TRUE(run_until(
        [&] {
            return !tracked_test(param_table().write_set, fader) && !tracked_test(param_table().write_set, on) &&
                   !tracked_test(param_table().name_write, 0) && !tracked_test(param_table().name_write, 1);
        },
        5000));
    EXPECT_STREQ(name_get(1), "Snare 军鼓");
    ASSERT_TRUE(unsaved_soon());
    open_settings();
    tap(setting_save_entry());
    EXPECT_FALSE(offline_show_unsaved());

    auto show = show_new();
    std::string err;
    ASSERT_EQ(show_read_file(path.c_str(), show.get(), &err), SHOW_OK) << err;
    EXPECT_STREQ(show->name, "club night");
    EXPECT_STREQ(show->mix.names[0], "Kick");
    EXPECT_STREQ(show->mix.names[1], "Snare 军鼓");
    EXPECT_EQ(show->mix.values[fader], param_get(fader));
    EXPECT_EQ(show->mix.values[on], param_get(on));
    // Opened again, the window shows the show as saved.
    offline_show_reset_for_tests();
    name_store(0, "x", 1);
    open_show(path);
    EXPECT_TRUE(run_until([] { return std::string(name_get(0)) == "Kick"; }, 5000));
    offline_show_poll(clock_ms());
    EXPECT_FALSE(offline_show_unsaved());
}

void shot(const QString& name) {
    const QString dir = QStringLiteral(QUVAR_BINARY_DIR "/screenshots/offline");
    QDir().mkpath(dir);
    settle();
    const QString path = dir + "/" + name + ".png";
    EXPECT_TRUE(driver_window()->grab().save(path, "PNG")) << path.toStdString();
}

// The device list scans the network (broadcast), so this test runs itself
// again inside a network namespace of its own where only loopback exists.
constexpr const char* kInNs = "QUVAR_OFFLINE_IN_NETNS";

QFileDialog* open_file_dialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

// Types the path into the dialog's file name box and confirms, as a user does.
void choose_file(QFileDialog* d, const std::string& path) {
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(QString::fromStdString(path));
    static_cast<QDialog*>(d)->accept();
}

TEST_F(OfflineShowUi, DeviceListOffersANewAndAnOpenedShow) {
    if (!getenv(kInNs)) {
        if (system("unshare -n true >/dev/null 2>&1") != 0) GTEST_SKIP() << "unshare -n is not permitted here";
        std::string cmd = std::string("unshare -n sh -c 'ip link set lo up && ") + kInNs + "=1 exec /proc/" +
                          std::to_string(getpid()) + "/exe --gtest_filter=OfflineShowUi.DeviceList*'";
        int rc = system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(rc));
        EXPECT_EQ(WEXITSTATUS(rc), 0) << "the run inside the namespace failed";
        return;
    }
    device_list_open();
    settle();
    ASSERT_NE(device_list_new_show_button(), nullptr);
    ASSERT_NE(device_list_open_show_button(), nullptr);
    // "New show": the file chooser, then the show on the built-in mixer.
    tap(device_list_new_show_button());
    settle();
    QFileDialog* d = open_file_dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
    static_cast<QDialog*>(d)->hide();
    shot(QStringLiteral("device_list_en"));
    d->show();
    const std::string first = dir + "/rehearsal.show";
    choose_file(d, first);
    settle();
    EXPECT_FALSE(device_list_is_open());
    ASSERT_TRUE(offline_show_active());
    EXPECT_EQ(offline_show_caption(), QStringLiteral("OFFLINE: rehearsal"));
    ASSERT_TRUE(run_until([] { return link_state().online && param_table().read_finished; }, 30000));
    mute_channel(1);
    ASSERT_TRUE(unsaved_soon());
    // The link box opens the list; leaving it without a mixer goes back to
    // the show (not to a window that edits nothing).
    tap(brief_cont_link_box());
    settle();
    ASSERT_TRUE(device_list_is_open());
    EXPECT_EQ(link_state().peer_addr, 0u);
    device_list_demo();
    EXPECT_EQ(link_state().peer_addr, htonl(INADDR_LOOPBACK));
    EXPECT_TRUE(run_until([] { return link_state().online && param_table().read_finished; }, 30000));

    // "Open show…" with that show unsaved: asked first, then opened.
    std::string err;
    auto other = show_new();
    snprintf(other->name, sizeof other->name, "Festival");
    const std::string second = dir + "/festival.show";
    ASSERT_TRUE(show_write_file(second.c_str(), *other, &err)) << err;
    device_list_open();
    settle();
    tap(device_list_open_show_button());
    settle();
    d = open_file_dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
    choose_file(d, second);
    settle();
    ASSERT_NE(offline_prompt_widget(), nullptr);
    EXPECT_EQ(offline_prompt_title(), QStringLiteral("SAVE CHANGES TO \"rehearsal\"?"));
    tap(offline_prompt_button("SAVE"));
    settle();
    EXPECT_TRUE(file_exists(first));
    EXPECT_EQ(offline_show_caption(), QStringLiteral("OFFLINE: Festival"));

    // The entry in Chinese.
    offline_show_reset_for_tests();
    pages_app_stop();
    settle();
    pages_app_lang("zh-cn");
    pages_app_start(nullptr, 0);
    toast_hide();  // "Show saved" from before
    device_list_open();
    shot(QStringLiteral("device_list_zh-cn"));
    device_list_demo();
}

// What the user sees, in English and in Chinese: the caption, the settings
// menu with Save, the question on close and the recovery offer.
TEST_F(OfflineShowUi, Screenshots) {
    for (const char* lang : {"en", "zh-cn"}) {
        SCOPED_TRACE(lang);
        offline_show_reset_for_tests();
        pages_app_stop();
        settle();
        pages_app_lang(lang);
        pages_app_start(nullptr, 0);
        settle();
        const QString l = QString::fromLatin1(lang);
        const std::string path = dir + "/Spring Tour " + lang + ".show";
        // A copy left by a crash: the offer comes up over the opened show.
        auto copy = show_new();
        std::string err;
        ASSERT_TRUE(show_write_file((path + ".autosave").c_str(), *copy, &err)) << err;
        open_show(path);
        ASSERT_NE(offline_prompt_widget(), nullptr);
        shot(QStringLiteral("recover_") + l);
        tap(offline_prompt_button("DISCARD"));
        const QString zh_caption = QStringLiteral("离线: Spring Tour zh-cn");
        EXPECT_EQ(link_box_text(), l == "en" ? QStringLiteral("OFFLINE: Spring Tour en") : zh_caption);
        mute_channel(0);
        ASSERT_TRUE(unsaved_soon());
        shot(QStringLiteral("home_unsaved_") + l);
        open_settings();
        shot(QStringLiteral("settings_") + l);
        driver_frame()->close();
        ASSERT_NE(offline_prompt_widget(), nullptr);
        shot(QStringLiteral("close_question_") + l);
        tap(offline_prompt_button("CANCEL"));
    }
}

// At the venue: the show fetched from a mixer into a file, changed, and sent
// back after the preview: only what differs reaches the mixer.
TEST_F(OfflineShowUi, SendAndFetchAShowWithAMixer) {
    SimOptions o = sim_loopback_options();
    o.live_meters = false;
    Sim* sim = sim_start(o);
    ASSERT_NE(sim, nullptr);
    struct StopSim {
        Sim* s;
        ~StopSim() {
            show_job_reset_for_tests();
            pages_app_stop();
            settle();
            sim_stop(s);
        }
    } stop{sim};
    pages_app_stop();
    settle();
    pages_app_start("127.0.0.1", sim_udp_port(sim));
    ASSERT_TRUE(run_until(
        [] { return link_state().online && link_state().resync_done_once && param_table().read_finished; }, 30000));
    open_settings();
    ASSERT_FALSE(setting_save_entry()->isVisible());
    ASSERT_TRUE(setting_fetch_show_entry()->isVisible());
    ASSERT_TRUE(setting_send_show_entry()->isVisible());
    shot(QStringLiteral("settings_with_mixer_en"));

    const SceneUiHooks page_hooks = scene_ui_hooks();
    // A fetch cancelled while it reads writes no file.
    const std::string fetched = dir + "/venue.show";
    ASSERT_TRUE(show_fetch_start(fetched.c_str()));
    ASSERT_TRUE(run_until([] { return show_job_percent() > 0; }, 30000));
    tap(show_job_button("CANCEL"));
    ASSERT_TRUE(run_until([] { return !show_job_running(); }, 30000));
    EXPECT_EQ(show_job_result(), QStringLiteral("Cancelled; nothing was written"));
    EXPECT_FALSE(file_exists(fetched));
    EXPECT_FALSE(scene_transfer_running());

    // Fetch into a new file.
    tap(setting_fetch_show_entry());
    settle();
    QFileDialog* d = open_file_dialog();
    ASSERT_NE(d, nullptr);
    choose_file(d, fetched);
    ASSERT_TRUE(show_job_running());
    ASSERT_NE(show_job_button("CANCEL"), nullptr);
    ASSERT_TRUE(run_until([] { return show_job_percent() >= 20 || !show_job_running(); }, 120000));
    shot(QStringLiteral("fetch_progress_en"));
    ASSERT_TRUE(run_until([] { return !show_job_running(); }, 120000));
    EXPECT_EQ(show_job_result(), QStringLiteral("Show fetched from the mixer"));
    auto show = show_new();
    std::string err;
    ASSERT_EQ(show_read_file(fetched.c_str(), show.get(), &err), SHOW_OK) << err;
    EXPECT_STREQ(show->name, "venue");
    const ParamId fader = param_id_of(BLOCK_INPUT, 4, PARAM_FADER);
    EXPECT_EQ(show->mix.values[fader], sim_get(sim, fader));
    std::vector<uint16_t> scene(PARAM_COUNT);
    sim_scene_get(sim, 3, scene.data());
    for (int id = 0; id < PARAM_COUNT - 1; ++id) { ASSERT_EQ(show->scenes[2].data[id], scene[id]) << id; }

    // Prepared further: a fader and a name in the mix, a value and the name
    // of scene 3.
    show->mix.values[fader] = uint16_t(show->mix.values[fader] == 900 ? 901 : 900);
    snprintf(show->mix.names[7], NAME_BYTES, "Keys L");
    const ParamId scene_value = param_id_of(BLOCK_INPUT, 9, PARAM_FADER);
    show->scenes[2].data[scene_value] = uint16_t(show->scenes[2].data[scene_value] == 700 ? 701 : 700);
    snprintf(show->scenes[2].scene_name, NAME_BYTES, "Encore");
    snprintf(show->mix.scene_names[2], NAME_BYTES, "Encore");
    const std::string prepared = dir + "/prepared.show";
    ASSERT_TRUE(show_write_file(prepared.c_str(), *show, &err)) << err;

    // Send: the preview first; CANCEL there sends nothing.
    for (const char* answer : {"CANCEL", "SEND"}) {
        SCOPED_TRACE(answer);
        open_settings();
        tap(setting_send_show_entry());
        settle();
        d = open_file_dialog();
        ASSERT_NE(d, nullptr);
        choose_file(d, prepared);
        ASSERT_TRUE(run_until([] { return show_job_button("SEND") != nullptr || !show_job_running(); }, 120000));
        ASSERT_NE(show_job_button("SEND"), nullptr) << show_job_result().toStdString();
        EXPECT_EQ(show_job_title(), QStringLiteral("SEND SHOW: 2 CHANGES IN THE MIX, SCENES THAT DIFFER: 1"));
        const std::string text = show_job_text().toStdString();
        EXPECT_NE(text.find("Scene 3"), std::string::npos) << text;
        EXPECT_NE(text.find("Keys L"), std::string::npos) << text;
        EXPECT_NE(text.find("Encore"), std::string::npos) << text;
        if (!strcmp(answer, "CANCEL")) { shot(QStringLiteral("send_preview_en")); }
        tap(show_job_button(answer));
        ASSERT_TRUE(run_until([] { return !show_job_running(); }, 60000));
        if (!strcmp(answer, "CANCEL")) {
            EXPECT_EQ(show_job_result(), QStringLiteral("Cancelled; nothing was sent"));
            run_for(300);
            EXPECT_NE(sim_get(sim, fader), show->mix.values[fader]);
        }
    }
    EXPECT_EQ(show_job_result(), QStringLiteral("Sent: 1 values, 1 names, 1 scenes"));
    EXPECT_TRUE(run_until([&] { return sim_get(sim, fader) == show->mix.values[fader]; }, 5000));
    char name[NAME_BYTES] = "";
    EXPECT_TRUE(run_until(
        [&] {
            sim_name_get(sim, 7, name);
            return std::string(name) == "Keys L";
        },
        5000));
    sim_scene_get(sim, 3, scene.data());
    EXPECT_EQ(scene[scene_value], show->scenes[2].data[scene_value]);
    sim_scene_name_get(sim, 3, name);
    EXPECT_STREQ(name, "Encore");

    // CANCEL while scenes go out: the scene in flight ends whole, the rest
    // stay as they were, and the message names them.
    std::vector<std::vector<uint16_t>> before(SCENE_COUNT + 1, std::vector<uint16_t>(PARAM_COUNT));
    for (int n = 1; n <= SCENE_COUNT; ++n) sim_scene_get(sim, n, before[n].data());
    for (int n : {5, 6, 7, 8}) show->scenes[n - 1].data[scene_value] = uint16_t(100 + n);
    ASSERT_TRUE(show_write_file(prepared.c_str(), *show, &err)) << err;
    ASSERT_TRUE(show_send_start(prepared.c_str()));
    ASSERT_TRUE(run_until([] { return show_job_button("SEND") != nullptr; }, 120000));
    tap(show_job_button("SEND"));
    tap(show_job_button("CANCEL"));
    ASSERT_TRUE(run_until([] { return !show_job_running(); }, 60000));
    const std::string result = show_job_result().toStdString();
    EXPECT_NE(result.find("not sent: scenes"), std::string::npos) << result;
    int whole = 0, untouched = 0;
    for (int n : {5, 6, 7, 8}) {
        sim_scene_get(sim, n, scene.data());
        bool all_new = true, all_old = true;
        for (int id = 0; id < PARAM_COUNT - 1; ++id) {
            all_new = all_new && scene[id] == show->scenes[n - 1].data[id];
            all_old = all_old && scene[id] == before[n][id];
        }
        EXPECT_TRUE(all_new || all_old) << "scene " << n << " half written";
        whole += all_new;
        untouched += all_old;
        if (all_old) { EXPECT_NE(result.find(std::to_string(n)), std::string::npos) << n << ": " << result; }
    }
    EXPECT_GE(whole, 1);
    EXPECT_GE(untouched, 1);

    // The scenes page has its own dialogs and messages back.
    EXPECT_EQ(scene_ui_hooks().save_dialog, page_hooks.save_dialog);
    EXPECT_EQ(scene_ui_hooks().toast, page_hooks.toast);
    EXPECT_EQ(scene_ui_hooks().timer_start, page_hooks.timer_start);
}

}  // namespace
