// Gate and compressor panels of the channel editor: a draggable plot beside
// the ON toggle and the value buttons. The gate exists on inputs only, the
// compressor on inputs and buses. Strip thumbnails (compact plots) follow
// the same values.
#pragma once
#include "pages/edit/edit_panel.h"

class Button;
class DynamicsGraph;
class EnvelopeGraph;

// Gate parameter numbers (BLOCK_INPUT).
inline constexpr int GATE_ON = 2, GATE_THRESHOLD = 3, GATE_ATTACK = 5, GATE_DECAY = 6, GATE_HOLD = 7;

// Compressor parameter numbers of a block.
struct CompNumbers {
    int on, ratio, attack, release, threshold, makeup;
};
// BLOCK_INPUT or BLOCK_BUS; the input's for any other block.
const CompNumbers& comp_numbers(int block);

// The decay factor (2, 4, 6, 8, 16 or 32) nearest to release / attack; the
// smaller one on a tie, 2 for an attack of 0.
int gate_decay_factor(double release_ms, double attack_ms);

class GatePanel : public EditPanel {
public:
    explicit GatePanel(QWidget* parent);

    EnvelopeGraph* graph() const { return graph_; }
    void set_thumbnail(EnvelopeGraph* thumb) { thumb_ = thumb; }
    EnvelopeGraph* thumbnail() const { return thumb_; }
    Button* on_button() const { return on_; }

    bool param_changed(ParamId id, uint16_t value) override;
    // The plot's drag: threshold, attack, hold, then the decay factor.
    void graph_dragged();

protected:
    std::vector<ParamId> shown_ids() const override;

private:
    void show_release();

    EnvelopeGraph* graph_ = nullptr;
    EnvelopeGraph* thumb_ = nullptr;
    Button* on_ = nullptr;
};

class CompPanel : public EditPanel {
public:
    CompPanel(QWidget* parent, int block);

    DynamicsGraph* graph() const { return graph_; }
    void set_thumbnail(DynamicsGraph* thumb) { thumb_ = thumb; }
    DynamicsGraph* thumbnail() const { return thumb_; }
    Button* on_button() const { return on_; }
    const CompNumbers& numbers() const { return nums_; }

    bool param_changed(ParamId id, uint16_t value) override;
    // The plot's drag: threshold, then ratio.
    void graph_dragged();

protected:
    std::vector<ParamId> shown_ids() const override;

private:
    const CompNumbers& nums_;
    DynamicsGraph* graph_ = nullptr;
    DynamicsGraph* thumb_ = nullptr;
    Button* on_ = nullptr;
};

// Strip thumbnails: compact, not draggable; the gate's green, the
// compressor's yellow.
EnvelopeGraph* gate_thumbnail_create(QWidget* parent);
DynamicsGraph* comp_thumbnail_create(QWidget* parent);
