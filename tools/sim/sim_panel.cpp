/*
 * Turns panel actions into type-96 event pairs for the connected clients, and stores the lamp
 * words and fader levels that come back in type-99 frames. Outgoing events pass through
 * send_events, which packs them big-endian and counts the frames sent. Incoming frames go through
 * sim_panel_on_frame, which updates the SimPanel state and gathers the fader pairs to send back.
 * That function takes no lock, so its caller must hold the mixer's; the functions taking a Sim
 * lock it themselves and must be called without it. The text command at the end parses one line
 * and calls these same functions.
 */
#include "sim_panel.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// Lock held. Pairs go out SIM_PANEL_MAX_PAIRS to a frame.
int send_events(Sim* s, const uint16_t* pairs, int npairs) {
    // Sums the clients reached over the frames: 130 pairs split into 62, 62 and 6, so two clients
    // give 6.
    int sent = 0;
    for (int first = 0; first < npairs; first += SIM_PANEL_MAX_PAIRS) {
        const int n = npairs - first < SIM_PANEL_MAX_PAIRS ? npairs - first : SIM_PANEL_MAX_PAIRS;
        uint8_t payload[4 * SIM_PANEL_MAX_PAIRS];
        for (int i = 0; i < n; ++i) {
            put16(payload + 4 * i, pairs[2 * (first + i)]);
            put16(payload + 4 * i + 2, pairs[2 * (first + i) + 1]);
        }
        sent += sim_send_recent(s, 96, payload, 4 * n);
    }
    sim_panel_of(s).stats.type96_frames += static_cast<uint32_t>(sent);
    return sent;
}

// The mutex is not recursive, so a caller already holding it would deadlock here.
int send_one(Sim* s, uint16_t control, uint16_t value) {
    const uint16_t pair[2] = {control, value};
    std::lock_guard<std::mutex> g(sim_mutex_of(s));
    return send_events(s, pair, 1);
}

// Decimal or 0x hex, with an optional sign; the whole token must be a number.
bool parse_number(const char* tok, long lo, long hi, long* out) {
    if (!tok) return false;
    const char* p = tok;
    bool neg = false;
    if (*p == '-' || *p == '+') neg = *p++ == '-';
    int base = 10;
    // The base is picked by hand rather than left to strtol, so "010" reads as ten and not as
    // octal.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    if (!*p) return false;
    char* end = nullptr;
    long v = strtol(p, &end, base);
    // strtol accepts a sign of its own, so a second one, as in "--5", has to be refused here. An
    // overflowing number comes back clamped to the limits of long and fails the range check below.
    if (*end || *p == '-' || *p == '+') return false;
    if (neg) v = -v;
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

std::string reached(int clients) {
    return clients ? "sent to " + std::to_string(clients) + (clients == 1 ? " client" : " clients")
                   : "no client heard from in the last 10 s";
}

std::string list_lamps(Sim* s) {
    std::string out = "lamps:";
    for (int n = 0; n < SIM_PANEL_LAMPS; ++n) {
        if (sim_panel_lamp(s, n)) out += " " + std::to_string(n);
    }
    // An unchanged prefix means no lamp was appended. The lock is taken anew for each lamp, so a
    // frame arriving midway can show up in part of the list.
    return out == "lamps:" ? "lamps: none" : out;
}

std::string list_faders(Sim* s) {
    std::string out = "faders:";
    for (int f = 0; f < SIM_PANEL_FADERS; ++f) {
        const int pos = sim_panel_fader_pos(s, f);
        if (pos >= 0) out += " " + std::to_string(f) + "=" + std::to_string(pos);
    }
    return out == "faders:" ? "faders: none" : out;
}

constexpr const char* kHelp =
    "commands: key N | fader F LEVEL (F 0..50, LEVEL 0..16383) | enc E DELTA (E 0..50) | lamps | faders";

}  // namespace

int sim_panel_on_frame(SimPanel& panel, const uint8_t* payload, int n, uint32_t now, uint8_t* ack) {
    ++panel.stats.type99_frames;
    int nack = 0;
    bool lamps = false;
    bool changed = false;
    // A frame of 10 bytes yields two pairs; the last two bytes are never read.
    for (int i = 0; i + 4 <= n; i += 4) {
        const int control = get16(payload + i);
        const uint16_t value = get16(payload + i + 2);
        // Both offsets are signed, so a control below a range turns negative and fails its lower
        // bound. Control 106 gives word -51 and fader 2.
        const int word = control - SIM_PANEL_LAMP_FIRST;
        const int fader = control - SIM_PANEL_MOTOR_FIRST;
        if (word >= 0 && word < SIM_PANEL_LAMP_WORDS) {
            ++panel.stats.lamp_pairs;
            lamps = true;
            // The comparison must come before the store, or a change would never be seen.
            changed |= panel.lamp_words[word] != value;
            panel.lamp_words[word] = value;
        } else if (fader >= 0 && fader < SIM_PANEL_FADERS && value <= SIM_PANEL_LEVEL_MAX) {
            ++panel.stats.fader_pairs;
            panel.fader_pos[fader] = value;
            // The pair is echoed byte for byte. With no_ack set the position is still recorded,
            // and only the echo is dropped.
            if (!panel.no_ack) memcpy(ack + 4 * nack++, payload + i, 4);
        } else {
            // Event controls, the gap 155..156, words past 100 and levels
            // with the top bits set are not the program's to send.
            ++panel.stats.ignored_pairs;
        }
    }
    if (lamps) panel.stats.last_lamp_frame_ms = now;
    if (changed) panel.stats.last_lamp_change_ms = now;
    if (nack) ++panel.stats.acks_sent;
    return nack;
}

