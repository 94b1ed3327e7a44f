// Phone mixes (the system page's PHONE MIXES entry): the engineer's side of
// the musicians' phone page. On/off and port, the lock of every phone, the
// page's address with a QR code, and per AUX mix: allowed, its PIN (typed
// into a secret entry, kept only as a salted hash) and the phones on it,
// each with a DROP button.
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/i18n.h"
#include "pages/system/sys_ui.h"
#include "pages/system/system_pages.h"
#include "protocol/link.h"
#include "remote/phone_server.h"
#include "remote/remote_qr.h"
#include "remote/remote_scope.h"
#include "shell/page.h"
#include "shell/text_entry.h"
#include "shell/toast.h"

namespace {

constexpr uint16_t kRed = 0xF800;
constexpr uint16_t kGrey = 0x9CF3;
constexpr uint16_t kYellow = 0xFFE0;
constexpr int kRowH = 34;
constexpr int kPhoneRows = 8;  // phones listed for the selected mix
// Room for the QR code in pixels. qr_image rounds down to whole pixels per module, so the picture
// is often a little smaller.
constexpr int kQrPx = 200;

// One row per AUX bus, at the index of its aux. Rows of buses that are not offered are hidden, not
// removed.
struct MixRow {
    int aux = -1;
    Box* row = nullptr;
    SysButton* name = nullptr;  // selects the mix
    SysButton* allowed = nullptr;
    Label* pin = nullptr;
    Label* count = nullptr;
};

struct PhoneRow {
    Box* row = nullptr;
    Label* address = nullptr;
    SysButton* drop = nullptr;
    // The phone now shown in this row, -1 for none. refresh() hands the rows out again each time,
    // so a row does not belong to one phone.
    int id = -1;
};

// The page's widgets and what was last shown. The widgets belong to the page, so the bare pointers
// are good only while page is not null, which is what the functions called from outside test
// first.
struct MixesPage {
    QPointer<QWidget> page;
    SysButton* on = nullptr;
    Label* port = nullptr;
    SysButton* lock = nullptr;
    Box* list = nullptr;
    MixRow rows[REMOTE_MIX_COUNT];
    // The mask at the last refresh, which mixes_param_changed compares with the present one. -1
    // until the first refresh.
    int offered_mask = -1;
    int selected = -1;  // aux of the selected mix
    Label* url = nullptr;
    Image* qr = nullptr;
    // The text the present QR picture was made from, so that it is not drawn again at every timer
    // tick.
    QString qr_text;
    Label* phones_title = nullptr;
    PhoneRow phones[kPhoneRows];
    Label* phones_more = nullptr;
    QTimer* timer = nullptr;
};
MixesPage g_mx;

void refused(const char* why) { toast_show(tr(why), kRed, 3000, nullptr, false); }

// Bit a is set when AUX a is offered: buses 0 and 2 give 1 + 4 = 5. The number of mixes must stay
// within the bits of an int.
int offered_mask() {
    int m = 0;
    for (int a = 0; a < REMOTE_MIX_COUNT; ++a)
        if (remote_mix_offered(a)) m |= 1 << a;
    return m;
}

void save() {
    // A failed save is only reported. The changed settings stay in force in memory.
    if (!phones_settings_save()) refused("The phone settings could not be saved.");
}

// A QR image with a quiet zone of four modules, each module whole pixels.
QImage qr_image(const QString& text) {
    const RemoteQr q = remote_qr(text.toUtf8().constData());
    // A width of 0 means there is no code to draw, and the caller gets a null image.
    if (q.width == 0) return QImage();
    // Four modules of margin on each side. A code 25 modules wide needs 33, so each module is 200
    // / 33 = 6 px and the image 198 px. Above 200 modules the scale stays at 1 and the image grows
    // past kQrPx.
    const int modules = q.width + 8;
    const int scale = kQrPx / modules > 0 ? kQrPx / modules : 1;
    QImage img(modules * scale, modules * scale, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int y = 0; y < q.width; ++y)
        for (int x = 0; x < q.width; ++x)
            if (q.at(x, y))
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) img.setPixel((x + 4) * scale + dx, (y + 4) * scale + dy, 0xFF000000);
    return img;
}

