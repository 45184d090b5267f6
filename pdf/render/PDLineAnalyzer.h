#pragma once
// Arranges the text elements the search device collected on a page into
// output lines: text drawn twice over itself first read once (see
// PDTextDuplicates.h), runs drawn right to left turned to the page's order
// (see PDTextBidi.h), accents drawn as glyphs of their own first joined with
// their letters (see PDTextAccents.h), then grouped into rows top to bottom (see PDTextRows.h: by
// baseline, superscripts and subscripts with their line), each row sorted
// left to right and cut into lines. Without formatting, wide gaps start a
// new line (a column), superscripts and subscripts are folded into their
// lines and lines of one row that belong together are joined again; with
// formatting, a row is one line and its gaps are written as spaces or a
// tab. Gaps between the characters of a run, and between the runs of a
// line, become word spaces. Every
// character written, spaces included, has its own rectangle. A line with
// right-to-left text is written in reading order, each rectangle moving
// with its character.
// Runs in a vertical writing mode make columns instead, one line each,
// read top to bottom and ordered right to left after the rows.

#include "PDTextElements.h"

#include <memory>
#include <vector>

class TqzWideStringList;

class TqzLineAnalyzer {
public:
    using TqzTextItems = std::vector<std::unique_ptr<TqzFormatingTextElement>>;

    // Completes the bounds of the last text element (the device completes
    // every other one when the next begins).
    TqzLineAnalyzer(TqzTextItems& ATextItemList, TqzWideStringList& AFinalList);

    bool GetNeedFormatting() const { return FNeedFormatting; }
    void SetNeedFormatting(bool V) { FNeedFormatting = V; }

    // Appends one entry per line to the final list, each with its TqzLine
    // (owned by the list when the list owns its objects, else by the
    // caller). The text elements' texts and rectangles change on the way.
    void Analyze();

private:
    using TqzLines = std::vector<std::unique_ptr<TqzFormatingLineElement>>;

    void CutRows(std::vector<std::vector<TqzFormatingTextElement*>>& ARows, TqzLines& ALines) const;
    static void CutColumns(std::vector<TqzFormatingTextElement*> AVertical, TqzLines& ALines);
    void FoldScripts(TqzLines& ALines) const;
    void JoinRows(TqzLines& ALines) const;
    void SpaceRuns(TqzLines& ALines) const;
    void Output(const TqzLines& ALines);

    TqzTextItems& FTextItemList;
    TqzWideStringList& FFinalList;
    bool FNeedFormatting = false;
};

// Adds a space after each character of the element that is followed by a
// gap wider than a space of the element's font, each space with the gap as
// its rectangle.
void AddWordSpaces(TqzFormatingTextElement& AElement);
