#!/usr/bin/env python3
"""Packs the 8x8 font drawn in glyphs.txt into the glyph shader's word table.

Each glyph becomes two 32-bit words: the first holds rows 4 to 7, the second
rows 0 to 3. Within a word, row r takes the byte at bits 8*(r % 4) and up, and
column c of that row is bit c of the byte. A set bit is background, a clear
bit ink.

    make_table.py                 prints the table as GLSL
    make_table.py --update FILE   replaces the table between the marker lines
                                  of FILE (the glyph shader) in place
"""

import os
import sys

FIRST_CODE = 32
LAST_CODE = 126
BEGIN_MARKER = "// BEGIN FONT TABLE"
END_MARKER = "// END FONT TABLE"
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "glyphs.txt")


def fail(message):
    sys.exit("glyphs.txt: " + message)


def read_glyphs(path):
    glyphs = []  # (code, label, rows)
    current = None
    with open(path, encoding="ascii") as source:
        for number, line in enumerate(source, 1):
            line = line.rstrip("\n")
            if line.startswith("#") and current is None:
                continue
            if not line.strip():
                continue
            if line.startswith("@"):
                if current is not None and len(current[2]) != 8:
                    fail("glyph %d has %d rows" % (current[0], len(current[2])))
                head, _, label = line[1:].partition(" ")
                if label.endswith("\\"):
                    # The label ends up in a GLSL comment, where a trailing
                    # backslash would continue the comment onto the next line.
                    fail("line %d: a label must not end in a backslash" % number)
                current = (int(head), label, [])
                glyphs.append(current)
                continue
            if current is None:
                fail("line %d: pixels before the first glyph header" % number)
            if len(line) != 8 or set(line) - set("#."):
                fail("line %d: a row is eight of '#' and '.'" % number)
            if len(current[2]) == 8:
                fail("line %d: glyph %d has more than eight rows" % (number, current[0]))
            current[2].append(line)
    if current is not None and len(current[2]) != 8:
        fail("glyph %d has %d rows" % (current[0], len(current[2])))
    codes = [code for code, _, _ in glyphs]
    if codes != list(range(FIRST_CODE, LAST_CODE + 1)):
        fail("glyphs must be the codes %d to %d in order" % (FIRST_CODE, LAST_CODE))
    for code, _, rows in glyphs:
        if rows[3][7] != "." or rows[7][7] != ".":
            fail("glyph %d: column 7 of rows 3 and 7 must be background" % code)
    if any("#" in row for row in glyphs[0][2]):
        fail("the space must be blank")
    return glyphs


def pack(rows, first_row):
    word = 0
    for r in range(4):
        for c in range(8):
            if rows[first_row + r][c] == ".":
                word |= 1 << (8 * r + c)
    return word


def table_text(glyphs):
    lines = [
        BEGIN_MARKER + " (made by common/font/make_table.py from common/font/glyphs.txt)",
        "const uint FONT_TABLE[190] = uint[190](",
    ]
    for index, (code, label, rows) in enumerate(glyphs):
        comma = "," if index + 1 < len(glyphs) else " "
        lines.append("    0x%08Xu, 0x%08Xu%s // %3d %s"
                     % (pack(rows, 4), pack(rows, 0), comma, code, label))
    lines.append(");")
    lines.append(END_MARKER)
    return "\n".join(lines) + "\n"


def update(path, table):
    with open(path, encoding="ascii") as shader:
        text = shader.read()
    begin = text.find(BEGIN_MARKER)
    end = text.find(END_MARKER)
    if begin < 0 or end < begin:
        sys.exit("%s: no table markers" % path)
    end = text.index("\n", end) + 1
    with open(path, "w", encoding="ascii") as shader:
        shader.write(text[:begin] + table + text[end:])


def main(argv):
    table = table_text(read_glyphs(SOURCE))
    if len(argv) == 3 and argv[1] == "--update":
        update(argv[2], table)
    elif len(argv) == 1:
        sys.stdout.write(table)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
