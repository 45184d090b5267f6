#!/usr/bin/env python3
"""Seeds for fuzz_pdf_editing, written into the folder given (outside the
repository): every corpus PDF and a few crafted files whose objects are
shared or written in place, each followed by a few edit sequences.

A seed is <PDF> <edit bytes> <count>: the last byte is the number of edit
bytes before it, two per step (the step, then its argument).

    fuzz/make-editing-seeds.py tests/corpus/pdf /tmp/editing-seeds
"""

import pathlib
import sys


def build(objects):
    """A PDF file of the numbered object bodies, with a correct xref."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + objects[number].encode("latin-1") + b"\nendobj\n"
    size = max(objects) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for number in range(1, size):
        if number in offsets:
            out += b"%010d 00000 n \n" % offsets[number]
        else:
            out += b"0000000000 65535 f \n"
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    return bytes(out)


def stream(text):
    return "<< /Length %d >>\nstream\n%s\nendstream" % (len(text), text)


FONT = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"

CRAFTED = {
    # A page written directly in /Kids beside one by reference.
    "direct-page": {
        1: "<< /Type /Catalog /Pages 2 0 R >>",
        2: "<< /Type /Pages /Count 2 /Kids [3 0 R << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] "
           "/Contents 4 0 R >>] >>",
        3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        4: stream("0 0 1 rg 10 10 50 50 re f"),
    },
    # Annotations written directly in /Annots, a widget among them.
    "direct-annots": {
        1: "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DA (/Helv 0 Tf 0 g) "
           "/DR << /Font << /Helv 5 0 R >> >> >> >>",
        2: "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
        3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots ["
           "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (one) >> "
           "<< /Type /Annot /Subtype /Square /Rect [40 40 90 90] /C [1 0 0] >> "
           "<< /Type /Annot /Subtype /Widget /FT /Tx /T (direct) /V (x) /Rect [10 150 150 170] >>] >>",
        5: FONT,
    },
    # Outline items written directly inside their parents' links.
    "direct-outline": {
        1: "<< /Type /Catalog /Pages 2 0 R /Outlines << /Type /Outlines /First "
           "<< /Title (A) /Dest [3 0 R /Fit] /Next << /Title (B) /Dest [3 0 R /Fit] >> >> >> >>",
        2: "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
        3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
    },
    # Two pages sharing one /Annots array, one /Contents array and one
    # resource dictionary; a field on both.
    "shared": {
        1: "<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R /AcroForm << /Fields [8 0 R] /DA (/Helv 0 Tf 0 g) "
           "/DR << /Font << /Helv 6 0 R >> >> >> >>",
        2: "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] /Resources 5 0 R >>",
        3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots 7 0 R /Contents 11 0 R >>",
        4: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots 7 0 R /Contents 11 0 R >>",
        5: "<< /Font << /F1 6 0 R >> >>",
        6: FONT,
        7: "[8 0 R << /Type /Annot /Subtype /Link /Rect [0 0 20 20] /Dest [4 0 R /Fit] >>]",
        8: "<< /Type /Annot /Subtype /Widget /FT /Tx /T (shared) /V (shared value) /Rect [10 150 150 170] "
           "/DA (/Helv 12 Tf 0 g) >>",
        9: "<< /Type /Outlines /First 10 0 R /Last 10 0 R /Count 1 >>",
        10: "<< /Title (Only) /Parent 9 0 R /Dest [3 0 R /Fit] >>",
        11: "[12 0 R]",
        12: stream("BT /F1 12 Tf 20 100 Td (Shared) Tj ET"),
    },
}

# Edit sequences: pairs of (step, argument); see FuzzEditing.cpp.
SEQUENCES = [
    [],
    [19, 0, 19, 1],
    [8, 0, 9, 1, 19, 1, 10, 0],
    [11, 3, 12, 0, 13, 0, 19, 0, 14, 0],
    [15, 0, 16, 1, 17, 0, 18, 0, 19, 1],
    [0, 1, 3, 0x21, 4, 0x40, 5, 0x10, 6, 0x01, 19, 0],
    [1, 0, 2, 0x10, 7, 0x01, 19, 1, 19, 0],
]


def seed(pdf, steps):
    return pdf + bytes(steps) + bytes([len(steps)])


def main():
    corpus, target = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    target.mkdir(parents=True, exist_ok=True)
    pdfs = {name: build(objects) for name, objects in CRAFTED.items()}
    for path in sorted(corpus.rglob("*.pdf")):
        if path.stat().st_size <= 300000:
            pdfs[path.stem] = path.read_bytes()
    for name, pdf in pdfs.items():
        for i, steps in enumerate(SEQUENCES):
            (target / ("%s-%d" % (name, i))).write_bytes(seed(pdf, steps))


if __name__ == "__main__":
    main()
