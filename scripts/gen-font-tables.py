#!/usr/bin/env python3
"""Writes the standard-14 metrics, the built-in encodings and the glyph-name
lists of the PDF font layer as C++ source.

Sources: the Adobe core-14 AFM files and the Adobe Glyph List in
data/ (see its README), Python's cp1252 and mac_roman codecs for
WinAnsiEncoding and MacRomanEncoding, and ghostscript's gs_mex_e.ps for
MacExpertEncoding (no other published machine-readable copy is at hand).

Usage: scripts/gen-font-tables.py [DATA_DIR] [OUT_DIR]
"""
import os
import re
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
data = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, 'data')
out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, 'pdf', 'render')

FONTS = ["Courier", "Courier-Bold", "Courier-BoldOblique", "Courier-Oblique", "Helvetica",
         "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique", "Symbol", "Times-Bold",
         "Times-BoldItalic", "Times-Italic", "Times-Roman", "ZapfDingbats"]
# A glyph with no published width.
LEFT_OUT = {("Helvetica-Bold", "dbldaggerumlaut")}


def read_afm(name):
    info = {"widths": {}, "codes": {}}
    with open(os.path.join(data, 'afm', name + '.afm'), encoding='latin-1') as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            if parts[0] == 'FontBBox':
                info['bbox'] = [int(v) for v in parts[1:5]]
            elif parts[0] == 'Ascender':
                info['ascent'] = int(parts[1])
            elif parts[0] == 'Descender':
                info['descent'] = int(parts[1])
            elif parts[0] == 'C':
                fields = dict()
                for item in line.split(';'):
                    kv = item.split()
                    if len(kv) >= 2:
                        fields[kv[0]] = kv[1]
                code, glyph, wx = int(fields['C']), fields['N'], int(float(fields['WX']))
                if (name, glyph) in LEFT_OUT:
                    continue
                info['widths'][glyph] = wx
                if 0 <= code < 256:
                    info['codes'][code] = glyph
    # Symbol and ZapfDingbats have no Ascender/Descender lines; their box gives them.
    info.setdefault('ascent', info['bbox'][3])
    info.setdefault('descent', info['bbox'][1])
    return info


def read_agl():
    names = {}
    with open(os.path.join(data, 'agl', 'glyphlist.txt'), encoding='utf-8') as f:
        for line in f:
            if line.startswith('#') or ';' not in line:
                continue
            name, values = line.strip().split(';')
            codes = [int(v, 16) for v in values.split()]
            names[name] = codes
    return names


afm = {n: read_afm(n) for n in FONTS}
agl = read_agl()
latin = set(afm['Helvetica']['widths'])


def from_codec(codec, overrides, excluded):
    uni_to_names = {}
    for name, codes in agl.items():
        for c in codes:
            uni_to_names.setdefault(c, []).append(name)
    table = [''] * 256
    for code in range(32, 256):
        if code in overrides:
            table[code] = overrides[code]
            continue
        if code in excluded:
            continue
        try:
            u = ord(bytes([code]).decode(codec))
        except UnicodeDecodeError:
            continue
        candidates = [n for n in uni_to_names.get(u, []) if n in latin]
        if candidates:
            table[code] = candidates[0]
    return table


def from_gs_vector(path):
    with open(path, encoding='latin-1') as f:
        text = f.read()
    body = text.split('/MacExpertEncoding', 1)[1].split('packedarray', 1)[0]
    body = re.sub(r'%[^\n]*', '', body)
    names = re.findall(r'/([^\s/\[\]]+)', body)
    return ['' if n == '.notdef' else n for n in names[:256]]


standard = [''] * 256
for code, glyph in afm['Times-Roman']['codes'].items():
    standard[code] = glyph
winansi = from_codec('cp1252', {0x7F: 'bullet', 0x81: 'bullet', 0x8D: 'bullet', 0x8F: 'bullet',
                                0x90: 'bullet', 0x9D: 'bullet', 0xA0: 'space', 0xAD: 'hyphen',
                                0x80: 'Euro'}, set())
# PDF's MacRomanEncoding has only the standard Latin character set: the Mac
# mathematical glyphs and the Apple logo stay unencoded, 0xDB is "currency".
macroman = from_codec('mac_roman', {0xCA: 'space', 0xDB: 'currency'},
                      {0x7F, 0xAD, 0xB0, 0xB2, 0xB3, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBD, 0xC3,
                       0xC5, 0xC6, 0xD7, 0xF0})
gs = [d for d in ('/usr/share/ghostscript',) if os.path.isdir(d)]
mex_path = None
for base, dirs, files in os.walk('/usr/share/ghostscript'):
    if 'gs_mex_e.ps' in files:
        mex_path = os.path.join(base, 'gs_mex_e.ps')
        break
macexpert = from_gs_vector(mex_path)
symbol = [''] * 256
for code, glyph in afm['Symbol']['codes'].items():
    symbol[code] = glyph
zapf = [''] * 256
for code, glyph in afm['ZapfDingbats']['codes'].items():
    zapf[code] = glyph


def cstr(s):
    return '"' + s + '"'


def enc_table(name, table):
    lines = ['const std::array<const char*, 256> %s = {' % name]
    for i in range(0, 256, 8):
        lines.append('    ' + ', '.join(cstr(n) for n in table[i:i + 8]) + ',')
    lines.append('};')
    return '\n'.join(lines)


HEADER = ('// Generated by scripts/gen-font-tables.py from the Adobe core-14 AFM metrics\n'
          '// and the Adobe Glyph List (data/, with their licence notes there);\n'
          '// do not edit.\n')

