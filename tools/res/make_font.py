#!/usr/bin/python3
"""Subset WenQuanYi Micro Hei (face 0 of the Debian .ttc) to the glyphs the
interface needs: ASCII, Latin-1, general punctuation, CJK symbols, full-width
forms and the 6763 GB2312 hanzi.  Run once; the result is committed.

usage: make_font.py [source.ttc] [output.ttf]
"""
import sys
from fontTools import subset

SRC = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
OUT = "resources/font/wqy_microhei_gb.ttf"


def gb2312_hanzi():
    # Level 1 and 2 hanzi occupy rows 0xB0..0xF7; 0xD7FA..0xD7FE are unassigned.
    out = []
    for hi in range(0xB0, 0xF8):
        for lo in range(0xA1, 0xFF):
            try:
                ch = bytes([hi, lo]).decode("gb2312")
            except UnicodeDecodeError:
                continue
            out.append(ord(ch))
    return out


def unicodes():
    cps = set(range(0x20, 0x7F))
    cps |= set(range(0xA0, 0x100))
    cps |= set(range(0x2000, 0x2070))
    cps |= set(range(0x3000, 0x3040))
    cps |= set(range(0xFF00, 0xFFF0))
    han = gb2312_hanzi()
    assert len(han) == 6763, len(han)
    cps |= set(han)
    return sorted(cps)


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else SRC
    out = sys.argv[2] if len(sys.argv) > 2 else OUT
    args = [src, "--font-number=0", "--output-file=" + out,
            "--unicodes=" + ",".join("%04X" % c for c in unicodes()),
            "--layout-features=*", "--name-IDs=*", "--notdef-outline"]
    subset.main(args)


if __name__ == "__main__":
    main()
