#!/usr/bin/env python3
"""Writes the seed corpus of the scenefile fuzz target: scene file texts after
unscrambling (compact JSON), one valid export and variants that reach each
import check.

Run from the repository root: python3 fuzz/tools/make_scene_seeds.py
"""
import json
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
OUT = os.path.join(ROOT, "corpus", "scenefile")
COUNT = 5742


def crc16_modbus(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def data_text(values):
    return "".join("%04X%04X" % (i, v) for i, v in enumerate(values))


def sealed(values):
    raw = b"".join(struct.pack("<H", v) for v in values[:COUNT - 1])
    return values[:COUNT - 1] + [crc16_modbus(raw)]


def doc(code="0xE001", type_="0x27", magic=None, data=None, names=None, name="Scene3", data_magic=None):
    values = sealed([(7 * i + 3) & 0xFFFF for i in range(COUNT)])
    if data is None:
        data = data_text(values)
    if names is None:
        names = ["CH%d" % (i + 1) for i in range(34)] + [""] * 26
    if magic is None:
        magic = crc16_modbus((code + type_).encode())
    if data_magic is None:
        data_magic = crc16_modbus(data.encode())
    d = {"code": code, "type": type_, "magic": magic,
         "scenes": [{"num": 3, "name": name, "text": names, "data": data, "magic": data_magic}]}
    return json.dumps(d, separators=(",", ":"), ensure_ascii=False)


def main():
    os.makedirs(OUT, exist_ok=True)
    full = doc()
    short = full.replace(full[full.index('"data":"') + 8:full.index('","magic":', full.index('"data":"'))],
                         "0000000100020", 1)
    seeds = {
        "valid_export": full,
        "lower_case_code": doc(code="0xe001"),
        "wrong_device": doc(code="0xE002"),
        "type_0x127": doc(type_="0x127"),
        "long_header": doc(code="0x0000000E001"),
        "bad_header_magic": doc(magic=1),
        "short_data": doc(data="000000010002"),
        # Record 0 names an id above the table: skipped, and the checksum
        # record was made for a 0 there, so the file passes.
        "record_above_last": doc(data=data_text(sealed([0] + [1] * (COUNT - 1))).replace("00000000", "17000001", 1)),
        "crc_record_wrong": doc(data=data_text([1] * COUNT)),
        "data_magic_wrong": doc(data_magic=7),
        "chinese_names": doc(names=["\u4e3b\u5531"] * 70, name="\u73b0\u573a"),
        "not_json": '{"code":"0xE001","type":',
        "no_scenes": '{"code":"0xE001","type":"0x27","magic":27941}',
        "empty_scene": '{"code":"0xE001","type":"0x27","magic":27941,"scenes":[{}]}',
        "short_data_bad_magic": short,
    }
    for name, text in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(text.encode("utf-8"))


if __name__ == "__main__":
    main()
