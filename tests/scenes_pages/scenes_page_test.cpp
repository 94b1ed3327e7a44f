// Scenes page: rows, selection, call and save flows on driven ticks, the
// scene keys, the key lock, rename, and the poll timer's life.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "pages/scenes/set_scene.h"
#include "pages/system/setting.h"
#include "pages_fixture.h"
#include "protocol/link_hooks.h"
#include "protocol/datacenter.h"
#include "cli/scene_preview.h"
#include "file_dialogs.h"
#include "scenes/scene_file.h"
#include "scenes/scene_transfer.h"
#include "scenes_test_shell.h"
#include "window.h"

namespace {

// The list is a function-local static, so the send tap's lambda, which captures nothing, can still
// reach it. It outlives the single test, so SetUp has to empty it.
std::vector<std::vector<uint8_t>>& frames() {
    static std::vector<std::vector<uint8_t>> f;
    return f;
}

// Cuts three bytes off the front and two off the end of a frame. The frame must be at least five
// bytes long, or the two iterators would cross. The last of the three front bytes, f[2], is the
// one the tests compare as the frame's type.
std::string text_of(const std::vector<uint8_t>& f) { return std::string(f.begin() + 3, f.end() - 2); }

class ScenesPageTest : public PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        frames().clear();
        // Copies the bytes of each sent frame, so a test can look at them long after the send has
        // returned. The tap goes in after the list is cleared and after the base SetUp, so frames
        // of the set-up itself are not recorded.
        link_set_send_tap([](const uint8_t* b, int n, void*) { frames().emplace_back(b, b + n); }, nullptr);
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT may leave a file dialog open under the driver
        // window, where accept_dialog of a later test would find it.
        for (QFileDialog* d : driver_window()->findChildren<QFileDialog*>()) d->close();
        link_set_send_tap(nullptr, nullptr);
        // The page's own state and the toast are cleared before the base fixture is torn down, in
        // the reverse order of SetUp.
        set_scene_reset_for_tests();
        test_toast_hide();
        PagesTest::TearDown();
    }
    // Goes in the way a user does: the system tab, then menu entry 1, whose page type is 16. A
    // failed ASSERT in here ends only this helper; the calling test runs on.
    static void open_scenes() {
        tap(brief_cont_tab(BRIEF_TAB_SYSTEM));
        settle();
        tap(setting_entry(1));
        settle();
        ASSERT_TRUE(set_scene_exists());
        ASSERT_EQ(setting_shown_type(), 16);
    }
    static void click(int which) {
        tap(set_scene_button(which));
        settle();
    }
    // Adds 0 or 1 for each recorded frame by its third byte. The count goes back to the last
    // frames().clear(), so clear the list first when only the next step matters.
    int count_type(int type) {
        int n = 0;
        for (auto& f : frames()) n += f[2] == type;
        return n;
    }
    // Runs the status ticks the 1000 ms timer would run.
    static void ticks(int n) {
        for (int i = 0; i < n; ++i) set_scene_status_tick();
    }
};

}  // namespace

TEST_F(ScenesPageTest, TwelveNumberedRowsWithTheSceneNames) {
    // Scene numbers count from 1 and rows from 0, so scene 5 is checked as row 4 below. The name
    // is stored before the page opens, so the page has to pick it up while opening.
    scene_name_store(5, "Matinee", 7);
    open_scenes();
    for (int i = 0; i < SET_SCENE_ROWS; ++i)
        EXPECT_EQ(set_scene_row_number(i), QString("%1)").arg(i + 1));
    EXPECT_EQ(set_scene_row_name(0), "Scene1");
    EXPECT_EQ(set_scene_row_name(4), "Matinee");
    // Twelve rows have the indexes 0 to 11; index 12 is the first outside and must give null.
    EXPECT_EQ(set_scene_row(12), nullptr);
    EXPECT_EQ(set_scene_button(SCENE_BTN_LOCK)->text(), "LOCK MIX1-6");
}

TEST_F(ScenesPageTest, EnterAsksForTheLockAndTheCurrentScene) {
    // Stored before the page opens, so the selection of 6 must come from the value already held
    // and not from a change that arrives later.
    param_store(4927, 6);
    open_scenes();
    bool asked = false;
    // Any frame may hold the question, hence the |= over all of them. Nothing stands after the
    // last equals sign: this asks for the state, while the lock button sends ON or OFF in a frame
    // of type 58.
    for (auto& f : frames()) asked |= f[2] == 57 && text_of(f) == "CMD=SCENEKEYLOCK\nSCENEKEYLOCK=\n";
    EXPECT_TRUE(asked);
    EXPECT_TRUE(read_marked(4927));
    EXPECT_EQ(set_scene_selected(), 6);
    EXPECT_TRUE(set_scene_poll_active());
}

