// Network page: the mixer's wired LAN and its Wi-Fi (access point or station
// that joins a scanned network). Settings go out as key=value commands and
// take effect after the mixer restarts.
#include <QFontMetrics>
#include <QPointer>
#include <cstring>

#include "core/i18n.h"
#include "pages/system/sys_ui.h"
#include "pages/system/system_pages.h"
#include "protocol/frame.h"
#include "protocol/kv_text.h"
#include "protocol/link.h"
#include "protocol/systext.h"
#include "shell/page.h"
#include "shell/res_image.h"
#include "shell/stack.h"
#include "shell/text_entry.h"
#include "shell/toast.h"
#include "window.h"
#include "widgets/list_view.h"

namespace {

constexpr const char* kIconDown = "res/setting/png_icon_wifi_disconn.png";
constexpr const char* kIconUp = "res/setting/png_icon_wifi_conn.png";
// The longest key plus its terminating zero.
constexpr int kWifiBuf = WIFI_KEY_MAX + 1;

// The order carries meaning. The address fields come first, so is_address needs one comparison,
// and each section is a run of four in the order IP, mask, gateway, DNS, which loops, captions and
// commands rely on. F_COUNT must stay last, as it sizes the fields array.
enum FieldId { F_LAN_IP, F_LAN_MASK, F_LAN_GW, F_LAN_DNS, F_STA_IP, F_STA_MASK, F_STA_GW, F_STA_DNS, F_AP_SSID, F_AP_KEY, F_SSID_KEY, F_COUNT };

// State of the one network page. A null page means that none exists, which the functions fed by
// the mixer test first. The plain pointers are valid only between net_create and the page's
// destroyed signal, where the whole struct is reset.
struct NetPage {
    QPointer<QWidget> page;
    Box* warning = nullptr;
    SysButton* warning_ok = nullptr;
    SysButton* lan_dhcp = nullptr;
    SysButton* sta_dhcp = nullptr;
    Label* fields[F_COUNT] = {};
    SysButton* lan_ok = nullptr;
    SysButton* tab_ap = nullptr;
    SysButton* tab_sta = nullptr;
    Box* wifi_state = nullptr;
    Image* wifi_icon = nullptr;
    // The last state given to set_wifi_state, kept because the icon cannot be asked for it.
    bool wifi_up = false;
    QWidget* views = nullptr;
    Box* ap_view = nullptr;
    Box* sta_view = nullptr;
    SysButton* ap_ok = nullptr;
    Label* ap_ip = nullptr;
    Label* ap_url = nullptr;
    Label* sta_ssid = nullptr;
    SysButton* sta_ok = nullptr;
    Box* ssid_panel = nullptr;
    SysButton* ssid_refresh = nullptr;
    ListView* ssid_list = nullptr;
    SysButton* ssid_cancel = nullptr;
    SysButton* ssid_ok = nullptr;
    // The two real keys; their Labels hold only stars. Both buffers have the same size, which
    // field_done and wipe_key count on when they pick one by pointer.
    char ap_key[kWifiBuf] = {};
    char ssid_key[kWifiBuf] = {};
};
NetPage g_net;

bool is_address(int f) { return f <= F_STA_DNS; }
// For these fields the Label's text is a mask and must not be taken as the value.
bool is_secret(int f) { return f == F_AP_KEY || f == F_SSID_KEY; }

// Keeps the caption in step with the checked state. The address fields do not follow by
// themselves: update_controls has to run afterwards.
void set_switch(SysButton* b, bool on) {
    b->set_checked(on);
    b->set_text(sys_tr(on ? "ON" : "OFF"));
}

// Derives which fields are enabled and which view shows from the two switches and the AP tab
// alone, so it can be called after any change. It reads nearly every part of the page, so all
// builders must have run.
void update_controls() {
    bool lan = g_net.lan_dhcp->is_checked();
    bool sta = g_net.sta_dhcp->is_checked();
    // With automatic addresses on, the four fields of that section are locked against typing.
    for (int f = F_LAN_IP; f <= F_LAN_DNS; ++f) sys_field_set_enabled(g_net.fields[f], !lan);
    for (int f = F_STA_IP; f <= F_STA_DNS; ++f) sys_field_set_enabled(g_net.fields[f], !sta);
    bool ap = g_net.tab_ap->is_checked();
    stack_show(g_net.views, ap ? g_net.ap_view : g_net.sta_view);
    // The Wi-Fi icon, which opens the SSID panel, belongs to the station tab only.
    g_net.wifi_state->setVisible(!ap);
    for (int f : {F_AP_SSID, F_AP_KEY, F_SSID_KEY}) obj_set_clickable(g_net.fields[f], true);
}

// Both buttons are set on each call, so exactly one is checked; update_controls looks at the AP
// one alone.
void select_tab(bool ap) {
    g_net.tab_ap->set_checked(ap);
    g_net.tab_sta->set_checked(!ap);
    update_controls();
}

// The new state is the opposite of the present one. Switching on overwrites the section's four
// addresses with zeros: first = F_STA_IP, which is 4, covers fields 4 to 7. Switching off does not
// bring the old addresses back.
void dhcp_toggled(SysButton* sw, int first) {
    bool on = !sw->is_checked();
    set_switch(sw, on);
    if (on)
        for (int f = first; f < first + 4; ++f) g_net.fields[f]->set_text(QStringLiteral("0.0.0.0"));
    update_controls();
}

void set_wifi_state(bool up) {
    g_net.wifi_up = up;
    g_net.wifi_icon->set_image(res_image(up ? kIconUp : kIconDown));
    g_net.wifi_icon->set_recolor(color_565(up ? 0x07E0 : 0xF800));
}

void secret_show(int f, const char* buf) {
    g_net.fields[f]->set_text(QString(static_cast<int>(strlen(buf)), QLatin1Char('*')));
}

const char* const kAddressCaptions[4] = {"IP address:", "Subnet mask:", "Gateway:", "DNS:"};

// Works for both sections because each has four fields in caption order: F_STA_GW is 6, 6 % 4 is
// 2, and that is "Gateway:".
const char* address_caption(int f) { return kAddressCaptions[(f - F_LAN_IP) % 4]; }

// A text that is not an address leaves the field as it was, and the toast
// names the field: a silent revert looks like a setting that was taken.
void refuse_address(int f) {
    const QString msg = sys_tr(address_caption(f)) + QLatin1Char(' ') +
                        sys_tr("Not an address: four numbers from 0 to 255 with dots between them.");
    toast_show(msg.toUtf8().constData(), 0xF800, 3000, nullptr, true);
}

// Receives the accepted text of every field on the page, told apart by f: an address, the access
// point's SSID or a key. A refused text leaves the field and its buffer as they were.
void field_done(QWidget*, int f, uint8_t, void*, const char* text) {
    // f indexes the fields array below.
    if (f < 0 || f >= F_COUNT) return;
    if (is_address(f)) {
        // Two steps, because the messages differ: first whether the text can be sent at all, then
        // whether it reads as an IPv4 address.
        KvTextError e = kv_text_check(text, strlen(text), IPV4_TEXT_MAX);
        if (sys_text_refused_in(address_caption(f), e, KV_FIELD_ADDRESS)) return;
        if (ipv4_valid(text)) g_net.fields[f]->set_text(QString::fromUtf8(text));
        else refuse_address(f);
        return;
    }
    if (f == F_AP_SSID) {
        if (!sys_text_ok(KV_FIELD_SSID, text)) return;
        g_net.fields[f]->set_text(QString::fromUtf8(text));
        return;
    }
    // Keys: the length rule is checked at OK; here only what can never be sent.
    if (sys_text_refused(kv_text_check(text, strlen(text), WIFI_KEY_MAX), KV_FIELD_WIFI_KEY)) return;
    char* buf = f == F_AP_KEY ? g_net.ap_key : g_net.ssid_key;
    // buf is a pointer here, so sizeof would give the pointer's size and not the buffer's.
    snprintf(buf, kWifiBuf, "%s", text);
    secret_show(f, buf);
}

// A key opens with an empty entry, since its Label holds stars that would otherwise be edited and
// stored as the key. Other fields open with their present text.
void field_clicked(QWidget* obj, int f) {
    QByteArray cur = is_secret(f) ? QByteArray() : g_net.fields[f]->text().toUtf8();
    uint16_t flags = TEXT_ENTRY_EMPTY_OK | (is_secret(f) ? TEXT_ENTRY_SECRET : 0);
    text_entry_open(field_done, nullptr, obj, f, flags, nullptr, cur.constData());
}

// Returns a QByteArray that owns the bytes. Keep it in a variable while its constData() is in use.
QByteArray text_of(int f) { return g_net.fields[f]->text().toUtf8(); }

// Meant for the two key fields only: any other id would wipe the SSID panel's key and empty that
// other field.
void wipe_key(int f) {
    char* buf = f == F_AP_KEY ? g_net.ap_key : g_net.ssid_key;
    secret_wipe(buf, kWifiBuf);
    g_net.fields[f]->set_text(QString());
}

// The four address texts of a section as they will be sent. A text the
// mixer reported may hold anything: the first one that cannot be sent is
// named in a toast and nothing goes out.
bool addresses_of(int first, QByteArray out[4]) {
    for (int k = 0; k < 4; ++k) {
        out[k] = text_of(first + k);
        KvTextError e = kv_text_check(out[k].constData(), size_t(out[k].size()), IPV4_TEXT_MAX);
        // On false the entries after the refused one are still empty, so out must not be used.
        if (sys_text_refused_in(kAddressCaptions[k], e, KV_FIELD_ADDRESS)) return false;
    }
    return true;
}

// Speaks up only on failure. A result of 0 says that the command went out; the "saved" popup comes
// separately through network_saved.
void sent_or_said(int rc) {
    if (rc != 0) sys_popup("The settings could not be sent.", 0xF800);
}

void lan_ok() {
    QByteArray v[4];
    if (!addresses_of(F_LAN_IP, v)) return;
    sent_or_said(kv_cmd_network_eth(g_net.lan_dhcp->is_checked() ? "on" : "off", v[0].constData(),
                                    v[1].constData(), v[2].constData(), v[3].constData()));
}

// Sends the station's addressing only. The network to join and its key go out from ssid_ok.
void sta_ok() {
    QByteArray v[4];
    if (!addresses_of(F_STA_IP, v)) return;
    sent_or_said(kv_cmd_wifi_sta_addr(g_net.sta_dhcp->is_checked() ? "on" : "off", v[0].constData(),
                                      v[1].constData(), v[2].constData(), v[3].constData()));
}

// The AP key is wiped whether it was sent or refused: the user types it again.
void ap_ok() {
    QByteArray ssid = text_of(F_AP_SSID);
    // The length is counted in bytes, and an empty key is too short as well. The checks form a
    // chain, so only the first failure is reported and nothing is sent.
    if (strlen(g_net.ap_key) < WIFI_KEY_MIN) sys_popup("Password must be at least 8 characters!", 0xF800);
    else if (sys_text_ok(KV_FIELD_SSID, ssid.constData()) && sys_text_ok(KV_FIELD_AP_KEY, g_net.ap_key))
        sent_or_said(kv_cmd_wifi_ap(ssid.constData(), g_net.ap_key));
    // Has to come after the command, which reads the key from this very buffer.
    wipe_key(F_AP_KEY);
}

// However the SSID panel closes, its key goes with it.
void ssid_panel_close() {
    g_net.ssid_panel->hide();
    wipe_key(F_SSID_KEY);
}

// Joins the selected network. With nothing selected it sends nothing and only closes the panel.
void ssid_ok() {
    int sel = g_net.ssid_list->selected();
    ListItem* it = sel >= 0 ? g_net.ssid_list->item(sel) : nullptr;
    // A scanned name is the mixer's text: one with a line break or '=' could
    // never be joined safely and is refused like typed text.
    if (it && sys_text_ok(KV_FIELD_SSID, it->text) && sys_text_ok(KV_FIELD_WIFI_KEY, g_net.ssid_key)) {
        // Shown as soon as OK is pressed, without waiting for the mixer; a later STA_SSID value
        // replaces it.
        g_net.sta_ssid->set_text(QString::fromUtf8(it->text));
        sent_or_said(kv_cmd_wifi_sta_net(it->text, g_net.ssid_key));
    }
    // Runs after a refusal too, so the key has to be typed again on the next try.
    ssid_panel_close();
}

// Empties the list first, because network_on_ssid_list only adds names to what is there. The list
// stays empty until that call comes.
void scan_request() {
    g_net.ssid_list->clear();
    uint8_t f[FRAME_MAX];
    int n = frame_build(f, sizeof f, 56, nullptr, 0);
    // A result of 0 or less means there is no frame to send.
    if (n > 0) link_send(f, n);
}

// Builds a row and enters its Label in fields[f]. update_controls and network_on_key use these
// entries without a null test, so each FieldId needs one call of this while the page is built.
Label* field_row(QWidget* parent, const char* caption, int f, const char* initial) {
    Box* row = sys_box(parent, SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_SPACE_BETWEEN, FLEX_CENTER, 8);
    sys_label(row, caption);
    Label* l = sys_field(row, QString::fromUtf8(initial), 240);
    obj_add_click(l, CLICK_CLICKED, [f](QWidget* obj) { field_clicked(obj, f); });
    g_net.fields[f] = l;
    return l;
}

// first is the FieldId of the section's IP address; a press hands it to dhcp_toggled, which clears
// the four fields from there on.
SysButton* switch_row(QWidget* parent, int first) {
    Box* row = sys_box(parent, SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_SPACE_BETWEEN, FLEX_CENTER, 8);
    sys_label(row, "Obtain an IP address automatically", 18);
    SysButton* sw = sys_button(row, "OFF", 90, 40);
    sw->set_variant(SYS_VARIANT_GREEN);
    SysButton* self = sw;
    sys_on_click(sw, [self, first] { dhcp_toggled(self, first); });
    return sw;
}

// The four rows must follow the enum's order, since first + 1 is taken as the mask, first + 2 as
// the gateway and first + 3 as the DNS.
void address_rows(QWidget* parent, int first) {
    field_row(parent, "IP address:", first, "0.0.0.0");
    field_row(parent, "Subnet mask:", first + 1, "0.0.0.0");
    field_row(parent, "Gateway:", first + 2, "0.0.0.0");
    field_row(parent, "DNS:", first + 3, "8.8.8.8");
}

void build_lan(QWidget* row) {
    Box* lan = sys_panel(row, -1, SIZE_FULL, FLEX_COLUMN, 10);
    sys_label(lan, "LAN", 24);
    g_net.lan_dhcp = switch_row(lan, F_LAN_IP);
    address_rows(lan, F_LAN_IP);
    Box* foot = sys_box(lan, SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_END, FLEX_CENTER, 0);
    g_net.lan_ok = sys_button(foot, "OK", 140, 48);
    sys_on_click(g_net.lan_ok, [] { lan_ok(); });
}

// Builds the tab buttons, the Wi-Fi icon and the two views that the tabs switch between. Both
// views exist all the time, so values from the mixer reach the fields of the one that is not
// shown.
void build_wireless(QWidget* row) {
    Box* w = sys_panel(row, -1, SIZE_FULL, FLEX_COLUMN, 10);
    sys_label(w, "Wireless LAN", 24);
    Box* tabs = sys_box(w, SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_START, FLEX_CENTER, 8);
    g_net.tab_ap = sys_button(tabs, "AP", 140, 44);
    g_net.tab_sta = sys_button(tabs, "Station", 140, 44);
    sys_on_click(g_net.tab_ap, [] { select_tab(true); });
    sys_on_click(g_net.tab_sta, [] { select_tab(false); });
    g_net.wifi_state = new Box(tabs);
    obj_style_box(g_net.wifi_state, 64, 44, 6, 255, 0x3186, 4, 1);
    obj_flex(g_net.wifi_state, FLEX_ROW, FLEX_CENTER, FLEX_CENTER, FLEX_CENTER, 0);
    g_net.wifi_icon = new Image(g_net.wifi_state);
    obj_set_clickable(g_net.wifi_state, true);
    // The panel is looked up at the time of the click, because build_ssid_panel runs only after
    // this function.
    obj_add_click(g_net.wifi_state, CLICK_CLICKED, [](QWidget*) {
        g_net.ssid_panel->show();
        obj_move_foreground(g_net.ssid_panel);
    });

    g_net.views = stack_create(w);
    obj_set_height(g_net.views, -1);
    g_net.ap_view = sys_box(g_net.views, SIZE_FULL, SIZE_FULL, FLEX_COLUMN, FLEX_START, FLEX_START, 10);
    field_row(g_net.ap_view, "SSID:", F_AP_SSID, "");
    field_row(g_net.ap_view, "Password:", F_AP_KEY, "");
    g_net.ap_ip = sys_label(g_net.ap_view, "IP: ", 20);
    g_net.ap_url = sys_label(g_net.ap_view, "URL: ", 20);
    Box* af = sys_box(g_net.ap_view, SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_END, FLEX_CENTER, 0);
    g_net.ap_ok = sys_button(af, "OK", 140, 48);
    sys_on_click(g_net.ap_ok, [] { ap_ok(); });
    stack_add(g_net.views, g_net.ap_view);

    g_net.sta_view = sys_box(g_net.views, SIZE_FULL, SIZE_FULL, FLEX_COLUMN, FLEX_START, FLEX_START, 10);
    Box* sr = sys_box(g_net.sta_view, SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_SPACE_BETWEEN, FLEX_CENTER, 8);
    sys_label(sr, "SSID:");
    // A plain label: the name comes from a choice in the SSID panel or from the mixer, and cannot
    // be typed.
    g_net.sta_ssid = sys_label(sr, "", 20);
    g_net.sta_dhcp = switch_row(g_net.sta_view, F_STA_IP);
    address_rows(g_net.sta_view, F_STA_IP);
    Box* sf = sys_box(g_net.sta_view, SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_END, FLEX_CENTER, 0);
    g_net.sta_ok = sys_button(sf, "OK", 140, 48);
    sys_on_click(g_net.sta_ok, [] { sta_ok(); });
    stack_add(g_net.views, g_net.sta_view);
}

void build_ssid_panel(QWidget* page) {
    auto* layer = new Box(page);
    layer->set_floating_full(true);
    layer->style.bg = QColor(0, 0, 0, 153);
    obj_set_clickable(layer, true);
    obj_flex(layer, FLEX_COLUMN, FLEX_CENTER, FLEX_CENTER, FLEX_CENTER, 0);
    // A touch beside the panel counts as Cancel and drops the typed key.
    obj_add_click(layer, CLICK_CLICKED, [](QWidget*) { ssid_panel_close(); });
    Box* p = sys_panel(layer, 520, SIZE_CONTENT, FLEX_COLUMN, 10);
    obj_set_clickable(p, true);  // a touch on the panel does not close it
    Box* head = sys_box(p, SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_SPACE_BETWEEN, FLEX_CENTER, 8);
    sys_label(head, "SSID List:", 22);
    g_net.ssid_refresh = sys_button(head, "Refresh", 120, 40);
    sys_on_click(g_net.ssid_refresh, [] { scan_request(); });
    g_net.ssid_list = list_create(p);
    obj_attach(g_net.ssid_list);
    obj_set_width(g_net.ssid_list, SIZE_FULL);
    obj_set_height(g_net.ssid_list, 240);
    field_row(p, "Password:", F_SSID_KEY, "");
    Box* foot = sys_box(p, SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_SPACE_EVENLY, FLEX_CENTER, 8);
    g_net.ssid_cancel = sys_button(foot, "Cancel", 140, 48);
    g_net.ssid_ok = sys_button(foot, "OK", 140, 48);
    sys_on_click(g_net.ssid_cancel, [] { ssid_panel_close(); });
    sys_on_click(g_net.ssid_ok, [] { ssid_ok(); });
    layer->hide();
    g_net.ssid_panel = layer;
}

// The warning sits in a box of its own over the dimmed form; the box is as
// tall as its wrapped text in the current language.
void build_warning(QWidget* page) {
    constexpr int kBoxW = 760, kPad = 24;
    auto* w = new Box(page);
    w->set_floating_full(true);
    w->style.bg = QColor(0x12, 0x12, 0x18, 230);
    obj_set_clickable(w, true);
    obj_flex(w, FLEX_COLUMN, FLEX_CENTER, FLEX_CENTER, FLEX_CENTER, 0);
    auto* box = new Box(w);
    obj_style_box(box, kBoxW, SIZE_CONTENT, kPad, 255, 0x2104, 10, 2);
    box->style.border = color_565(0xFFE0);
    obj_flex(box, FLEX_COLUMN, FLEX_START, FLEX_CENTER, FLEX_CENTER, 20);
    auto* t = sys_label(box,
                        "Warning:\n    If you set incorrect network parameters, you will not be able to connect to "
                        "this device.\n    However, you can reset the network parameters to default by holding down "
                        "the reset button on the device until the LED flashes rapidly.",
                        20, 0xFFE0);
    t->set_align(Qt::AlignLeft | Qt::AlignTop);
    // 760 - 2 * 24 - 4 leaves 708 pixels for a line of text.
    const int tw = kBoxW - 2 * kPad - 4;
    // Measures the label's own text and font, not the literal above, so a longer translation gets
    // a taller box. The width fixes where lines wrap; 4000 only gives room downwards.
    const QRect need = QFontMetrics(t->font()).boundingRect(QRect(0, 0, tw, 4000),
                                                            Qt::AlignLeft | Qt::TextWordWrap, t->text());
    t->setFixedSize(tw, need.height() + 4);
    g_net.warning_ok = sys_button(box, "I got it!", 200, 52);
    sys_on_click(g_net.warning_ok, [] { g_net.warning->hide(); });
    g_net.warning = w;
}

// Order matters here: g_net is reset before the builders fill it, and all four builders run before
// select_tab, whose update_controls reaches into what they made.
void net_create(QWidget* page, int) {
    page_fill(page);
    g_net = NetPage{};
    g_net.page = page;
    obj_flex(page, FLEX_ROW, FLEX_START, FLEX_START, FLEX_START, 12);
    build_lan(page);
    build_wireless(page);
    build_ssid_panel(page);
    build_warning(page);
    // When the page goes, its widgets go too. The keys are wiped and the pointers dropped, so a
    // value that arrives later finds no page and is ignored.
    QObject::connect(page, &QObject::destroyed, [] {
        secret_wipe(g_net.ap_key, kWifiBuf);
        secret_wipe(g_net.ssid_key, kWifiBuf);
        g_net = NetPage{};
    });
    // Starting state until the mixer reports its own. select_tab comes last of these because it
    // applies the switches to the fields.
    set_switch(g_net.lan_dhcp, false);
    set_switch(g_net.sta_dhcp, false);
    set_wifi_state(false);
    select_tab(true);
    g_net.warning->show();
    // The warning has to lie above the form until it is acknowledged. It is shown when the page is
    // created, not each time an argument is set.
    obj_move_foreground(g_net.warning);
}

// Drops both half-typed keys and asks for the settings again. Needs the widgets from net_create;
// the old values stay on show until network_on_key replaces them.
void net_set_argument(QWidget*, int32_t) {
    ssid_panel_close();
    wipe_key(F_AP_KEY);
    query_network();
    update_controls();
}

const PageOps kNetwork = {PAGE_NETWORK, "network", net_create, nullptr, nullptr, net_set_argument, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

const PageOps* network_ops() { return &kNetwork; }

// Takes one reported setting at a time. Values are shown as they come, without a check, which is
// why addresses_of and ap_ok check the texts again before sending. An unknown key changes no
// value.
void network_on_key(const char* key, const char* value) {
    if (!g_net.page || !key || !value) return;
    QString v = QString::fromUtf8(value);
    struct Map {
        const char* key;
        int field;
    };
    static const Map kFields[] = {{"ETH_IP", F_LAN_IP},      {"ETH_NETMASK", F_LAN_MASK}, {"ETH_GATEWAY", F_LAN_GW},
                                  {"ETH_DNS", F_LAN_DNS},    {"WIFI_IP", F_STA_IP},       {"WIFI_NETMASK", F_STA_MASK},
                                  {"WIFI_GATEWAY", F_STA_GW}, {"WIFI_DNS", F_STA_DNS},    {"AP_SSID", F_AP_SSID}};
    for (const Map& m : kFields)
        if (strcmp(key, m.key) == 0) g_net.fields[m.field]->set_text(v);
    // Only the exact text "off" switches off, so "on", "1" and even an empty value give ON.
    // WIFI_MODE works the same way, with all but "sta" choosing the AP tab, while WIFI_STATE is up
    // only for exactly "up".
    if (strcmp(key, "ETH_DHCP") == 0) set_switch(g_net.lan_dhcp, strcmp(value, "off") != 0);
    else if (strcmp(key, "WIFI_DHCP") == 0) set_switch(g_net.sta_dhcp, strcmp(value, "off") != 0);
    else if (strcmp(key, "WIFI_MODE") == 0) select_tab(strcmp(value, "sta") != 0);
    else if (strcmp(key, "STA_SSID") == 0) g_net.sta_ssid->set_text(v);
    else if (strcmp(key, "WIFI_STATE") == 0) set_wifi_state(strcmp(value, "up") == 0);
    else if (strcmp(key, "APIP") == 0) g_net.ap_ip->set_text(sys_tr("IP: ") + v);
    else if (strcmp(key, "DOMAIN") == 0)
        g_net.ap_url->set_text(v.isEmpty() ? sys_tr("URL: ") : sys_tr("URL: ") + QStringLiteral("http://%1/").arg(v));
    // Needed after a DHCP value, because set_switch alone does not enable or disable the address
    // fields.
    update_controls();
}

// names holds count texts back to back, each with its own terminating zero. For "Home\0Cafe\0" and
// 2, the step of strlen + 1 = 5 moves from "Home" to "Cafe". The caller must make sure that count
// such texts are really there. Names add to those already listed.
void network_on_ssid_list(const char* names, int count) {
    if (!g_net.page || !names) return;
    const char* p = names;
    for (int i = 0; i < count; ++i) {
        g_net.ssid_list->insert(-1, p, nullptr);
        p += strlen(p) + 1;
    }
}

// Without a page the message is dropped.
void network_saved() {
    if (g_net.page) sys_popup("Configuration saved!\nTake effect after reboot!", 0x07E0);
}

// Gives null for every widget while no page exists, because g_net is then empty.
QWidget* net_widget(NetWidget w) {
    switch (w) {
        case NET_WARNING: return g_net.warning;
        case NET_WARNING_OK: return g_net.warning_ok;
        case NET_LAN_DHCP: return g_net.lan_dhcp;
        case NET_LAN_IP: return g_net.fields[F_LAN_IP];
        case NET_LAN_MASK: return g_net.fields[F_LAN_MASK];
        case NET_LAN_GATEWAY: return g_net.fields[F_LAN_GW];
        case NET_LAN_DNS: return g_net.fields[F_LAN_DNS];
        case NET_LAN_OK: return g_net.lan_ok;
        case NET_TAB_AP: return g_net.tab_ap;
        case NET_TAB_STA: return g_net.tab_sta;
        case NET_WIFI_STATE: return g_net.wifi_state;
        case NET_AP_VIEW: return g_net.ap_view;
        case NET_AP_SSID: return g_net.fields[F_AP_SSID];
        case NET_AP_KEY: return g_net.fields[F_AP_KEY];
        case NET_AP_OK: return g_net.ap_ok;
        case NET_AP_IP: return g_net.ap_ip;
        case NET_AP_URL: return g_net.ap_url;
        case NET_STA_VIEW: return g_net.sta_view;
        case NET_STA_SSID: return g_net.sta_ssid;
        case NET_STA_DHCP: return g_net.sta_dhcp;
        case NET_STA_IP: return g_net.fields[F_STA_IP];
        case NET_STA_MASK: return g_net.fields[F_STA_MASK];
        case NET_STA_GATEWAY: return g_net.fields[F_STA_GW];
        case NET_STA_DNS: return g_net.fields[F_STA_DNS];
        case NET_STA_OK: return g_net.sta_ok;
        case NET_SSID_PANEL: return g_net.ssid_panel;
        case NET_SSID_REFRESH: return g_net.ssid_refresh;
        case NET_SSID_LIST: return g_net.ssid_list;
        case NET_SSID_KEY: return g_net.fields[F_SSID_KEY];
        case NET_SSID_CANCEL: return g_net.ssid_cancel;
        case NET_SSID_OK: return g_net.ssid_ok;
    }
    return nullptr;
}

// Boxes, the list and null give an empty string; the key fields give their stars.
QString net_text(NetWidget w) {
    QWidget* o = net_widget(w);
    if (auto* l = dynamic_cast<Label*>(o)) return l->text();
    if (auto* b = dynamic_cast<SysButton*>(o)) return b->text();
    return QString();
}

// False when there is no page, as well as when the mixer last reported the Wi-Fi as not up.
bool net_wifi_state_up() { return g_net.wifi_up; }
