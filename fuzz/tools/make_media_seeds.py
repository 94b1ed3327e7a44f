#!/usr/bin/env python3
"""Seed inputs of the media fuzz targets (media_frames, media_stream, playlist)."""
import json
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "corpus")


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def frame(ftype, payload):
    body = bytes([0x80, len(payload) + 3, ftype]) + bytes(payload)
    c = crc16(body)
    return body + bytes([c >> 8, c & 0xFF])


def packet(kind, item, flags, pid, name):
    L = 10 + len(name)
    p = bytes([0xAA, L >> 8, L & 0xFF, kind, item >> 8, item & 0xFF, flags, 0]) + pid.to_bytes(4, "big") + name
    return p + bytes([sum(p) & 0xFF])


def utf16(text):
    return text.encode("utf-16-le") + b"\0\0"


def chunks(stream, head_high=0):
    out = b""
    for i in range(0, len(stream), 10):
        c = stream[i:i + 10]
        out += bytes([head_high | (len(c) & 0x0F)]) + c
    return out


def write(target, name, data):
    d = os.path.join(ROOT, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def status(usb, dev, state, count=0, cur=0, m=0, s=0, b14=0x10):
    return frame(113, [usb, dev, state, 0, 0, count & 0xFF, count >> 8, cur & 0xFF, cur >> 8, m, s, b14])


def framed(frames):
    # media_frames: head byte = length | (time step << 5)
    out = b""
    for f, step in frames:
        out += bytes([(step << 5) | len(f)]) + f
    return out


def main():
    walk = (packet(1, 1, 0x00, 100, b"Music")
            + packet(1, 2, 0x01, 101, "歌曲一.mp3".encode())
            + packet(1, 3, 0x41 | 0x80, 102, utf16("周杰伦 \U0001F3B5.flac"))
            + packet(2, 0, 0x00, 100, b"")
            + packet(0, 7, 0x01, 55, b"now.mp3"))
    write("media_stream", "walk", chunks(walk))
    write("media_stream", "walk_slow", chunks(walk, 0x70))
    write("media_stream", "garbage_front", chunks(b"\x00\x13\xAA\x00\x02" + walk))
    write("media_stream", "lone_surrogate", chunks(packet(1, 1, 0xC1, 9, b"\x00\xD8A\x00\x00\xDC\x00\x00")))
    write("media_stream", "bad_sum", chunks(walk[:5] + bytes([walk[5] ^ 1]) + walk[6:]))
    write("media_stream", "huge_len", chunks(b"\xAA\xFF\xFF" + walk))

    st = status(2, 2, 2, 120, 5, 3, 59, 0x18)
    pos = frame(113, [0x80, 58, 4, 12, 0, 1, 0x23, 0x45, 0, 0, 0, 1])
    stream = frame(113, [0x82, 10] + list(walk[:10]))
    bigcount = frame(113, [0x82, 0xFF] + list(walk[:10]))
    bt = status(0, 6, 1, 0, 0, 0, 0, 0)
    write("media_frames", "status_position", framed([(st, 0), (pos, 1), (pos, 1), (st, 1)]))
    write("media_frames", "plug_pull", framed([(status(2, 2, 1), 0), (status(4, 9, 1), 1), (status(0, 0, 1), 1)]))
    write("media_frames", "bluetooth", framed([(bt, 0), (status(0, 6, 1, 0, 0, 0, 1, 0), 1)]))
    write("media_frames", "stream_scan", framed([(st, 7), (stream, 0), (bigcount, 0), (stream[:16], 0)]))
    write("media_frames", "watchdog", framed([(st, 0), (b"", 6), (b"", 6), (st, 0)]))

    pl = {"folders": [{"c": "0", "n": "ROOT", "files": [{"c": "4294967295", "n": "a.mp3"},
                                                           {"c": "12", "n": "周杰伦 \U0001F3B5.flac"}]},
                      {"c": "0", "n": "empty", "files": []},
                      {"c": "0", "n": 5, "files": []},
                      {"c": "0", "n": "x", "files": [{"c": "-1", "n": "bad"}, {"n": "nocode"}, 7]}]}
    write("playlist", "sample", json.dumps(pl, ensure_ascii=False, separators=(",", ":")).encode())
    write("playlist", "empty", b"")
    write("playlist", "not_array", b'{"folders":{"c":"0"}}')
    write("playlist", "bad_utf8", b'{"folders":[{"c":"0","n":"\xff\xfe\xe4\xb8","files":[{"c":"1","n":"\xc0\xaf"}]}]}')
    write("playlist", "long_name", ('{"folders":[{"c":"0","n":"' + "文" * 40 + '","files":[{"c":"1","n":"'
                                    + "\U0001F3B5" * 30 + '"}]}]}').encode())
    return 0


if __name__ == "__main__":
    sys.exit(main())