TEST_F(ScenesPageTest, RowClickSelectsOneRow) {
    open_scenes();
    tap(set_scene_row(2));
    EXPECT_EQ(set_scene_selected(), 3);
    tap(set_scene_row(8));
    EXPECT_EQ(set_scene_selected(), 9);
    int checked = 0;
    // Counts over all rows, so a row that stays highlighted after the second tap would give 2. The
    // cast relies on each row being a Button.
    for (int i = 0; i < SET_SCENE_ROWS; ++i) checked += static_cast<Button*>(set_scene_row(i))->is_checked();
    EXPECT_EQ(checked, 1);
}

TEST_F(ScenesPageTest, CurrentSceneParameterSelectsOnlyLocalScenes) {
    open_scenes();
    tap(set_scene_row(1));
    // 0 and 13 lie just outside the scenes 1 to 12 that have a row, 16 further out. Each must
    // leave the earlier selection, scene 2, alone.
    for (uint16_t v : {0, 13, 16}) {
        incoming(4927, v);
        EXPECT_EQ(set_scene_selected(), 2) << v;
    }
    incoming(4927, 7);
    EXPECT_EQ(set_scene_selected(), 7);
}

TEST_F(ScenesPageTest, ButtonsWithoutASelectedRowOnlyWarn) {
    open_scenes();
    for (int b : {SCENE_BTN_RENAME, SCENE_BTN_CALL, SCENE_BTN_SAVE, SCENE_BTN_IMPORT, SCENE_BTN_EXPORT}) {
        // Hidden before every click, so a toast seen afterwards was raised by this button and not
        // by the one before it.
        test_toast_hide();
        click(b);
        EXPECT_TRUE(test_toast_visible()) << b;
        EXPECT_EQ(test_toast_text(), "Please select a scene!");
        EXPECT_EQ(test_toast_color(), QColor(255, 255, 0));
        EXPECT_FALSE(test_toast_modal());
    }
    EXPECT_EQ(scene_call_pending(), 0);
    EXPECT_EQ(scene_save_pending(), 0);
    EXPECT_FALSE(set_scene_status_running());
    EXPECT_FALSE(scene_transfer_running());
    EXPECT_FALSE(test_text_entry_pending());
}

TEST_F(ScenesPageTest, CallShowsSuccessAtTheFifthTickAtTheEarliest) {
    open_scenes();
    tap(set_scene_row(2));
    click(SCENE_BTN_CALL);
    // Row index 2 is scene 3: the data center, the overlay text and set_scene_selected all count
    // from 1.
    EXPECT_EQ(scene_call_pending(), 3);
    EXPECT_TRUE(test_busy_visible());
    EXPECT_EQ(test_busy_text(), "CALLING SCENE 3...");
    EXPECT_EQ(test_busy_color(), QColor(255, 255, 255));
    // A second CALL while the first is watched does nothing.
    tap(set_scene_row(5));
    click(SCENE_BTN_CALL);
    EXPECT_EQ(scene_call_pending(), 3);
    ticks(2);
    // The answer is there from the third tick on, yet ticks 3 and 4 must still show the calling
    // text. A good result waits for tick 5, so the message cannot flash by when the mixer answers
    // fast.
    param_table().call_succeeded = 1;  // the mixer answered after 2 s
    ticks(2);
    EXPECT_EQ(test_busy_text(), "CALLING SCENE 3...");
    ticks(1);  // fifth tick
    EXPECT_EQ(test_busy_text(), "CALL SUCCESS!");
    EXPECT_EQ(test_busy_color(), QColor(0, 255, 0));
    EXPECT_FALSE(set_scene_status_running());
    // A result ends the ticking but stays on the screen. Hiding the overlay and emptying its text
    // is a second, separate step, which the test runs by hand here.
    EXPECT_TRUE(set_scene_cleanup_pending());
    set_scene_status_cleanup();
    EXPECT_FALSE(test_busy_visible());
    EXPECT_EQ(test_busy_text(), "");
}