// "AUX3" or "AUX1/AUX2" as the phones show it, with the bus number in front
// of a user's name so the engineer knows which bus it is.
QString mix_caption(int aux) {
    const QString name = QString::fromUtf8(remote_mix_name(aux));
    // aux counts from 0, so bus 2 named "Drums" reads "AUX3  Drums". The number is filled in
    // before the name, so a "%1" inside a user's name is left alone.
    return name.startsWith(QLatin1String("AUX")) ? name : QStringLiteral("AUX%1  %2").arg(aux + 1).arg(name);
}

void refresh();

// ---- the engineer's actions ----

void on_clicked() {
    RemoteSettings& s = phones_settings();
    // The running server decides which way the button goes, not the saved enabled flag, which is
    // then set to match what happened.
    if (phones_server()) {
        phones_stop();
        s.enabled = false;
    } else {
        const QString addr = phones_local_address(link_state().peer_addr);
        // phones_start returns 0 when it could not start on this port.
        if (phones_start(addr, uint16_t(s.port)) == 0) {
            // The number is put in by text replacement, so the translated sentence is never used
            // as a format string.
            QString t = sys_tr("Port %d cannot be used on this machine.");
            t.replace(QLatin1String("%d"), QString::number(s.port));
            toast_show(t.toUtf8().constData(), kRed, 3000, nullptr, false);
            s.enabled = false;
        } else {
            s.enabled = true;
        }
    }
    save();
    refresh();
}

void port_done(QWidget*, int, uint8_t, void*, const char* text) {
    char* end = nullptr;
    // Null or empty text leaves end null and is refused below. So is "8080x", where end stops at
    // the x, and a number too large for long, which strtol limits to a value far above 65535. What
    // passes fits the uint16_t casts.
    const long v = text && text[0] ? strtol(text, &end, 10) : 0;
    if (!end || *end != '\0' || v < 1024 || v > 65535) {
        refused("The port must be a number from 1024 to 65535.");
        return;
    }
    RemoteSettings& s = phones_settings();
    // The same port again needs neither a restart of the server nor a save.
    if (v == s.port) return;
    const int old = s.port;
    s.port = int(v);
    if (phones_server()) {
        // A copy, needed twice: for the new port and, if that is refused, for going back to the
        // old one. It must not depend on the server that is being restarted.
        const QString addr = phones_server()->address();
        if (phones_start(addr, uint16_t(v)) == 0) {
            refused("This port cannot be used on this machine.");
            // The old port goes back into the settings before save() below, so a refused port is
            // never written to the file.
            s.port = old;
            phones_start(addr, uint16_t(old));
        }
    }
    save();
    refresh();
}

void lock_clicked() {
    phones_set_locked(!phones_locked());
    refresh();
}

void allowed_clicked(int aux) {
    RemoteSettings& s = phones_settings();
    // A PIN is needed only for switching a mix on. Switching it off works in any case.
    if (!s.mix[aux].allowed && !s.mix[aux].has_pin) {
        refused("Set a PIN for this mix first.");
        return;
    }
    s.mix[aux].allowed = !s.mix[aux].allowed;
    save();
    phones_settings_changed();
    refresh();
}

// The typed PIN goes straight into the hash; the entry wipes its copies.
void pin_done(QWidget*, int aux, uint8_t, void*, const char* text) {
    // aux is the number given to text_entry_open when the PIN field was clicked. It is checked
    // before it is used as an index.
    if (aux < 0 || aux >= REMOTE_MIX_COUNT) return;
    // Checked before anything is stored, so a refused PIN leaves the old hash in force.
    if (!remote_pin_valid(text)) {
        refused("A PIN is 4 to 8 digits (0-9). The PIN was not changed.");
        return;
    }
    if (!remote_settings_set_pin(&phones_settings(), aux, text)) {
        refused("The PIN could not be stored.");
        return;
    }
    save();
    phones_settings_changed(aux);  // phones that came in with the old PIN
    refresh();
}

// ---- building ----

