/*
 * Shows a fixed-size start dialog and copies its choices into the shared run settings.
 * debug_dialog_build() creates the controls and gives the ones that matter object names; apply()
 * later finds them by those names, so both sides must use the same strings. Only the confirm
 * button calls apply(), so cancelling or closing leaves the settings untouched.
 * debug_start_dialog() runs the dialog in its own event loop and reduces the outcome to 1 or 0.
 */
#include "debug_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

#include "core/run_settings.h"

namespace {

// The position is the flag number: entry k labels the checkbox "flagk", which apply() reads into
// f[k]. Reordering the labels means reordering the assignments there.
constexpr const char* kFlagLabels[9] = {
    "禁用频谱", "禁用联机锁屏", "禁用心跳包", "禁用重连", "打印蓝牙模块数据",
    "打印串口发送数据", "打印串口接收数据", "接管面板", "打印友好的写操作",
};
constexpr int kTextMax = 11;  // baud rate text
// Device paths are longer than the other platform's port names.
constexpr int kPortMax = int(sizeof(RunSettings::serial_port)) - 1;

QComboBox* make_list(QWidget* parent, int x, int y, const QStringList& items, int selected, int max) {
    auto* c = new QComboBox(parent);
    // Editable, so a port or rate missing from the list can be typed in. This also creates the
    // line edit used below.
    c->setEditable(true);
    c->addItems(items);
    c->setCurrentIndex(selected);
    c->lineEdit()->setMaxLength(max);
    c->setGeometry(x, y, 130, 30);
    return c;
}

void label_at(QWidget* parent, const char* text, int x, int y, int w) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setAlignment(Qt::AlignCenter);
    l->setGeometry(x, y, w, 30);
}

void apply(QDialog* d) {
    RunSettings& rs = run_settings();
    auto* port = d->findChild<QComboBox*>(QStringLiteral("port"));
    auto* baud = d->findChild<QComboBox*>(QStringLiteral("baud"));
    QByteArray p = port->currentText().left(kPortMax).toUtf8();
    // The limits above count characters while the buffer counts bytes, so non-ASCII text can still
    // be longer; snprintf cuts it and always terminates it.
    snprintf(rs.serial_port, sizeof rs.serial_port, "%s", p.constData());
    // Parsing stops at the first character that is not a digit, and text without a leading number
    // gives 0.
    rs.serial_baud = int32_t(strtol(baud->currentText().left(kTextMax).toUtf8().constData(), nullptr, 10));
    bool f[9];
    for (int k = 0; k < 9; ++k)
        f[k] = d->findChild<QCheckBox*>(QStringLiteral("flag%1").arg(k))->isChecked();
    rs.disable_spectrum = f[0];
    rs.disable_online_lock = f[1];
    // The checkbox switches the heartbeat off while the setting switches it on, hence the
    // inversion.
    rs.heartbeat_enabled = !f[2];
    rs.disable_reconnect = f[3];
    rs.print_bluetooth = f[4];
    rs.print_tx = f[5];
    rs.print_rx = f[6];
    rs.take_over_panel = f[7];
    rs.print_writes = f[8];
}

}  // namespace

// The dialog has no parent, so the caller must delete it; its controls are its children and go
// with it.
QDialog* debug_dialog_build() {
    auto* d = new QDialog;
    // A plain top-level window: caption, system menu, minimise and close.
    d->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                      Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    d->setWindowTitle(QString::fromUtf8("启动"));
    d->setFixedSize(560, 350);
    QFont font(QString::fromUtf8("宋体"));
    font.setPixelSize(16);
    d->setFont(font);
    label_at(d, "通信端口：", 80, 30, 90);
    QStringList ports;
    for (int i = 1; i <= 10; ++i) ports << QStringLiteral("/dev/ttyUSB%1").arg(i - 1);
    // Index 4 preselects /dev/ttyUSB4, as the list starts at 0.
    make_list(d, 190, 30, ports, 4, kPortMax)->setObjectName(QStringLiteral("port"));
    label_at(d, "波特率：", 80, 80, 80);
    make_list(d, 190, 80, {QStringLiteral("19200"), QStringLiteral("115200"), QStringLiteral("128000")}, 2, kTextMax)
        ->setObjectName(QStringLiteral("baud"));
    auto* ok = new QPushButton(QString::fromUtf8("确认"), d);
    ok->setGeometry(90, 140, 90, 40);
    ok->setObjectName(QStringLiteral("ok"));
    auto* cancel = new QPushButton(QString::fromUtf8("取消"), d);
    cancel->setGeometry(220, 140, 90, 40);
    cancel->setObjectName(QStringLiteral("cancel"));
    for (int k = 0; k < 9; ++k) {
        auto* c = new QCheckBox(QString::fromUtf8(kFlagLabels[k]), d);
        c->setObjectName(QStringLiteral("flag%1").arg(k));
        c->setGeometry(360, 30 + 30 * k, 200, 20);
        // Only the last flag starts checked.
        c->setChecked(k == 8);
    }
    QObject::connect(ok, &QPushButton::clicked, d, [d] {
        // Settings are stored before done() ends the dialog, so they are complete when the
        // finished signal is sent.
        apply(d);
        d->done(1);
    });
    QObject::connect(cancel, &QPushButton::clicked, d, [d] { d->done(0); });
    // Half of 560 x 350, so the dialog's centre lands on the centre of the usable screen area.
    if (QScreen* s = QGuiApplication::primaryScreen()) d->move(s->availableGeometry().center() - QPoint(280, 175));
    return d;
}

int debug_start_dialog() {
    QDialog* d = debug_dialog_build();
    // Stays -1 until the dialog finishes. The handler below writes to this local by reference,
    // which holds because the dialog is deleted before the function returns.
    int result = -1;
    QObject::connect(d, &QDialog::finished, [&result](int r) { result = r; });
    d->show();
    // Nothing else runs yet, so the dialog's own loop blocks no one.
    while (result < 0 && d->isVisible()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    delete d;
    return result == 1 ? 1 : 0;
}