TEST_F(ScenesPageTest, UnansweredCallFailsAtTheTenthTick) {
    open_scenes();
    tap(set_scene_row(0));
    click(SCENE_BTN_CALL);
    // No answer flag is set in this test, so nine ticks keep waiting and the tenth gives up.
    ticks(9);
    EXPECT_EQ(test_busy_text(), "CALLING SCENE 1...");
    ticks(1);
    EXPECT_EQ(test_busy_text(), "CALL FAIL!");
    EXPECT_EQ(test_busy_color(), QColor(255, 0, 0));
}

TEST_F(ScenesPageTest, SaveShowsSuccessAtTheThirdTick) {
    open_scenes();
    tap(set_scene_row(3));
    click(SCENE_BTN_SAVE);
    EXPECT_EQ(scene_save_pending(), 4);
    EXPECT_EQ(test_busy_text(), "SAVING TO SCENE 4...");
    // A save has its own answer flag and a shorter wait than a call: set before the first tick, it
    // still shows only at the third.
    param_table().save_succeeded = 1;
    ticks(2);
    EXPECT_EQ(test_busy_text(), "SAVING TO SCENE 4...");
    ticks(1);
    EXPECT_EQ(test_busy_text(), "SAVE SUCCESS!");
    set_scene_status_cleanup();
    // Unanswered: the tenth tick.
    click(SCENE_BTN_SAVE);
    // Set to 0 after the click, so the answer to the first save cannot count for this one. The
    // waiting limit is the same ten ticks as for a call.
    param_table().save_succeeded = 0;
    ticks(9);
    EXPECT_EQ(test_busy_text(), "SAVING TO SCENE 4...");
    ticks(1);
    EXPECT_EQ(test_busy_text(), "SAVE FAIL!");
}

TEST_F(ScenesPageTest, ANewCallIsNotHiddenByTheLastResultsCleanUp) {
    open_scenes();
    tap(set_scene_row(0));
    click(SCENE_BTN_CALL);
    ticks(10);
    ASSERT_TRUE(set_scene_cleanup_pending());
    // The page has given up, but the data center can still hold the unanswered scene, and while it
    // does a new request is refused, as SceneKeyRules shows for a save. Emptying it lets the
    // second CALL through.
    param_table().pending_call = PendingScene{0, 0, 0};
    test_busy_hide();  // the result has been read; the overlay no longer covers CALL
    click(SCENE_BTN_CALL);
    // Starting a call must cancel the clean-up of the last result; otherwise that step would hide
    // the overlay of the call now running.
    EXPECT_FALSE(set_scene_cleanup_pending());
    set_scene_status_cleanup();  // a late clean-up has nothing to do
    EXPECT_TRUE(test_busy_visible());
    EXPECT_EQ(test_busy_text(), "CALLING SCENE 1...");
}

TEST_F(ScenesPageTest, SceneKeyBeforeThePageExistsStillCalls) {
    // The scenes page is never opened here, so the call, its status ticks and the overlay must all
    // work without the page's widgets. Key index 1 is scene 2.
    ASSERT_FALSE(set_scene_exists());
    EXPECT_TRUE(scene_key_call(1));
    EXPECT_EQ(scene_call_pending(), 2);
    EXPECT_TRUE(set_scene_status_running());
    EXPECT_EQ(test_busy_text(), "CALLING SCENE 2...");
}

TEST_F(ScenesPageTest, SceneKeyRules) {
    open_scenes();
    struct Case {
        int index;
        bool ok;
    } beyond[] = {{12, false}, {-1, false}, {255, false}};
    // Valid key indexes are 0 to 11, so 12 is the first one too many. A refused key must also
    // leave nothing pending and start no status ticks, which the checks after the loop look at.
    for (const Case& c : beyond) {
        EXPECT_EQ(scene_key_call(c.index), c.ok) << c.index;
        EXPECT_EQ(scene_key_save(c.index), c.ok) << c.index;
    }
    EXPECT_EQ(scene_call_pending(), 0);
    EXPECT_EQ(scene_save_pending(), 0);
    EXPECT_FALSE(set_scene_status_running());

    // A key picks its scene itself: index 4 selects scene 5 and saves to it with no row tapped
    // before.
    EXPECT_TRUE(scene_key_save(4));
    EXPECT_EQ(set_scene_selected(), 5);
    EXPECT_EQ(scene_save_pending(), 5);
    EXPECT_FALSE(scene_key_call(0));  // the save is watched
    EXPECT_FALSE(scene_key_save(1));
    ticks(10);  // SAVE FAIL!, the timer is gone
    EXPECT_FALSE(set_scene_status_running());
    // The data center still holds the save: the key is refused.
    EXPECT_FALSE(scene_key_save(1));
    // Two things block a key: a watched request and a scene still held by the data center. The
    // ticks ended the first, this line ends the second, and index 11, the last valid one, goes
    // through as scene 12.
    param_table().pending_save = PendingScene{0, 0, 0};
    EXPECT_TRUE(scene_key_save(11));
    EXPECT_EQ(set_scene_selected(), 12);
}

