// The mixer's own control panel: keys, motor faders and encoders whose events
// go to the clients as type-96 pairs (control, value), and the lamps and
// fader positions a client drives with type-99 pairs. The mixer answers the
// fader pairs of a type-99 frame by sending them back to the sender, which is
// how the client learns that a motor fader has arrived.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

inline constexpr int SIM_PANEL_LAMP_WORDS = 101;  // lamp n is bit n % 16 of word n / 16
inline constexpr int SIM_PANEL_LAMPS = 16 * SIM_PANEL_LAMP_WORDS;
inline constexpr int SIM_PANEL_FADERS = 51;
inline constexpr int SIM_PANEL_ENCODERS = 51;
inline constexpr int SIM_PANEL_MAX_PAIRS = 62;    // whole pairs in one frame (251-byte payload)

// Controls of the event pairs (type 96).
inline constexpr uint16_t SIM_PANEL_KEY = 1;
inline constexpr uint16_t SIM_PANEL_FADER_FIRST = 2;     // + fader
inline constexpr uint16_t SIM_PANEL_ENCODER_FIRST = 53;  // + encoder
// Controls of the driven pairs (type 99).
inline constexpr uint16_t SIM_PANEL_MOTOR_FIRST = 104;   // + fader, value = 14-bit level
inline constexpr uint16_t SIM_PANEL_LAMP_FIRST = 157;    // + word index
inline constexpr uint16_t SIM_PANEL_LEVEL_MAX = 0x3FFF;

struct SimPanelStats {
    uint32_t type99_frames;        // type-99 frames received
    uint32_t lamp_pairs;           // lamp-word pairs taken
    uint32_t fader_pairs;          // motor-fader pairs taken
    uint32_t ignored_pairs;        // unknown control, or a level above 14 bits
    uint32_t acks_sent;            // type-99 frames sent back with the fader pairs
    uint32_t type96_frames;        // event frames sent (one per client reached)
    uint32_t type96_echoes;        // event frames a client sent back
    uint32_t last_lamp_frame_ms;   // steady-clock ms of the last frame with lamp pairs (0: none)
    uint32_t last_lamp_change_ms;  // the same, of the last frame that changed a lamp word
};

// Plain state kept by the mixer; the caller holds the mixer's lock.
struct SimPanel {
    uint16_t lamp_words[SIM_PANEL_LAMP_WORDS] = {};
    int fader_pos[SIM_PANEL_FADERS];  // -1: never driven
    bool no_ack = false;              // fault: fader pairs are not sent back
    SimPanelStats stats{};
    SimPanel() {
        for (int& f : fader_pos) f = -1;
    }
};

// One received type-99 payload of n bytes (pairs; a trailing part pair is
// dropped). Writes the fader pairs to acknowledge into ack (room for
// SIM_PANEL_MAX_PAIRS pairs) and returns their count (0 with no_ack).
int sim_panel_on_frame(SimPanel& panel, const uint8_t* payload, int n, uint32_t now, uint8_t* ack);

struct Sim;

// Events of the panel, sent as one type-96 frame to every client heard from in
// the last 10 s. Each returns the number of clients the frame went to; 0 also
// when an argument is out of range (fader or encoder 0..50, level 0..0x3FFF).
int sim_panel_key(Sim* sim, uint16_t code);
int sim_panel_fader(Sim* sim, int fader, uint16_t level);
int sim_panel_encoder(Sim* sim, int encoder, int16_t delta);
// Raw (control, value) pairs, unchecked, SIM_PANEL_MAX_PAIRS to a frame; returns
// the number of frames sent (clients x frames).
int sim_panel_events(Sim* sim, const uint16_t* pairs, int npairs);

// What the clients drove (thread-safe snapshots).
bool sim_panel_lamp(Sim* sim, int lamp);          // false outside 0..SIM_PANEL_LAMPS-1
uint16_t sim_panel_lamp_word(Sim* sim, int word);  // 0 outside 0..100
int sim_panel_fader_pos(Sim* sim, int fader);     // -1 when never received or out of range
SimPanelStats sim_panel_stats(Sim* sim);
// Fault switched while running (SimOptions::panel_no_ack at start).
void sim_panel_set_no_ack(Sim* sim, bool no_ack);

// One line of the interactive panel (quvar32-sim --panel):
//   key N | fader F LEVEL | enc E DELTA | lamps | faders | help
// Numbers are decimal or 0x hex. Returns the answer to print (one line).
std::string sim_panel_command(Sim* sim, const char* line);

// sim.cpp: the panel of a running mixer and its lock; the send to every
// client heard from recently (lock held) returning the number reached.
SimPanel& sim_panel_of(Sim* sim);
std::mutex& sim_mutex_of(Sim* sim);
int sim_send_recent(Sim* sim, uint8_t type, const uint8_t* payload, int n);
