// Strip of the fader page: name button, M and S, a fader with the dB text in
// its top-right corner. Elements: name 1, M 2, S 3, fader 4.
#pragma once
#include <QString>

#include "widgets/strip_base.h"

class Button;
class Fader;

inline constexpr int BANK_STRIP_NAME = 1;
inline constexpr int BANK_STRIP_MUTE = 2;
inline constexpr int BANK_STRIP_SOLO = 3;
inline constexpr int BANK_STRIP_FADER = 4;

class BankStrip : public StripBase {
    Q_OBJECT
public:
    explicit BankStrip(QWidget* parent = nullptr);

    void set_name(const QString& text);
    void set_level(double db);
    void set_mute(bool on);
    void set_solo(bool on);
    const QString& level_text() const { return level_text_; }

    Button* name_button() const { return name_; }
    Button* mute_button() const { return mute_; }
    Button* solo_button() const { return solo_; }
    Fader* fader() const { return fader_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void place_db();

    Button* name_;
    Button* mute_;
    Button* solo_;
    Fader* fader_;
    ValueLabel* db_;
    QString level_text_;
};

BankStrip* bank_strip_create(QWidget* parent);
void bank_strip_set_name(BankStrip* s, const char* text);
void bank_strip_set_level(BankStrip* s, double db);
void bank_strip_set_mute(BankStrip* s, bool on);
