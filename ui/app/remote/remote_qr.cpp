/*
 * Encodes text with libqrencode and copies the symbol into a RemoteQr, whose width stays 0 on
 * empty text or failure.
 */
#include "remote/remote_qr.h"

#include <qrencode.h>

RemoteQr remote_qr(const char* text) {
    RemoteQr out;
    if (!text || !text[0]) return out;
    QRcode* q = QRcode_encodeString(text, 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!q) return out;
    out.width = q->width;
    out.dark.resize(size_t(q->width) * size_t(q->width));
    // Only the lowest bit of a module byte means dark.
    for (size_t i = 0; i < out.dark.size(); ++i) out.dark[i] = (q->data[i] & 1) != 0;
    QRcode_free(q);
    return out;
}
