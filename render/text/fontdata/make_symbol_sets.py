#!/usr/bin/env python3
"""Writes the symbol-set directory of the resident scalable fonts (symsets.bin).

Each PCL symbol set becomes a table of 16-bit glyph codes, one per character
code from 0x20 to 0xFF: Unicode values, 0 where the set has no character, and
0xF000 + c for sets drawn from a symbol font's own encoding.

Layout (big-endian): bytes 0-3 "VXSS", entry count at 4-5, entry size (16) at
6-7, entries from 8: the two-letter mapping code at 0-1, six zero bytes, the
first code at 8-9, the code count at 10-11, the table's offset from the start
at 12-15. The tables follow the entries.

Usage: make_symbol_sets.py OUT
"""
import struct
import sys

FIRST, LAST = 0x20, 0xFF


def codec(name):
    def table():
        out = []
        for c in range(FIRST, LAST + 1):
            try:
                ch = bytes([c]).decode(name)
            except UnicodeDecodeError:
                ch = ''
            u = ord(ch) if len(ch) == 1 else 0
            out.append(u if u >= 0x20 and not 0x7F <= u < 0xA0 else 0)
        return out
    return table


def ascii_with(changes):
    """A 7-bit national variant: ASCII with some positions replaced."""
    def table():
        out = [c if c < 0x7F else 0 for c in range(FIRST, LAST + 1)]
        for code, ch in changes.items():
            out[ord(code) - FIRST] = ord(ch)
        return out
    return table


def own_encoding():
    return [0xF000 + c for c in range(FIRST, LAST + 1)]


# The lower half of the classic symbol-font encoding, as Unicode, for the math
# sets drawn with text fonts.
MATH_LOWER = (
    " !\u2200#\u2203%&\u220b()\u2217+,\u2212./0123456789:;<=>?"
    "\u2245\u0391\u0392\u03a7\u0394\u0395\u03a6\u0393\u0397\u0399\u03d1\u039a\u039b\u039c\u039d\u039f"
    "\u03a0\u0398\u03a1\u03a3\u03a4\u03a5\u03c2\u03a9\u039e\u03a8\u0396[\u2234]\u22a5_"
    "\u203e\u03b1\u03b2\u03c7\u03b4\u03b5\u03c6\u03b3\u03b7\u03b9\u03d5\u03ba\u03bb\u03bc\u03bd\u03bf"
    "\u03c0\u03b8\u03c1\u03c3\u03c4\u03c5\u03d6\u03c9\u03be\u03c8\u03b6{|}\u223c"
)
assert len(MATH_LOWER) == 0x7F - 0x20


def math():
    out = [0] * (LAST - FIRST + 1)
    for i, ch in enumerate(MATH_LOWER):
        out[i] = ord(ch)
    return out


SETS = [
    ('DN', ascii_with({'[': '\u00c6', '\\': '\u00d8', ']': '\u00c5', '{': '\u00e6', '|': '\u00f8', '}': '\u00e5',
                       '~': '\u203e'})),
    ('IT', ascii_with({'#': '\u00a3', '@': '\u00a7', '[': '\u00b0', '\\': '\u00e7', ']': '\u00e9', '`': '\u00f9',
                       '{': '\u00e0', '|': '\u00f2', '}': '\u00e8', '~': '\u00ec'})),
    ('E1', codec('latin-1')),
    ('SW', ascii_with({'$': '\u00a4', '@': '\u00c9', '[': '\u00c4', '\\': '\u00d6', ']': '\u00c5', '^': '\u00dc',
                       '`': '\u00e9', '{': '\u00e4', '|': '\u00f6', '}': '\u00e5', '~': '\u00fc'})),
    ('US', ascii_with({})),
    ('UK', ascii_with({'#': '\u00a3'})),
    ('FR', ascii_with({'#': '\u00a3', '@': '\u00e0', '[': '\u00b0', '\\': '\u00e7', ']': '\u00a7', '{': '\u00e9',
                       '|': '\u00f9', '}': '\u00e8', '~': '\u00a8'})),
    ('GR', ascii_with({'@': '\u00a7', '[': '\u00c4', '\\': '\u00d6', ']': '\u00dc', '{': '\u00e4', '|': '\u00f6',
                       '}': '\u00fc', '~': '\u00df'})),
    ('LG', ascii_with({'"': '\u2033', "'": '\u2032', '\\': '\u00ae', '^': '\u00a9', '`': '\u00b0', '{': '\u00a7',
                       '|': '\u00b6', '}': '\u2020', '~': '\u2122'})),
    ('E2', codec('iso8859_2')),
    ('SP', ascii_with({'#': '\u00a3', '@': '\u00a7', '[': '\u00a1', '\\': '\u00d1', ']': '\u00bf', '{': '\u00b0',
                       '|': '\u00f1', '}': '\u00e7'})),
    ('CP', codec('cp866')),
    ('MS', math),
    ('E5', codec('iso8859_9')),
    ('WT', codec('cp1254')),
    ('PB', codec('cp1252')),
    ('VM', math),
    ('E6', codec('iso8859_10')),
    ('DT', codec('cp1252')),
    ('M8', math),
    ('R8', codec('hp_roman8')),
    ('WE', codec('cp1250')),
    ('PU', codec('cp1252')),
    ('PT', codec('cp857')),
    ('WO', codec('cp1252')),
    ('TS', codec('cp1252')),
    ('PC', codec('cp437')),
    ('PD', codec('cp865')),
    ('MC', codec('mac_roman')),
    ('PM', codec('cp850')),
    ('VI', codec('cp1252')),
    ('VU', ascii_with({})),
    ('L$', own_encoding),
    ('PI', own_encoding),
    ('PE', codec('cp852')),
    ('WL', codec('cp1257')),
    ('SY', own_encoding),
    ('W1', codec('cp1252')),
    ('PV', codec('cp775')),
    ('WD', own_encoding),
]


def main():
    out_path = sys.argv[1]
    entries = b''
    tables = b''
    base = 8 + 16 * len(SETS)
    for code, make in SETS:
        table = make()
        assert len(table) == LAST - FIRST + 1
        entries += code.encode('ascii') + bytes(6) + struct.pack('>HHI', FIRST, len(table), base + len(tables))
        tables += struct.pack('>%dH' % len(table), *table)
    data = b'VXSS' + struct.pack('>HH', len(SETS), 16) + entries + tables
    with open(out_path, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main()