int sim_panel_key(Sim* s, uint16_t code) { return send_one(s, SIM_PANEL_KEY, code); }

int sim_panel_fader(Sim* s, int fader, uint16_t level) {
    if (fader < 0 || fader >= SIM_PANEL_FADERS || level > SIM_PANEL_LEVEL_MAX) return 0;
    return send_one(s, static_cast<uint16_t>(SIM_PANEL_FADER_FIRST + fader), level);
}

int sim_panel_encoder(Sim* s, int encoder, int16_t delta) {
    if (encoder < 0 || encoder >= SIM_PANEL_ENCODERS) return 0;
    // A negative delta travels as two's complement: -1 is sent as 0xFFFF.
    return send_one(s, static_cast<uint16_t>(SIM_PANEL_ENCODER_FIRST + encoder), static_cast<uint16_t>(delta));
}

int sim_panel_events(Sim* s, const uint16_t* pairs, int npairs) {
    if (npairs <= 0) return 0;
    std::lock_guard<std::mutex> g(sim_mutex_of(s));
    return send_events(s, pairs, npairs);
}

bool sim_panel_lamp(Sim* s, int lamp) {
    if (lamp < 0 || lamp >= SIM_PANEL_LAMPS) return false;
    // Lamp 37 is bit 5 of word 2. The lock is taken inside sim_panel_lamp_word, so it must not be
    // held here.
    return (sim_panel_lamp_word(s, lamp / 16) >> (lamp % 16)) & 1;
}

uint16_t sim_panel_lamp_word(Sim* s, int word) {
    if (word < 0 || word >= SIM_PANEL_LAMP_WORDS) return 0;
    std::lock_guard<std::mutex> g(sim_mutex_of(s));
    return sim_panel_of(s).lamp_words[word];
}

int sim_panel_fader_pos(Sim* s, int fader) {
    if (fader < 0 || fader >= SIM_PANEL_FADERS) return -1;
    std::lock_guard<std::mutex> g(sim_mutex_of(s));
    return sim_panel_of(s).fader_pos[fader];
}

SimPanelStats sim_panel_stats(Sim* s) {
    std::lock_guard<std::mutex> g(sim_mutex_of(s));
    return sim_panel_of(s).stats;
}

void sim_panel_set_no_ack(Sim* s, bool no_ack) {
    std::lock_guard<std::mutex> g(sim_mutex_of(s));
    sim_panel_of(s).no_ack = no_ack;
}

std::string sim_panel_command(Sim* s, const char* line) {
    // strtok_r writes terminators into its input, so it works on a copy that includes the final
    // zero. The words point into this buffer and are valid only while it lives.
    std::vector<char> buf(line, line + strlen(line) + 1);
    const char* words[4] = {};
    int n = 0;
    char* save = nullptr;
    for (char* t = strtok_r(buf.data(), " \t\r\n", &save); t; t = strtok_r(nullptr, " \t\r\n", &save)) {
        // A fifth word is refused before it could be stored past the end of the array.
        if (n == 4) return std::string("? ") + kHelp;
        words[n++] = t;
    }
    if (n == 0) return "";
    const std::string cmd = words[0];
    long a = 0, b = 0;
    // The range check comes before the cast, so narrowing to 16 bits loses nothing.
    if (cmd == "key" && n == 2 && parse_number(words[1], 0, 0xFFFF, &a))
        return reached(sim_panel_key(s, static_cast<uint16_t>(a)));
    if (cmd == "fader" && n == 3 && parse_number(words[1], 0, SIM_PANEL_FADERS - 1, &a) &&
        parse_number(words[2], 0, SIM_PANEL_LEVEL_MAX, &b))
        return reached(sim_panel_fader(s, static_cast<int>(a), static_cast<uint16_t>(b)));
    if (cmd == "enc" && n == 3 && parse_number(words[1], 0, SIM_PANEL_ENCODERS - 1, &a) &&
        parse_number(words[2], -32768, 32767, &b))
        return reached(sim_panel_encoder(s, static_cast<int>(a), static_cast<int16_t>(b)));
    if (cmd == "lamps" && n == 1) return list_lamps(s);
    if (cmd == "faders" && n == 1) return list_faders(s);
    if (cmd == "help" && n == 1) return kHelp;
    // Unknown commands, wrong word counts and numbers out of range all end up here.
    return std::string("? ") + kHelp;
}
