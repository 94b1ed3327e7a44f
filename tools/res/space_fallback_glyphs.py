#!/usr/bin/python3
"""Gives the fallback font's spacing symbols a width of their own, and the
font a family name of its own.

Symbola draws the musical symbols (U+1D100..) with no advance and to the left
of the pen, and classes them as marks, to be set over a staff: in a name
("𝄞 Music") such a symbol lands left of the text's start, on the padding,
under the next letter. Each character that is not a combining mark and has
such a glyph is moved right of the pen, given its width plus a small side
bearing, and classed as a base glyph (a text shaper gives marks no width). The family is renamed, so
that a Symbola installed on the machine is never taken for it by name.

usage: space_fallback_glyphs.py FONT.ttf   (rewritten in place)
"""
import sys
import unicodedata

from fontTools.ttLib import TTFont

FAMILY = "QUVAR32 Symbols"
BASE, MARK = 1, 3  # glyph classes of GDEF


def main(path):
    font = TTFont(path)
    glyf, hmtx = font["glyf"], font["hmtx"]
    gdef = font["GDEF"].table.GlyphClassDef if "GDEF" in font else None
    classes = gdef.classDefs if gdef else {}
    side = font["head"].unitsPerEm // 25
    done = set()
    for cp, name in font.getBestCmap().items():
        glyph = glyf[name]
        advance, _ = hmtx[name]
        if name in done or advance != 0 or glyph.numberOfContours == 0 or unicodedata.combining(chr(cp)):
            continue
        glyph.recalcBounds(glyf)
        shift = side - glyph.xMin
        if glyph.isComposite():
            for c in glyph.components:
                c.x += shift
        else:
            glyph.coordinates.translate((shift, 0))
        glyph.recalcBounds(glyf)
        hmtx[name] = (glyph.xMax - glyph.xMin + 2 * side, side)
        if classes.get(name) == MARK:
            classes[name] = BASE
        done.add(name)
    for record in font["name"].names:
        if record.nameID in (1, 16):
            record.string = FAMILY
        elif record.nameID == 4:
            record.string = FAMILY
        elif record.nameID == 6:
            record.string = FAMILY.replace(" ", "")
    font.save(path)
    print(f"{len(done)} spacing glyphs given a width")


if __name__ == "__main__":
    main(sys.argv[1])