TEST_F(ScenesPageTest, KeyLockFollowsTheMixerAndTheButtonAsksForTheOtherState) {
    open_scenes();
    Button* lock = set_scene_button(SCENE_BTN_LOCK);
    // Plays the mixer's report that the keys are locked. The button then has to ask for the
    // opposite, OFF.
    set_scene_key_lock(true);
    EXPECT_TRUE(lock->is_checked());
    // Opening the page has already sent frames. Without this clear, frames()[0] below would not be
    // the button's frame.
    frames().clear();
    click(SCENE_BTN_LOCK);
    ASSERT_EQ(count_type(58), 1);
    EXPECT_EQ(text_of(frames()[0]), "CMD=SCENEKEYLOCK\nSCENEKEYLOCK=OFF");
    EXPECT_FALSE(lock->is_checked());  // optimistic until the mixer answers
    // The link's system-text handler reaches the page.
    ASSERT_NE(link_hooks().set_scene_key_lock, nullptr);
    // The click has just unchecked the button ahead of any answer. The report through the hook
    // checks it again, so the mixer has the last word over the shown state.
    link_hooks().set_scene_key_lock(true);
    EXPECT_TRUE(lock->is_checked());
    frames().clear();
    set_scene_key_lock(false);
    click(SCENE_BTN_LOCK);
    EXPECT_EQ(text_of(frames()[0]), "CMD=SCENEKEYLOCK\nSCENEKEYLOCK=ON");
}

TEST_F(ScenesPageTest, RenameWithAnEmptyTextGivesAnEmptyName) {
    open_scenes();
    tap(set_scene_row(1));
    click(SCENE_BTN_RENAME);
    ASSERT_TRUE(test_text_entry_pending());
    // An empty text is a valid name, not a cancel: it is stored as it is and the row goes blank
    // instead of keeping "Scene2".
    test_text_entry_type("");
    EXPECT_STREQ(scene_name_get(2), "");
    EXPECT_EQ(set_scene_row_name(1), "");
    // The mark for scene 2 sits at index 1, as the marks count from 0 while scene_name_get counts
    // from 1.
    EXPECT_TRUE(tracked_test(param_table().scene_name_write, 1));
    click(SCENE_BTN_RENAME);
    test_text_entry_type("Encore");
    EXPECT_STREQ(scene_name_get(2), "Encore");
    EXPECT_EQ(set_scene_row_name(1), "Encore");
}

TEST_F(ScenesPageTest, RenameIsRefusedWhileACallIsWatched) {
    open_scenes();
    tap(set_scene_row(1));
    click(SCENE_BTN_CALL);
    click(SCENE_BTN_RENAME);
    // A row is selected, so the refusal comes from the watched call and not from a missing
    // selection.
    EXPECT_FALSE(test_text_entry_pending());
}

TEST_F(ScenesPageTest, SceneNamesFromTheMixerReachTheRows) {
    open_scenes();
    param_table().scene_names[9][0] = 0;
    // The hook counts scenes from 1, so 10 lands in row 9. The numbers 13 and 0 below lie just
    // outside the rows; 0 must not end up in the first row, which keeps "Scene1".
    ui_hooks().scene_name_changed(10, "Late Show");
    EXPECT_EQ(set_scene_row_name(9), "Late Show");
    ui_hooks().scene_name_changed(13, "Hidden");  // only twelve rows
    ui_hooks().scene_name_changed(0, "None");
    EXPECT_EQ(set_scene_row_name(0), "Scene1");
}

