/*
 * Simulates a media player with a USB disk. sim_media_command takes 3-byte commands that change
 * the player or browse the disk; a disk answer is built as one packet, cut into 12-byte reports
 * and handed to the callback from sim_media_create. sim_media_tick, called regularly with the same
 * millisecond clock, moves the playing time and sends late copies and periodic reports. Faults
 * come from a seeded generator, so a run can be repeated. The mutex is held while the callback
 * runs, so the callback must not call a locking function of this player.
 */
#include "sim_media.h"

#include <cstring>

namespace {

constexpr uint8_t kReportStatus = 0x00;
// First byte of a position report. A status report begins with the disk state, 0 or 2, instead, so
// the top bit tells the two apart.
constexpr uint8_t kReportPosition = 0x80;
constexpr uint8_t kReportStream = 0x82;
// Number of browsing slots; a peer outside 0..15 falls back to slot 0.
constexpr int kPeers = 16;
constexpr uint32_t kPositionMs = 500;

// ---- names ----

std::u16string u16(const char16_t* s) { return std::u16string(s); }

// Widens byte by byte, which is right for ASCII only; number16 passes nothing but digits.
std::u16string ascii16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::u16string number16(const char16_t* prefix, int n, const char16_t* suffix) {
    return u16(prefix) + ascii16(std::to_string(n)) + u16(suffix);
}

bool is_ascii(const std::u16string& s) {
    for (char16_t c : s) {
        if (c >= 0x80) return false;
    }
    return true;
}

// Derived from the index alone: node 1 gets 0x00100101, node 2 gets 0x00100202. The root keeps 0,
// which is also what a client's argument words hold before it has sent any, so it can enter the
// root without knowing an identifier.
uint32_t node_id(int index) { return index == 0 ? 0 : 0x00100000u + static_cast<uint32_t>(index) * 0x101u; }

// Grows the tree by appending. Nodes refer to each other by index, not by pointer, so the vector
// may move while it grows. The root must be added first, with parent -1, to become node 0.
struct Builder {
    SimDisk disk;
    uint32_t rng;

    // A xorshift step. A state of zero would stay zero for good, hence the seed must not be 0.
    uint32_t rnd() {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        return rng;
    }

    int add(int parent, std::u16string name, bool folder) {
        SimDiskNode n;
        n.name = std::move(name);
        n.folder = folder;
        n.parent = parent;
        // Taken before push_back, when the size still equals the index this node will get.
        n.id = node_id(static_cast<int>(disk.nodes.size()));
        // Songs last 95 to 334 seconds. A folder draws no random number, so adding one leaves the
        // lengths of the later files as they were.
        n.seconds = static_cast<uint16_t>(folder ? 0 : 95 + rnd() % 240);
        disk.nodes.push_back(n);
        int index = static_cast<int>(disk.nodes.size()) - 1;
        if (parent >= 0) disk.nodes[static_cast<size_t>(parent)].items.push_back(index);
        return index;
    }