Label* caption(QWidget* parent, const char* text, int w, int px = 18, uint16_t color = kGrey) {
    Label* l = sys_label(parent, text, px, color);
    // A width of -1 leaves the label's width to the layout.
    if (w > 0) l->setFixedWidth(w);
    l->set_align(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

void build_top(QWidget* body) {
    Box* top = sys_box(body, SIZE_FULL, 44, FLEX_ROW, FLEX_START, FLEX_CENTER, 12);
    caption(top, "PHONE PAGE:", -1, 20, 0xFFFF);
    // The texts given here are only first values: refresh() sets the state and the caption from
    // the server.
    g_mx.on = sys_button(top, "OFF", 90, 40);
    g_mx.on->set_variant(SYS_VARIANT_GREEN);
    sys_on_click(g_mx.on, [] { on_clicked(); });
    caption(top, "PORT:", -1, 20, 0xFFFF);
    g_mx.port = sys_field(top, QString(), 110, 40);
    obj_add_click(g_mx.port, CLICK_CLICKED, [](QWidget* obj) {
        const QByteArray cur = QByteArray::number(phones_settings().port);
        // The entry starts with the present port and hands the typed text to port_done.
        text_entry_open(port_done, nullptr, obj, 0, TEXT_ENTRY_EMPTY_OK, nullptr, cur.constData());
    });
    g_mx.lock = sys_button(top, "LOCK ALL PHONES", 240, 40);
    sys_on_click(g_mx.lock, [] { lock_clicked(); });
}

void build_list(QWidget* parent) {
    g_mx.list = sys_panel(parent, -1, SIZE_CONTENT, FLEX_COLUMN, 3);
    obj_set_pad(g_mx.list, 10, 8, 10, 8);
    Box* head = sys_box(g_mx.list, SIZE_FULL, 24, FLEX_ROW, FLEX_START, FLEX_CENTER, 8);
    // The widths 250, 110, 140 and 110 and the gap of 8 are the same in the rows below. Change
    // both together or the headings no longer stand over their columns.
    caption(head, "MIX", 250, 16);
    caption(head, "ALLOWED", 110, 16);
    caption(head, "PIN", 140, 16);
    caption(head, "CONNECTED", 110, 16);
    // Rows are built for all buses, offered or not, so a change of links only shows or hides rows
    // and nothing is rebuilt.
    for (int a = 0; a < REMOTE_MIX_COUNT; ++a) {
        MixRow& r = g_mx.rows[a];
        r.aux = a;
        r.row = sys_box(g_mx.list, SIZE_FULL, kRowH, FLEX_ROW, FLEX_START, FLEX_CENTER, 8);
        r.name = sys_button(r.row, "", 250, kRowH, 18);
        r.name->label()->set_align(Qt::AlignLeft | Qt::AlignVCenter);
        // Selecting a mix changes only this page: it decides whose phones are listed at the side.
        sys_on_click(r.name, [a] {
            g_mx.selected = a;
            refresh();
        });
        r.allowed = sys_button(r.row, "NO", 110, kRowH, 18);
        r.allowed->set_variant(SYS_VARIANT_GREEN);
        sys_on_click(r.allowed, [a] { allowed_clicked(a); });
        r.pin = sys_field(r.row, QString(), 140, kRowH);
        r.pin->set_font_px(18);
        obj_add_click(r.pin, CLICK_CLICKED, [a](QWidget* obj) {
            // Starts empty, as only a hash of the old PIN is kept. The bus number a comes back to
            // pin_done as its aux.
            text_entry_open(pin_done, nullptr, obj, a, TEXT_ENTRY_EMPTY_OK | TEXT_ENTRY_SECRET, nullptr, "");
        });
        r.count = caption(r.row, "", 110, 18, 0xFFFF);
        r.count->set_align(Qt::AlignCenter);
    }
}

void build_side(QWidget* parent) {
    Box* side = sys_box(parent, 330, SIZE_CONTENT, FLEX_COLUMN, FLEX_START, FLEX_START, 10);
    Box* addr = sys_panel(side, SIZE_FULL, SIZE_CONTENT, FLEX_COLUMN, 6);
    obj_flex(addr, FLEX_COLUMN, FLEX_START, FLEX_CENTER, FLEX_START, 6);
    obj_set_pad(addr, 10, 10, 10, 10);
    g_mx.qr = new Image(addr);
    g_mx.qr->setFixedSize(kQrPx, kQrPx);
    g_mx.url = sys_label(addr, "", 18);
    g_mx.url->set_align(Qt::AlignCenter);
    obj_set_width(g_mx.url, SIZE_FULL);

    Box* ph = sys_panel(side, SIZE_FULL, SIZE_CONTENT, FLEX_COLUMN, 4);
    obj_set_pad(ph, 10, 8, 10, 8);
    g_mx.phones_title = caption(ph, "", -1, 18, kYellow);
    obj_set_width(g_mx.phones_title, SIZE_FULL);
    // A fixed set of rows that refresh() fills from the top and hides where no phone is left.
    for (int i = 0; i < kPhoneRows; ++i) {
        PhoneRow& p = g_mx.phones[i];
        p.row = sys_box(ph, SIZE_FULL, 32, FLEX_ROW, FLEX_SPACE_BETWEEN, FLEX_CENTER, 8);
        p.address = caption(p.row, "", 190, 18, 0xFFFF);
        p.drop = sys_button(p.row, "DROP", 100, 32, 18);
        // Captures the row, not the phone: the id is read at the click, so the button drops the
        // phone the row shows by then.
        sys_on_click(p.drop, [i] {
            if (g_mx.phones[i].id >= 0) phones_drop(g_mx.phones[i].id);
            refresh();
        });
    }
    g_mx.phones_more = caption(ph, "", -1, 16, kGrey);
}

// ---- showing ----

void refresh() {
    // Reads everything anew from the settings and the server, so it can be called at any time and
    // in any number. It does nothing while there is no page.
    if (!g_mx.page) return;
    const RemoteSettings& s = phones_settings();
    const bool running = phones_server() != nullptr;
    g_mx.on->set_checked(running);
    g_mx.on->set_text(sys_tr(running ? "ON" : "OFF"));
    g_mx.port->set_text(QString::number(s.port));
    g_mx.lock->set_checked(phones_locked());

    const int mask = offered_mask();
    // A mix that is no longer offered loses the selection, and the loop below gives it to the
    // first one shown. With mask 5 and bus 1 selected, the selection moves to bus 0.
    if (g_mx.selected < 0 || !(mask & (1 << g_mx.selected))) g_mx.selected = -1;
    const std::vector<RemoteClientInfo> clients = phones_clients();
    for (int a = 0; a < REMOTE_MIX_COUNT; ++a) {
        MixRow& r = g_mx.rows[a];
        const bool shown = (mask & (1 << a)) != 0;
        r.row->setVisible(shown);
        if (!shown) continue;
        // Must come before set_checked below, so that the newly selected row is marked in this
        // same pass.
        if (g_mx.selected < 0) g_mx.selected = a;
        r.name->set_text(mix_caption(a));
        r.name->set_checked(a == g_mx.selected);
        r.allowed->set_checked(s.mix[a].allowed);
        r.allowed->set_text(sys_tr(s.mix[a].allowed ? "YES" : "NO"));
        r.pin->set_text(sys_tr(s.mix[a].has_pin ? "PIN SET" : "NO PIN"));
        int n = 0;
        // The comparison counts as 1 or 0, so n ends as the number of phones on this bus.
        for (const RemoteClientInfo& c : clients) n += c.aux == a;
        r.count->set_text(QString::number(n));
    }
    g_mx.offered_mask = mask;

    const QString url = phones_url();
    // Draws again when the address changed, or when the picture does not fit the state: missing
    // while the server runs, or still there while it is off.
    if (url != g_mx.qr_text || g_mx.qr->image().isNull() == running) {
        g_mx.qr_text = url;
        g_mx.qr->set_image(running ? qr_image(url) : QImage());
    }
    g_mx.qr->setVisible(running);
    g_mx.url->set_text(running ? url : sys_tr("The phone page is off."));

    QString title = sys_tr("PHONES ON %s");
    title.replace(QLatin1String("%s"), g_mx.selected >= 0 ? mix_caption(g_mx.selected) : QString());
    g_mx.phones_title->set_text(title);
    int shown = 0, more = 0;
    for (const RemoteClientInfo& c : clients) {
        if (c.aux != g_mx.selected) continue;
        // With 11 phones on the mix, 8 get a row and the other 3 are only counted for the "and 3
        // more" line.
        if (shown == kPhoneRows) {
            ++more;
            continue;
        }
        PhoneRow& p = g_mx.phones[shown++];
        p.id = c.id;
        p.address->set_text(QString::fromStdString(c.address));
    }
    for (int i = 0; i < kPhoneRows; ++i) {
        g_mx.phones[i].row->setVisible(i < shown);
        // Forget the phone that was here, so that a hidden row no longer names one to drop.
        if (i >= shown) g_mx.phones[i].id = -1;
    }
    QString m;
    if (more > 0) {
        m = sys_tr("and %d more");
        m.replace(QLatin1String("%d"), QString::number(more));
    } else if (shown == 0) {
        m = sys_tr("No phone on this mix.");
    }
    // The text stays empty with one to eight phones, and the label is then hidden.
    g_mx.phones_more->set_text(m);
    g_mx.phones_more->setVisible(!m.isEmpty());
}

void mixes_create(QWidget* page, int) {
    page_fill(page);
    // Start from a clean state before building: the build functions fill g_mx, and refresh() works
    // only once page is set.
    g_mx = MixesPage{};
    g_mx.page = page;
    obj_flex(page, FLEX_COLUMN, FLEX_START, FLEX_START, FLEX_START, 10);
    build_top(page);
    Box* main = sys_box(page, SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_START, FLEX_START, 12);
    build_list(main);
    build_side(main);
    // The phones come and go on their own: the list follows while shown.
    g_mx.timer = new QTimer(page);
    g_mx.timer->setInterval(500);
    // The timer is a child of the page and ends with it. While the page is hidden the ticks do
    // nothing.
    QObject::connect(g_mx.timer, &QTimer::timeout, [] {
        if (g_mx.page && g_mx.page->isVisible()) refresh();
    });
    g_mx.timer->start();
    // The widgets go with the page. The reset drops the pointers to them, and later calls find
    // page null and return.
    QObject::connect(page, &QObject::destroyed, [] { g_mx = MixesPage{}; });
}

// Catches up at once with what changed while the page was hidden, without waiting for the next
// tick.
void mixes_enter(QWidget*) { refresh(); }
void mixes_set_argument(QWidget*, int32_t) { refresh(); }
// Links and names change the list of mixes.
void mixes_param_changed(QWidget*, ParamId, uint16_t, int) {
    // Called for parameters of any kind, so the full refresh is kept for those that change which
    // mixes are offered. New names come through mixes_name_changed.
    if (g_mx.page && offered_mask() != g_mx.offered_mask) refresh();
}
void mixes_name_changed(QWidget*, int, const char*) { refresh(); }

// The entries are matched by position, so each nullptr holds the place of a hook this page does
// not use.
const PageOps kPhoneMixes = {PAGE_PHONE_MIXES, "phone_mixes", mixes_create, nullptr, mixes_enter,
                             mixes_set_argument, nullptr, nullptr, nullptr, mixes_param_changed,
                             mixes_name_changed, nullptr};

}  // namespace

const PageOps* phone_mixes_ops() { return &kPhoneMixes; }

// Null when the page does not exist or the index is outside the rows of that kind. Widgets that
// exist once ignore the index.
QWidget* phone_mixes_widget(PhoneMixesWidget w, int index) {
    if (!g_mx.page) return nullptr;
    const bool mix = index >= 0 && index < REMOTE_MIX_COUNT;
    const bool phone = index >= 0 && index < kPhoneRows;
    switch (w) {
    case PHM_ON: return g_mx.on;
    case PHM_PORT: return g_mx.port;
    case PHM_LOCK: return g_mx.lock;
    case PHM_URL: return g_mx.url;
    case PHM_QR: return g_mx.qr;
    case PHM_MIX_ROW: return mix ? g_mx.rows[index].row : nullptr;
    case PHM_MIX_NAME: return mix ? g_mx.rows[index].name : nullptr;
    case PHM_MIX_ALLOWED: return mix ? g_mx.rows[index].allowed : nullptr;
    case PHM_MIX_PIN: return mix ? g_mx.rows[index].pin : nullptr;
    case PHM_MIX_COUNT: return mix ? g_mx.rows[index].count : nullptr;
    case PHM_PHONES_TITLE: return g_mx.phones_title;
    case PHM_PHONE_ADDRESS: return phone ? g_mx.phones[index].address : nullptr;
    case PHM_PHONE_DROP: return phone ? g_mx.phones[index].drop : nullptr;
    case PHM_PHONES_MORE: return g_mx.phones_more;
    }
    return nullptr;
}

void phone_mixes_refresh_now() { refresh(); }