TEST_F(ScenesPageTest, ExportStartsFromTheSelectedRowAndOnlyOnce) {
    open_scenes();
    tap(set_scene_row(4));
    click(SCENE_BTN_EXPORT);
    EXPECT_TRUE(scene_transfer_running());
    EXPECT_EQ(scene_export_state().scene, 5);
    EXPECT_EQ(test_busy_text(), "EXPORT FROM SCENE 5...");
    // The first tick of the transfer sends one read request and no more, seen as a single frame of
    // type 90.
    scene_transfer_tick();
    int reads = count_type(90);
    EXPECT_EQ(reads, 1);
    tap(set_scene_row(6));
    // Selecting another row does not redirect a running export, and a second start is refused
    // without touching the state, which still names scene 5.
    EXPECT_FALSE(scene_export_start(7));
    EXPECT_EQ(scene_export_state().scene, 5);
}

TEST_F(ScenesPageTest, ImportRemembersTheTargetAndDropsAnOldText) {
    open_scenes();
    // A text left over from before must not be taken for the file the user is about to choose, so
    // pressing IMPORT has to empty the queue.
    scene_text_queue("stale");
    tap(set_scene_row(6));
    click(SCENE_BTN_IMPORT);
    EXPECT_EQ(scene_import_target(), 7);
    EXPECT_FALSE(scene_text_pending());
}

TEST_F(ScenesPageTest, PollTimerLivesWhileThePageIsShown) {
    open_scenes();
    EXPECT_TRUE(set_scene_poll_active());
    // The page can go out of sight in two ways, by another menu entry and by another tab; both
    // must stop the polling, and coming back must start it again. Entry 6 is not shown in a normal
    // start, so it is chosen by a call and not by a tap.
    setting_select(6);  // another entry of the menu
    settle();
    ASSERT_EQ(setting_shown_type(), 31);
    EXPECT_FALSE(set_scene_poll_active());
    tap(setting_entry(1));
    settle();
    EXPECT_TRUE(set_scene_poll_active());
    tap(brief_cont_tab(0));  // away from the settings menu
    settle();
    EXPECT_FALSE(set_scene_poll_active());
    tap(brief_cont_tab(BRIEF_TAB_SYSTEM));
    settle();
    EXPECT_TRUE(set_scene_poll_active());
}

namespace {
// Types a path into the newest visible file dialog and accepts it.
bool accept_dialog(const QString& path) {
    // Keeps the last visible match, so a closed dialog that still hangs under the window is passed
    // over. With no visible dialog the result is false, and the caller's ASSERT reports it.
    QFileDialog* d = nullptr;
    for (QFileDialog* f : driver_window()->findChildren<QFileDialog*>())
        if (f->isVisible()) d = f;
    // Qt's own file dialog names its line edit "fileNameEdit"; a dialog drawn by the platform
    // would have no such child, and the helper would return false.
    auto* edit = d ? d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!edit) return false;
    edit->setText(path);
    // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
    // virtual, so QFileDialog's version still runs and takes over the typed path.
    static_cast<QDialog*>(d)->accept();
    settle();
    return true;
}
}  // namespace

TEST_F(ScenesPageTest, ExportFileThatCannotBeWrittenSaysSo) {
    open_scenes();  // installs the hooks
    // Only opens the dialog and returns; the file is written once a path has been accepted, so the
    // failure can show no earlier than after accept_dialog.
    ASSERT_TRUE(dialog_save("{}"));
    settle();
    // Nothing can be created under /proc, not even by root.
    ASSERT_TRUE(accept_dialog(QStringLiteral("/proc/quvar_scene_test.scn")));
    EXPECT_TRUE(test_toast_visible());
    EXPECT_EQ(test_toast_text(), "EXPORT SCENE FAIL!");
    EXPECT_EQ(test_toast_color(), QColor(255, 0, 0));
}