    // Goes round five patterns, so ASCII, Chinese, a surrogate pair and accented letters turn up
    // within any five files: 5 gives "Track 5.mp3", 6 gives "歌曲6.flac".
    std::u16string file_name(int k) {
        switch (k % 5) {
            case 0: return number16(u"Track ", k, u".mp3");
            case 1: return number16(u"歌曲", k, u".flac");
            case 2: return number16(u"\U0001F3B5 Song ", k, u".wav");  // beyond the BMP
            case 3: return number16(u"周杰伦 - 晴天 ", k, u".mp3");
            default: return number16(u"Ångström ", k, u".ape");
        }
    }
    int file(int parent, int* k) { return add(parent, file_name((*k)++), false); }
};

// Builds one packet: 0xAA, length, kind, item number, flags, a zero byte, identifier, name,
// checksum. Kind 0 is the file being played, 1 an item of a folder, 2 an empty folder, which
// carries no name. Numbers are big-endian but the units of a UTF-16 name are little-endian.
// Returns the size, or 0 when it does not fit into cap.
int put_packet(uint8_t* out, int cap, uint8_t kind, int item, uint8_t flags, uint32_t id,
               const std::u16string& name) {
    uint8_t nb[130];
    int n = 0;
    if (is_ascii(name) && kind != 2) {
        for (char16_t c : name) {
            if (n < 126) nb[n++] = static_cast<uint8_t>(c);
        }
    } else if (kind != 2) {
        // Tells the reader that the name is UTF-16 and not one byte per character.
        flags |= 0x80;
        for (char16_t c : name) {
            // Leaves room for the two closing zero bytes: at most 62 units, 124 bytes, go in, and
            // the name field ends at 126.
            if (n + 4 > 126) break;
            nb[n++] = static_cast<uint8_t>(c);
            nb[n++] = static_cast<uint8_t>(c >> 8);
        }
        nb[n++] = 0;
        nb[n++] = 0;
    }
    int total = 13 + n;
    if (total > cap) return 0;
    // Counts what follows the length field. "Track 1.mp3" has 11 bytes, so the packet has 24 and
    // the length is 21.
    int L = total - 3;
    out[0] = 0xAA;
    out[1] = static_cast<uint8_t>(L >> 8);
    out[2] = static_cast<uint8_t>(L);
    out[3] = kind;
    out[4] = static_cast<uint8_t>(item >> 8);
    out[5] = static_cast<uint8_t>(item);
    out[6] = flags;
    out[7] = 0;
    for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<uint8_t>(id >> (24 - 8 * i));
    memcpy(out + 12, nb, static_cast<size_t>(n));
    unsigned sum = 0;
    for (int i = 0; i < total - 1; ++i) sum += out[i];
    // The low byte of the sum of all bytes before it, the 0xAA included.
    out[total - 1] = static_cast<uint8_t>(sum);
    return total;
}

// pos counts from 0 while the item number in the packet counts from 1. The caller must have
// checked both folder and pos.
int item_packet(const SimDisk& d, int folder, int pos, uint8_t* out, int cap) {
    const SimDiskNode& f = d.nodes[static_cast<size_t>(folder)];
    const SimDiskNode& n = d.nodes[static_cast<size_t>(f.items[static_cast<size_t>(pos)])];
    uint8_t flags = n.folder ? 0x00 : 0x01;
    // Marks the last item of the folder, so that a client knows when to stop reading.
    if (pos + 1 == static_cast<int>(f.items.size())) flags |= 0x40;
    return put_packet(out, cap, 1, pos + 1, flags, n.id, n.name);
}

// Lists a folder's own files before going down into its sub-folders. A folder without files gets
// no entry but is still searched, or the files below the deep chain would be missing.
void list_folder(const SimDisk& d, int folder, std::vector<SimListFolder>& out) {
    const SimDiskNode& f = d.nodes[static_cast<size_t>(folder)];
    SimListFolder entry;
    entry.name = folder == 0 ? "ROOT" : sim_utf16_to_utf8(f.name);
    for (int i : f.items) {
        const SimDiskNode& n = d.nodes[static_cast<size_t>(i)];
        if (!n.folder) entry.files.emplace_back(n.id, sim_utf16_to_utf8(n.name));
    }
    if (!entry.files.empty()) out.push_back(entry);
    for (int i : f.items) {
        if (d.nodes[static_cast<size_t>(i)].folder) list_folder(d, i, out);
    }
}

// Same walk as list_folder, files before sub-folders, so the play order agrees with the expected
// listing.
void files_in_order(const SimDisk& d, int folder, std::vector<int>& out) {
    const SimDiskNode& f = d.nodes[static_cast<size_t>(folder)];
    for (int i : f.items) {
        if (!d.nodes[static_cast<size_t>(i)].folder) out.push_back(i);
    }
    for (int i : f.items) {
        if (d.nodes[static_cast<size_t>(i)].folder) files_in_order(d, i, out);
    }
}

}  // namespace

// ---------------------------------------------------------------- the disk