with open(os.path.join(out, 'PDBuiltInFontData.cpp'), 'w') as f:
    f.write(HEADER)
    f.write('// Copyright (c) 1985, 1987, 1989, 1990, 1991, 1992, 1993, 1997 Adobe Systems\n'
            '// Incorporated. All Rights Reserved (metrics, see MustRead.html).\n\n')
    f.write('#include "PDBuiltInFontData.h"\n\nnamespace qzfontdata {\n\n')
    f.write(enc_table('kStandardEncoding', standard) + '\n\n')
    f.write(enc_table('kWinAnsiEncoding', winansi) + '\n\n')
    f.write(enc_table('kMacRomanEncoding', macroman) + '\n\n')
    f.write(enc_table('kMacExpertEncoding', macexpert) + '\n\n')
    f.write(enc_table('kSymbolEncoding', symbol) + '\n\n')
    f.write(enc_table('kZapfDingbatsEncoding', zapf) + '\n\n')
    for idx, name in enumerate(FONTS):
        w = afm[name]['widths']
        f.write('static const TqzBuiltInWidth kWidths%d[] = {\n' % idx)
        for g in sorted(w):
            f.write('    {%s, %d},\n' % (cstr(g), w[g]))
        f.write('};\n\n')
    f.write('const std::array<TqzBuiltInFontMetrics, 14> kBuiltInFonts = {{\n')
    for idx, name in enumerate(FONTS):
        a = afm[name]
        enc = ('&kSymbolEncoding' if name == 'Symbol' else
               '&kZapfDingbatsEncoding' if name == 'ZapfDingbats' else '&kStandardEncoding')
        encname = 'CustomEncoding' if name in ('Symbol', 'ZapfDingbats') else 'StandardEncoding'
        f.write('    {%s, %d, %d, {%d, %d, %d, %d}, kWidths%d, %d, %s, %s},\n' % (
            cstr(name), a['ascent'], a['descent'], *a['bbox'], idx, len(a['widths']), cstr(encname), enc))
    f.write('}};\n\n}  // namespace qzfontdata\n')

# Dingbats code to Unicode: the Unicode Dingbats block follows the font's
# code order; where the block's first edition left a position to an older
# character, that character is the value.
zapf_moved = {0x25: 0x260E, 0x2A: 0x261B, 0x2B: 0x261E, 0x48: 0x2605, 0x6C: 0x25CF, 0x6E: 0x25A0,
              0x73: 0x25B2, 0x74: 0x25BC, 0x75: 0x25C6, 0x77: 0x25D7, 0xA8: 0x2663, 0xA9: 0x2666,
              0xAA: 0x2665, 0xAB: 0x2660, 0xD5: 0x2192, 0xD6: 0x2194, 0xD7: 0x2195}


def zapf_unicode(code):
    if code in zapf_moved:
        return zapf_moved[code]
    if 0x21 <= code <= 0x7E:
        return 0x2700 + code - 0x20
    if 0x80 <= code <= 0x8D:
        return 0x2768 + code - 0x80
    if 0xA1 <= code <= 0xA7:
        return 0x2761 + code - 0xA1
    if 0xAC <= code <= 0xB5:
        return 0x2460 + code - 0xAC
    if 0xB6 <= code <= 0xD4:
        return 0x2776 + code - 0xB6
    if 0xD8 <= code <= 0xEF:
        return 0x2798 + code - 0xD8
    if 0xF1 <= code <= 0xFE:
        return 0x27B1 + code - 0xF1
    return 0


with open(os.path.join(out, 'PDGlyphListData.cpp'), 'w') as f:
    f.write(HEADER)
    f.write('// Adobe Glyph List: Copyright 2002-2019 Adobe (BSD-3-Clause, see glyphlist.txt).\n\n')
    f.write('#include "PDGlyphListData.h"\n\nnamespace qzfontdata {\n\n')
    f.write('const TqzGlyphUnicode kAdobeGlyphList[] = {\n')
    for g in sorted(agl):
        f.write('    {%s, 0x%04X},\n' % (cstr(g), agl[g][0]))
    f.write('};\nconst size_t kAdobeGlyphListSize = sizeof(kAdobeGlyphList) / sizeof(kAdobeGlyphList[0]);\n\n')
    zl = {}
    for code, glyph in afm['ZapfDingbats']['codes'].items():
        u = zapf_unicode(code)
        if u and glyph != 'space':
            zl[glyph] = u
    f.write('const TqzGlyphUnicode kZapfGlyphList[] = {\n')
    for g in sorted(zl):
        f.write('    {%s, 0x%04X},\n' % (cstr(g), zl[g]))
    f.write('};\nconst size_t kZapfGlyphListSize = sizeof(kZapfGlyphList) / sizeof(kZapfGlyphList[0]);\n\n')
    # Unicode to the Symbol font's codes, through the glyph names.
    pairs = {}
    for code, glyph in sorted(afm['Symbol']['codes'].items()):
        for u in agl.get(glyph, []):
            pairs.setdefault(u, code)
    for u, code in ((0xA0, 0x20), (0xB5, 0x6D), (0x3BC, 0x6D), (0x2022, 0xB7), (0x2206, 0x44),
                    (0x2126, 0x57), (0x2215, 0xA4), (0x20AC, 0xA0)):
        pairs[u] = code
    f.write('const TqzUnicodeCode kUnicodeToSymbol[] = {\n')
    for u in sorted(pairs):
        f.write('    {0x%04X, 0x%02X},\n' % (u, pairs[u]))
    f.write('};\nconst size_t kUnicodeToSymbolSize = sizeof(kUnicodeToSymbol) / sizeof(kUnicodeToSymbol[0]);\n\n')
    f.write('}  // namespace qzfontdata\n')