// A write that fails part way (the disk fills up) leaves the file the user
// agreed to replace as it was, and no half-written file beside it.
TEST_F(ScenesPageTest, FailedSaveKeepsTheReplacedFileWhole) {
    open_scenes();  // installs the scramble hook
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const QString dir = QDir::tempPath() + QStringLiteral("/quvar_scene_save_%1").arg(getpid());
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/show.scn");
    const QByteArray old_bytes("the earlier scene file");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(old_bytes);
    }
    // A file size limit stands in for a full disk: writes past it fail.
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // Starts from the old limits and lowers only the soft one. The hard limit stays, so the old
    // value can be put back without special rights.
    rlimit small = old_limit;
    small.rlim_cur = 4096;
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write call returns an error instead, and that is the case under test.
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // 64 KiB is sixteen times the limit of 4096 bytes, so a first part can be written before the
    // failure comes.
    std::string text(64 * 1024, 'x');
    bool written = scene_file_write(path.toLocal8Bit().constData(), text.data(), text.size());
    // The limit goes back before any check, as it holds for the whole process and a failed ASSERT
    // would otherwise leave it in force. The signal handler follows second, so no write meets the
    // limit with the default handler.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(written);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old_bytes);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("show.scn")});
    // A write that fits replaces the file whole.
    std::string small_text = "{\"num\":1}";
    ASSERT_TRUE(scene_file_write(path.toLocal8Bit().constData(), small_text.data(), small_text.size()));
    // An open QFile cannot be opened again, and this one may still refer to the file that was
    // replaced. Closing and opening by path reaches the new one.
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray back = f.readAll();
    // The file holds scrambled bytes. The same function run over them a second time, in place,
    // gives the text back.
    scene_scramble(reinterpret_cast<uint8_t*>(back.data()), size_t(back.size()));
    EXPECT_EQ(back.toStdString(), small_text);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("show.scn")});
    QDir(dir).removeRecursively();
}

// The import preview reads the target scene first; when that read fails,
// the message speaks of the import, not of an export.
TEST_F(ScenesPageTest, FailedReadOfTheImportTargetSaysImport) {
    open_scenes();
    tap(set_scene_row(6));
    click(SCENE_BTN_IMPORT);
    // The source only has to be a well-formed scene. It is sealed after it is cleared, because the
    // seal is counted from the data.
    auto src = std::make_unique<SceneBuffer>();
    scene_buffer_clear(*src);
    scene_buffer_seal(*src);
    std::string text = scene_file_json(*src, 1);
    scene_text_queue(text.c_str());
    // The first poll finds the queued text and starts to read the target, scene 7, instead of
    // showing a preview at once.
    scene_preview_poll();
    ASSERT_TRUE(scene_preview_reading());
    // At most 1000 rounds of 10 ms, which is 10 seconds on the driven clock. The bound makes a
    // transfer that never gives up fail the checks below instead of hanging the run.
    for (int i = 0; i < 1000 && scene_transfer_running(); ++i) {  // the mixer never answers
        clock_advance_ms(10);
        scene_transfer_tick();
    }
    // The transfer has ended by itself; it takes another poll for the preview to notice that and
    // show its message.
    scene_preview_poll();
    EXPECT_FALSE(scene_preview_reading());
    EXPECT_TRUE(test_toast_visible());
    EXPECT_EQ(test_toast_text(), "IMPORT SCENE FAIL: TARGET SCENE NOT READ!");
    EXPECT_EQ(test_toast_color(), QColor(255, 0, 0));
    // A plain export still says export.
    test_toast_hide();
    ASSERT_TRUE(scene_export_start(2));
    for (int i = 0; i < 1000 && scene_transfer_running(); ++i) {
        clock_advance_ms(10);
        scene_transfer_tick();
    }
    EXPECT_EQ(test_toast_text(), "EXPORT SCENE FAIL!");
}

TEST_F(ScenesPageTest, OpenReadsUpTo1MiBAndQueuesTheUnscrambledText) {
    open_scenes();
    const QString path = QDir::tempPath() + QStringLiteral("/quvar_scene_open_%1.scn").arg(getpid());
    // The two sizes sit on both sides of the limit: 1048576 bytes are still read, 1048577 are
    // refused with nothing queued.
    for (qint64 size : {qint64(1) << 20, (qint64(1) << 20) + 1}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray bytes(size, 'a');
        // Scrambled before writing, so that the reader's unscrambling must give back a text of
        // nothing but the letter a.
        scene_scramble(reinterpret_cast<uint8_t*>(bytes.data()), size_t(bytes.size()));
        f.write(bytes);
        f.close();
        scene_text_queue(nullptr);
        bool ok = scene_file_read(path.toLocal8Bit().constData());
        std::string text;
        bool queued = scene_text_take(&text);
        if (size <= (1 << 20)) {
            EXPECT_TRUE(ok);
            ASSERT_TRUE(queued);
            EXPECT_EQ(text.size(), size_t(size));
            EXPECT_EQ(text.find_first_not_of('a'), std::string::npos);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_FALSE(queued);
        }
    }
    QFile::remove(path);
}