std::string sim_utf16_to_utf8(const std::u16string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83C DFB5 gives 0x10000 + 0xF000 + 0x3B5 = 0x1F3B5. The
            // second unit is skipped below so that it is not read again.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form and becomes the replacement
            // character.
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two bytes hold 5 + 6 bits: U+00C5 becomes C3 85.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The same arguments give the same disk. The seed only sets the song lengths; names and layout
// follow from the file count. Apart from a count of zero or less, which leaves a bare root, the
// folders are all created even if there are too few files to fill them.
SimDisk sim_disk_generate(int files, uint32_t seed) {
    Builder b;
    b.rng = seed ? seed : 1;
    // Number of the next file, advanced by b.file, so k <= files means that some are still to be
    // placed.
    int k = 1;
    b.add(-1, u"ROOT", true);
    if (files <= 0) return b.disk;
    // An empty folder comes first in the root, then a few loose files.
    b.add(0, u"空文件夹", true);
    for (int i = 0; i < 3 && k <= files; ++i) b.file(0, &k);
    // A deep chain: twelve folders, files only at the bottom, where an empty
    // folder sits next to them.
    int deep = 0;
    // Each new folder becomes the parent of the next, which nests them instead of putting them
    // side by side.
    for (int level = 1; level <= 12; ++level) deep = b.add(deep, number16(u"层", level, u""), true);
    for (int i = 0; i < 2 && k <= files; ++i) b.file(deep, &k);
    b.add(deep, u"empty", true);
    // Albums: eight top folders of four sub-folders each, the third always
    // empty; files in the top folders sit between their sub-folders.
    std::vector<int> leaves;
    std::vector<int> tops;
    for (int t = 0; t < 8; ++t) {
        int top = b.add(0, t % 2 ? number16(u"\U0001D11E Music ", t + 1, u"") : number16(u"专辑", t + 1, u""),
                        true);
        tops.push_back(top);
        for (int s = 0; s < 4; ++s) {
            if (s == 2) {
                b.add(top, u"empty", true);
                continue;
            }
            leaves.push_back(b.add(top, number16(u"Disc ", s + 1, u""), true));
            if (s == 1 && k <= files) b.file(top, &k);
        }
    }
    // The rest of the files go round the leaves and the top folders.
    size_t r = 0;
    // Up to 13 files are placed before this point: 3 in the root, 2 in the chain and 8 in the
    // albums. A disk of 40 has 27 left to share out here.
    while (k <= files) {
        // Every seventh file goes to a top folder, the others to the 24 leaves in turn: r = 0 to 5
        // fill the first six leaves, r = 6 goes to the seventh top folder.
        int target = (r % 7 == 6) ? tops[r % tops.size()] : leaves[r % leaves.size()];
        b.file(target, &k);
        ++r;
    }
    return b.disk;
}

int sim_disk_file_count(const SimDisk& d) {
    int n = 0;
    for (const auto& node : d.nodes) n += !node.folder;
    return n;
}

std::vector<SimListFolder> sim_disk_expected(const SimDisk& d) {
    std::vector<SimListFolder> out;
    if (!d.nodes.empty()) list_folder(d, 0, out);
    return out;
}

// An unknown identifier and that of a file both give -1, which the answer functions below take as
// no answer.
int sim_disk_find_folder(const SimDisk& d, uint32_t id) {
    for (size_t i = 0; i < d.nodes.size(); ++i) {
        if (d.nodes[i].folder && d.nodes[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

// Entering a folder already delivers its first item. An empty folder is answered with a packet of
// its own, so the client can tell it from a folder that does not exist, which gets silence.
int sim_disk_answer_enter(const SimDisk& d, int folder, uint8_t* out, int cap) {
    if (folder < 0 || folder >= static_cast<int>(d.nodes.size())) return 0;
    const SimDiskNode& f = d.nodes[static_cast<size_t>(folder)];
    if (f.items.empty()) return put_packet(out, cap, 2, 0, 0, f.id, u"");
    return item_packet(d, folder, 0, out, cap);
}

// after is the number of the last item the client has, counted from 1, and so also the index of
// the next one: after = 1 returns the second item. Past the end there is no answer.
int sim_disk_answer_read(const SimDisk& d, int folder, int after, uint8_t* out, int cap) {
    if (folder < 0 || folder >= static_cast<int>(d.nodes.size())) return 0;
    const SimDiskNode& f = d.nodes[static_cast<size_t>(folder)];
    if (after < 0 || after >= static_cast<int>(f.items.size())) return 0;
    return item_packet(d, folder, after, out, cap);
}

int sim_disk_answer_playing(const SimDisk& d, int node, int item, uint8_t* out, int cap) {
    if (node < 0 || node >= static_cast<int>(d.nodes.size())) return 0;
    const SimDiskNode& n = d.nodes[static_cast<size_t>(node)];
    return put_packet(out, cap, 0, item, 0x01, n.id, n.name);
}

// ---------------------------------------------------------------- the player

struct Pending {
    uint32_t due;
    int peer;
    std::vector<uint8_t> packet;
};

// Browsing state of one peer. A command carries 16 bits, so the halves of an identifier arrive
// separately and wait here for the command that uses them. A folder of -1 means none was entered.
struct Browse {
    int folder = -1;
    uint16_t arg_high = 0;
    uint16_t arg_low = 0;
};

// The code here ties device 2 to the disk, 5 to recording and 6 to Bluetooth. With device 2, state
// 2 is playing and 1 is not; with device 5, state 5 is recording. The song indexes order, which in
// turn holds indexes into disk.nodes, so the three have to change together.
struct SimMedia {
    std::mutex mu;
    SimMediaOptions opt;
    SimMediaSend send;
    void* ctx;
    SimDisk disk;
    std::vector<int> order;  // file nodes in play order
    bool plugged;
    int device = 2;
    int state = 1;
    int song = 0;            // index into order, -1 none
    uint32_t elapsed_ms = 0;
    bool repeat_one = false;
    bool bt_playing = false;
    int digital = 0;
    uint32_t record_ms = 0;
    uint32_t last_status = 0;
    uint32_t last_position = 0;
    uint32_t last_tick = 0;
    // 0 means not silenced.
    uint32_t silent_until = 0;
    uint32_t rng;
    Browse browse[kPeers];
    std::vector<Pending> late;
    int owner_peer = -1;
    SimMediaClient owner{};
    uint32_t enters = 0, reads = 0, answers = 0, lost = 0, late_sent = 0;
};

namespace {

// Separate from the disk's generator, so the number of files does not shift the sequence of
// faults.
uint32_t mrand(SimMedia* m) {
    uint32_t x = m->rng;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    m->rng = x ? x : 1;
    return m->rng;
}

// The draw lies in 0..99, so 100 always hits. A percentage of 0 returns before drawing and leaves
// the sequence of the other faults alone.
bool chance(SimMedia* m, int pct) { return pct > 0 && static_cast<int>(mrand(m) % 100) < pct; }

bool silent(SimMedia* m, uint32_t now) {
    // The signed difference works across a wrap of the clock: until 0x10 seen from 0xFFFFFFF0 is
    // still 32 ms ahead.
    return m->silent_until && static_cast<int32_t>(m->silent_until - now) > 0;
}

void report(SimMedia* m, int peer, const uint8_t payload[12], uint32_t now) {
    // Checked before the loss, so reports held back by silence neither count as lost nor use up a
    // random number.
    if (silent(m, now)) return;
    if (chance(m, m->opt.lost_percent)) {
        ++m->lost;
        return;
    }
    m->send(m->ctx, peer, payload, 12);
}

void send_stream(SimMedia* m, int peer, const std::vector<uint8_t>& packet, uint32_t now) {
    // A packet of 24 bytes goes out as reports of 10, 10 and 4 bytes, with the count in byte 1 and
    // zeros behind the rest. Loss is decided per report, so a packet can arrive with a hole.
    for (size_t pos = 0; pos < packet.size(); pos += 10) {
        uint8_t p[12] = {kReportStream};
        size_t n = packet.size() - pos < 10 ? packet.size() - pos : 10;
        p[1] = static_cast<uint8_t>(n);
        memcpy(p + 2, packet.data() + pos, n);
        report(m, peer, p, now);
    }
}

// A length of 0 from the disk functions means silence. The late copy is queued before the damage
// is done, so it goes out intact even when the first sending was spoiled.
void answer(SimMedia* m, int peer, const uint8_t* bytes, int n, uint32_t now) {
    if (n <= 0) return;
    ++m->answers;
    std::vector<uint8_t> packet(bytes, bytes + n);
    if (chance(m, m->opt.late_percent)) {
        m->late.push_back(Pending{now + m->opt.late_ms, peer, packet});
    }
    // Spares the 0xAA, the length and the checksum: in a packet of 24 bytes it hits one of 3..22,
    // so the packet still frames correctly but its sum no longer fits.
    if (chance(m, m->opt.garbled_percent)) packet[3 + mrand(m) % (packet.size() - 4)] ^= 0x24;
    if (chance(m, m->opt.bad_sum_percent)) packet.back() ^= 0x55;
    send_stream(m, peer, packet, now);
}

int current_node(SimMedia* m) {
    if (m->song < 0 || m->song >= static_cast<int>(m->order.size())) return -1;
    return m->order[static_cast<size_t>(m->song)];
}

// Must run whenever the disk is replaced, because order refers to nodes by index. Playing starts
// over at the first file, or at -1 on a disk without files.
void rebuild_order(SimMedia* m) {
    m->order.clear();
    if (!m->disk.nodes.empty()) files_in_order(m->disk, 0, m->order);
    m->song = m->order.empty() ? -1 : 0;
    m->elapsed_ms = 0;
}

bool have_songs(SimMedia* m) { return m->plugged && !m->order.empty(); }

void step_song(SimMedia* m, int delta) {
    if (!have_songs(m)) return;
    int n = static_cast<int>(m->order.size());
    // Adding n keeps the remainder from going negative: one step back from song 0 of 40 gives 39.
    m->song = ((m->song < 0 ? 0 : m->song) + delta + n) % n;
    m->elapsed_ms = 0;
}

// Also switches to the disk and starts playing, whatever the player did before. An identifier that
// is no file on the disk changes nothing and gets no answer.
void play_file(SimMedia* m, int peer, uint32_t id, uint32_t now) {
    if (!have_songs(m)) return;
    for (size_t i = 0; i < m->order.size(); ++i) {
        const SimDiskNode& n = m->disk.nodes[static_cast<size_t>(m->order[i])];
        if (n.id != id) continue;
        m->song = static_cast<int>(i);
        m->elapsed_ms = 0;
        m->device = 2;
        m->state = 2;
        uint8_t p[200];
        answer(m, peer, p, sim_disk_answer_playing(m->disk, m->order[i], static_cast<int>(i) + 1, p, sizeof p), now);
        return;
    }
}

void item_op(SimMedia* m, int peer, uint16_t op, uint32_t now) {
    Browse& b = m->browse[peer >= 0 && peer < kPeers ? peer : 0];
    uint8_t p[200];
    if (!m->plugged) return;  // no disk: the walk hears nothing
    switch (op) {
        case 1:
            play_file(m, peer, (uint32_t(b.arg_high) << 16) | b.arg_low, now);
            break;
        case 2:
            ++m->enters;
            // An unknown folder stores -1, so reads stay unanswered until a later enter succeeds.
            b.folder = sim_disk_find_folder(m->disk, (uint32_t(b.arg_high) << 16) | b.arg_low);
            answer(m, peer, p, sim_disk_answer_enter(m->disk, b.folder, p, sizeof p), now);
            break;
        case 8:
            ++m->reads;
            // The item count travels in the same word as the high half of an identifier, so a
            // client has to set it again after entering a folder.
            answer(m, peer, p, sim_disk_answer_read(m->disk, b.folder, b.arg_high, p, sizeof p), now);
            break;
        default:
            break;
    }
}

// Applies one command. Those that do not suit the selected device are ignored, such as play while
// recording is selected.
void one_command(SimMedia* m, int peer, uint16_t param, uint8_t op, uint32_t now) {
    Browse& b = m->browse[peer >= 0 && peer < kPeers ? peer : 0];
    switch (op) {
        case 0xA8: m->device = 2; m->state = 1; break;
        case 0xC8: m->device = 5; m->state = 1; break;
        case 0xC7: m->device = 6; m->state = 1; break;
        case 0xB5: m->device = 9; m->state = 1; break;
        case 0xC3:
            if (param >= 1 && param <= 3) m->device = 10, m->digital = param - 1, m->state = m->digital;
            break;
        case 0xA0:
            if (m->device == 2 && have_songs(m)) m->state = 2;
            break;
        case 0xA1:
            // The elapsed time is kept, so a later 0xA0 goes on from the same place.
            if (m->device == 2 && m->state == 2) m->state = 1;
            break;
        case 0xA4:
        case 0xA6:
            if (m->device == 2) step_song(m, op == 0xA6 ? 1 : -1);
            break;
        case 0xA2:
            if (m->device == 6 && m->opt.bt_connected) m->bt_playing = !m->bt_playing;
            break;
        case 0xAA: m->repeat_one = !m->repeat_one; break;
        case 0xE0:
            if (m->device == 5) {
                // Starts or stops a recording; the counter returns to zero both times.
                m->state = m->state == 5 ? 1 : 5;
                m->record_ms = 0;
            }
            break;
        case 0xD1: b.arg_high = param; break;
        case 0xD2: b.arg_low = param; break;
        case 0xD0: item_op(m, peer, param, now); break;
        default: break;
    }
}

void status_payload(SimMedia* m, uint8_t p[12]) {
    memset(p, 0, 12);
    p[0] = m->plugged ? 2 : 0;
    p[1] = static_cast<uint8_t>(m->device);
    p[2] = static_cast<uint8_t>(m->state);
    int count = m->plugged ? static_cast<int>(m->order.size()) : 0;
    int cur = m->plugged && m->song >= 0 ? m->song + 1 : 0;
    // Low byte first, unlike the packets: 300 songs are sent as 2C 01.
    p[5] = static_cast<uint8_t>(count);
    p[6] = static_cast<uint8_t>(count >> 8);
    p[7] = static_cast<uint8_t>(cur);
    p[8] = static_cast<uint8_t>(cur >> 8);
    uint32_t secs = (m->device == 5 ? m->record_ms : m->elapsed_ms) / 1000;
    p[9] = static_cast<uint8_t>(secs / 60);
    p[10] = static_cast<uint8_t>(secs % 60);
    int node = current_node(m);
    const char16_t* ext = node >= 0 ? m->disk.nodes[static_cast<size_t>(node)].name.c_str() : u"";
    std::u16string name(ext);
    int format = 1;
    // Keeps substr in range. The last four characters are compared, which is why flac stands
    // without its dot; other endings and an empty name stay at format 1.
    if (name.size() >= 4) {
        std::u16string tail = name.substr(name.size() - 4);
        if (tail == u".wav") format = 2;
        else if (tail == u".wma") format = 3;
        else if (tail == u".ape") format = 4;
        else if (tail == u"flac") format = 5;
    }
    // The format fills the upper four bits, repeat is bit 3: an .ape file on repeat gives 0x48.
    p[11] = static_cast<uint8_t>((format << 4) | (m->repeat_one ? 8 : 0));
    // Bluetooth gives the last two bytes another meaning, so this must come after they were
    // filled. Here 0 stands for connected and for playing.
    if (m->device == 6) {
        p[10] = m->opt.bt_connected ? 0 : 1;
        p[11] = m->opt.bt_connected && m->bt_playing ? 0 : 1;
    }
}

void position_payload(SimMedia* m, uint8_t p[12]) {
    memset(p, 0, 12);
    p[0] = kReportPosition;
    int node = current_node(m);
    uint32_t secs = m->elapsed_ms / 1000;
    uint16_t total = node >= 0 ? m->disk.nodes[static_cast<size_t>(node)].seconds : 0;
    uint32_t id = node >= 0 ? m->disk.nodes[static_cast<size_t>(node)].id : 0;
    // Only the seconds within the minute: at 125000 ms this is 5. The full time follows in
    // milliseconds in the last four bytes.
    p[1] = static_cast<uint8_t>(secs % 60);
    p[2] = static_cast<uint8_t>(total / 60);
    p[3] = static_cast<uint8_t>(total % 60);
    for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<uint8_t>(id >> (24 - 8 * i));
    uint32_t extra = m->elapsed_ms;
    for (int i = 0; i < 4; ++i) p[8 + i] = static_cast<uint8_t>(extra >> (24 - 8 * i));
}

void advance_time(SimMedia* m, uint32_t dt) {
    if (m->device == 2 && m->state == 2 && have_songs(m)) {
        m->elapsed_ms += dt;
        int node = current_node(m);
        uint32_t len = node >= 0 ? m->disk.nodes[static_cast<size_t>(node)].seconds * 1000u : 0;
        // At the end of a song the overshoot is dropped and the next song starts from 0; after the
        // last one step_song returns to the first.
        if (len && m->elapsed_ms >= len) {
            if (m->repeat_one) m->elapsed_ms = 0;
            else step_song(m, 1);
        }
    }
    if (m->device == 5 && m->state == 5) m->record_ms += dt;
}

}  // namespace

SimMediaClient sim_media_client(int peer, uint32_t ipv4, uint16_t port) {
    SimMediaClient c{};
    c.peer = peer;
    // A client with a port is described by port and address. The port is split at bit 15 because
    // sim_media_claim uses the top bit of the first word as its mark: port 50000 becomes 17232 and
    // 1. Without a port the peer number stands in.
    if (port) {
        c.words[0] = port & 0x7FFF;
        c.words[1] = static_cast<uint16_t>(port >> 15);
        c.words[2] = static_cast<uint16_t>(ipv4 >> 16);
        c.words[3] = static_cast<uint16_t>(ipv4);
    } else {
        c.words[0] = static_cast<uint16_t>(0x4000 | peer);
        c.words[1] = 1;
    }
    return c;
}

// The disk is generated even when the player starts unplugged, so that it is there once
// sim_media_plug brings it in. The caller frees the result with sim_media_free, and ctx has to
// stay valid until then.
SimMedia* sim_media_create(const SimMediaOptions& o, SimMediaSend send, void* ctx) {
    auto* m = new SimMedia();
    m->opt = o;
    m->send = send;
    m->ctx = ctx;
    m->rng = o.seed ? o.seed : 1;
    m->plugged = o.disk_plugged;
    m->disk = sim_disk_generate(o.files, o.disk_seed);
    rebuild_order(m);
    return m;
}

void sim_media_free(SimMedia* m) { delete m; }

void sim_media_command(SimMedia* m, int peer, const uint8_t* payload, int n, uint32_t now) {
    std::lock_guard<std::mutex> g(m->mu);
    // Three bytes a command, the parameter low byte first; a shorter rest is ignored. They run in
    // order, so 10 00 D1, 01 01 D2, 02 00 D0 in one payload sets both halves of 0x00100101 and
    // enters that folder.
    for (int i = 0; i + 3 <= n; i += 3) {
        one_command(m, peer, static_cast<uint16_t>(payload[i] | (payload[i + 1] << 8)), payload[i + 2], now);
    }
}

void sim_media_tick(SimMedia* m, uint32_t now) {
    std::lock_guard<std::mutex> g(m->mu);
    // Without this the first tick would count the whole clock value as playing time.
    if (!m->last_tick) m->last_tick = now;
    advance_time(m, now - m->last_tick);
    m->last_tick = now;
    for (size_t i = 0; i < m->late.size();) {
        if (static_cast<int32_t>(now - m->late[i].due) >= 0) {
            ++m->late_sent;
            send_stream(m, m->late[i].peer, m->late[i].packet, now);
            // i stays where it is, since the next entry has moved into this place.
            m->late.erase(m->late.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    uint8_t p[12];
    if (now - m->last_status >= m->opt.status_ms) {
        // Set to now instead of advanced by the period, so a tick that comes late sends one report
        // and not a burst.
        m->last_status = now;
        status_payload(m, p);
        report(m, -1, p, now);
    }
    if (m->device == 2 && m->state == 2 && now - m->last_position >= kPositionMs) {
        m->last_position = now;
        position_payload(m, p);
        report(m, -1, p, now);
    }
}

uint16_t sim_media_read(SimMedia* m, const SimMediaClient& c, uint16_t id, uint16_t stored) {
    // These four words depend on who asks: a client reads its own words there, not the stored
    // values. The player's state is not touched, hence no lock.
    if (id >= SIM_MEDIA_SELF_ID && id < SIM_MEDIA_SELF_ID + 4) return c.words[id - SIM_MEDIA_SELF_ID];
    return stored;
}

// A non-zero value takes the player over, even from another holder; zero gives it up, but only for
// the client whose words match the owner's. Returns the number of pairs written, 5 after a change,
// so pairs needs room for 20 bytes.
int sim_media_claim(SimMedia* m, const SimMediaClient& c, uint16_t value, uint16_t* values, uint8_t* pairs) {
    std::lock_guard<std::mutex> g(m->mu);
    bool mine = m->owner_peer >= 0 && memcmp(m->owner.words, c.words, sizeof c.words) == 0;
    if (value) {
        m->owner = c;
        m->owner_peer = c.peer;
        // Bit 15 marks the player as held. A release clears that bit and leaves the rest of the
        // owner's words in place.
        values[SIM_MEDIA_OWNER_ID] = static_cast<uint16_t>(0x8000 | c.words[0]);
        for (int i = 1; i < 4; ++i) values[SIM_MEDIA_OWNER_ID + i] = c.words[i];
        values[SIM_MEDIA_CLAIM_ID] = 1;
    } else if (mine) {
        m->owner_peer = -1;
        values[SIM_MEDIA_OWNER_ID] &= 0x7FFF;
        values[SIM_MEDIA_CLAIM_ID] = 0;
    } else {
        return 0;  // only the holder releases the player
    }
    int n = 0;
    for (uint16_t id : {uint16_t(5083), uint16_t(5084), uint16_t(5085), uint16_t(5086), uint16_t(5091)}) {
        pairs[4 * n] = static_cast<uint8_t>(id >> 8);
        pairs[4 * n + 1] = static_cast<uint8_t>(id);
        pairs[4 * n + 2] = static_cast<uint8_t>(values[id] >> 8);
        pairs[4 * n + 3] = static_cast<uint8_t>(values[id]);
        ++n;
    }
    return n;
}

void sim_media_plug(SimMedia* m, bool plugged) {
    std::lock_guard<std::mutex> g(m->mu);
    if (plugged == m->plugged) return;
    m->plugged = plugged;
    if (!plugged) {
        if (m->device == 2) m->state = 1;
        // The folders clients had entered are forgotten, so after the disk is back they must enter
        // one again before reading.
        for (auto& b : m->browse) b.folder = -1;
        m->late.clear();
    } else {
        rebuild_order(m);
    }
}

void sim_media_silence(SimMedia* m, uint32_t ms) {
    std::lock_guard<std::mutex> g(m->mu);
    // Counted from the last tick, as the call brings no time of its own.
    m->silent_until = m->last_tick + ms;
    // A sum that wraps to exactly 0 would mean not silenced, so it is moved to 1.
    if (!m->silent_until) m->silent_until = 1;
}

// Applies from the next report on; late copies that are already queued still go out.
void sim_media_set_faults(SimMedia* m, int lost, int garbled, int bad_sum, int late) {
    std::lock_guard<std::mutex> g(m->mu);
    m->opt.lost_percent = lost;
    m->opt.garbled_percent = garbled;
    m->opt.bad_sum_percent = bad_sum;
    m->opt.late_percent = late;
}

void sim_media_set_disk(SimMedia* m, const SimDisk& disk) {
    std::lock_guard<std::mutex> g(m->mu);
    m->disk = disk;
    rebuild_order(m);
}

// Returns a copy, which the caller can walk through after the lock is released.
SimDisk sim_media_disk(SimMedia* m) {
    std::lock_guard<std::mutex> g(m->mu);
    return m->disk;
}

SimMediaState sim_media_state(SimMedia* m) {
    std::lock_guard<std::mutex> g(m->mu);
    SimMediaState s{};
    s.usb_state = m->plugged ? 2 : 0;
    s.device = m->device;
    s.state = m->state;
    // Counts from 1, with 0 for no song, as the status report does.
    s.current_song = m->song >= 0 ? m->song + 1 : 0;
    int node = current_node(m);
    s.playing_id = node >= 0 ? m->disk.nodes[static_cast<size_t>(node)].id : 0;
    s.elapsed_s = static_cast<int>(m->elapsed_ms / 1000);
    s.repeat_one = m->repeat_one;
    s.bt_playing = m->bt_playing;
    s.owner_peer = m->owner_peer;
    s.enters = m->enters;
    s.reads = m->reads;
    s.answers = m->answers;
    s.reports_lost = m->lost;
    s.late_sent = m->late_sent;
    return s;
}
