#!/usr/bin/env python3
"""Writes the seed corpora of the receive and systext fuzz targets.

Receive seeds use the target's operation format (see fuzz/targets/receive.cpp):
raw byte chunks (control byte 0x00 | (n - 1)), receive passes (0x81), single
extractions (0x80 | x) and time steps (0xC0 | x). Frames carry a correct
CRC-16/MODBUS so that the dispatcher is reached from the first run.

Run from the repository root: python3 fuzz/tools/make_seeds.py
"""
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def crc16_modbus(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def frame(ftype, payload=b""):
    body = bytes([0x80, len(payload) + 3, ftype]) + bytes(payload)
    return body + struct.pack(">H", crc16_modbus(body))


def pairs(*items):
    return b"".join(struct.pack(">HH", i, v) for i, v in items)


def raw(data):
    """Raw chunks of at most 64 bytes each."""
    out = b""
    for k in range(0, len(data), 64):
        chunk = data[k:k + 64]
        out += bytes([len(chunk) - 1]) + chunk
    return out


PASS = b"\x81"


def step(ms7=3, timer=False):
    return bytes([0xC0 | (0x20 if timer else 0) | (ms7 & 0x1F)])


def name_payload(slot, text):
    return bytes([slot]) + text.encode() + b"\0"


RECEIVE = {
    "values": raw(frame(6, pairs((1, 0), (100, 0x1234), (5741, 7)))) + PASS,
    "ping": raw(frame(6)) + PASS + step(),
    "identify_ok": raw(frame(0, bytes([0, 0, 0xE0, 0x01, 0x27, 0]))) + PASS,
    "identify_other": raw(frame(0, bytes([0, 0, 0xE0, 0x02, 0x11, 0]))) + PASS + step(),
    "scene_done": raw(frame(1, bytes([3, 0]))) + PASS,
    "write_ack": raw(frame(3, pairs((10, 0), (5742, 1)))) + PASS,
    "scene_name": raw(frame(4, name_payload(2, "Live Show"))) + PASS,
    "scene_name_long": raw(frame(4, bytes([16]) + b"X" * 40)) + PASS,
    "name": raw(frame(46, name_payload(34, "Vocal L"))) + PASS,
    "name_written": raw(frame(47, bytes([63, 0]))) + PASS,
    "scene_name_written": raw(frame(16, bytes([5, 0]))) + PASS,
    "scene_saved": raw(frame(17, bytes([5]))) + PASS,
    "remote": raw(frame(37, pairs((5092, 1), (5093, 2)))) + PASS + step(5, True),
    "ssid": raw(frame(56, bytes([3]) + b"home\0office\0cafe\0")) + PASS,
    "ssid_unterminated": raw(frame(56, bytes([2]) + b"home\0office")) + PASS,
    "query_answer": raw(frame(57, b"DEVNAME=unnamed\nFW_VER=1.2.3\nSCENEKEYLOCK=ON\n")) + PASS,
    "command_answer": raw(frame(58, b"CMD=CHGPWD\nRESULT=OK\n")) + PASS,
    "spectrum": raw(frame(70, bytes([25, 10]) + bytes(range(10)))) + PASS,
    "scene_data": raw(frame(90, bytes([0, 4, 0, 0]) + b"\x00\x01" * 4)) + PASS,
    "scene_transfer": raw(frame(91, bytes([0, 0, 0, 0])) + frame(92, bytes([0, 0]))
                          + frame(93, bytes([0, 0]) + b"Kick\0") + frame(94, bytes([0, 0]))
                          + frame(106, bytes([0]) + b"Title") + frame(107, bytes([0, 0]))) + PASS,
    "panel": raw(frame(96, pairs((1, 5), (2, 100), (53, 1), (104, 0)))) + PASS,
    "panel_ack": raw(frame(99, b"\x01\x02")) + PASS,
    "media": raw(frame(113, b"\x01\x00\x10play.mp3\0")) + PASS,
    # Noise in front, a split frame, a false start and a bad CRC.
    "garbage": raw(b"\x13\x37\x80\x02\xff" + frame(6, pairs((7, 7)))[:6]) + b"\x82"
               + raw(frame(6, pairs((7, 7)))[6:]) + PASS,
    "bad_crc": raw(frame(6, pairs((8, 8)))[:-1] + b"\x00" + frame(6, pairs((9, 9)))) + PASS,
    "too_long": raw(frame(6, pairs(*[(i, i) for i in range(40)]))) + b"\xa0" + PASS,
    "scan": raw(b"\x80\x40" + frame(4, name_payload(1, "A"))) + b"\x82" + PASS,
    "steps": raw(frame(6, pairs((5741, 0)))) + PASS + step(3) * 4 + step(31, True) * 3,
}

SYSTEXT = {
    "devname": b"\xffDEVNAME=unnamed\n",
    "network": b"\xffETH_DHCP=ON\nETH_IP=192.168.1.20\r\nETH_NETMASK = 255.255.255.0 \nETH_GATEWAY=\nETH_DNS=8.8.8.8",
    "wifi": b"\xffWIFI_MODE=sta\nWIFI_STATE=connected\nSTA_SSID=home\nSTA_KEY=secret\n",
    "chgpwd_ok": b"\xffCMD=CHGPWD\nRESULT=OK\n",
    "chgpwd_fail": b"\xffCMD=CHGPWD\nRESULT=FAIL\n",
    "chglock": b"\xffCMD=CHGLOCK\nRESULT=ERR\n",
    "reset": b"\xffCMD=RESET\nRESULT=OK\n",
    "scenekeylock": b"\xffCMD=SCENEKEYLOCK\nSCENEKEYLOCK=ON\nRESULT=OK\n",
    "saved": b"\xffETH_IP=10.0.0.2\n",
    "small_caps": b"\x11AB=CD\nLONGKEY=LONGVALUE\n=x\n  \n",
    "odd": b"\xff=\n==\nA=\nB= \r\nC\n\x00=1\nD=\x00\n",
}


def write(dirname, seeds):
    path = os.path.join(ROOT, "corpus", dirname)
    os.makedirs(path, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(path, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    write("receive", RECEIVE)
    write("systext", SYSTEXT)
