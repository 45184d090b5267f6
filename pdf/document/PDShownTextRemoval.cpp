#include "PDShownTextRemoval.h"

#include "PDContentStream.h"
#include "PDContents.h"
#include "PDDocument.h"
#include "PDGlyphPlaceDev.h"
#include "PDPage.h"
#include "PDShowOperatorScan.h"
#include "PDStream.h"
#include "qzCommon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <set>

namespace {

// Content larger than this is left as it is.
constexpr size_t kMaxContentSize = size_t(256) << 20;

// All the decoded data of a content stream; false when they do not decode.
bool ReadContent(TqzPDBaseObject* AObject, std::string& AData) {
    AData.clear();
    if (!AObject || !AObject->IsStream()) return false;
    auto* stream = static_cast<TqzPDStream*>(AObject);
    if (!stream->GetStream()) return false;
    try {
        stream->Reset();
        std::array<uint8_t, 16384> block;
        for (uint32_t n; (n = stream->Read(block)) > 0;) {
            AData.append(reinterpret_cast<const char*>(block.data()), n);
            if (AData.size() > kMaxContentSize) break;
        }
        stream->Close();
    } catch (const std::exception&) {
        return false;
    }
    return AData.size() <= kMaxContentSize;
}

// The elements of the TJ array that replaces an operator's strings: kept
// bytes as hex strings, each run of glyphs taken out as one number, other
// elements as they were written.
class TArrayText {
public:
    void Keep(std::string_view ABytes) {
        EndShift();
        FKept += ABytes;
        FHasKept = true;
    }
    void Drop(double AAdjust) {
        EndKept();
        FShift += AAdjust;
        FHasShift = true;
    }
    void Verbatim(std::string_view AElement) {
        EndKept();
        EndShift();
        Add(AElement);
    }
    std::string Take() {
        EndKept();
        EndShift();
        return "[" + FOut + "]";
    }

private:
    void Add(std::string_view AText) {
        if (!FOut.empty()) FOut += ' ';
        FOut += AText;
    }
    void EndKept() {
        if (FHasKept) Add("<" + BytesToHexText(FKept, FKept.size()) + ">");
        FKept.clear();
        FHasKept = false;
    }
    // Raises EPDContentValue for a number that cannot be written.
    void EndShift() {
        if (FHasShift) Add(TqzPDContentStream::FormatNum(FShift));
        FShift = 0;
        FHasShift = false;
    }
    std::string FOut, FKept;
    bool FHasKept = false, FHasShift = false;
    double FShift = 0;
};

bool Inside(const QPointF& APoint, std::span<const QRectF> ARects) {
    return std::any_of(ARects.begin(), ARects.end(), [&](const QRectF& r) {
        return APoint.x() >= r.left() && APoint.x() <= r.right() && APoint.y() >= r.top() && APoint.y() <= r.bottom();
    });
}

// Which glyphs of each shown string go: those placed inside a rectangle
// that a TJ number can stand in for. The count, 0 when none.
int32_t Choose(const TqzShowOperation& AShown, std::span<const QRectF> ARects, std::vector<std::vector<bool>>& AGone) {
    int32_t count = 0;
    AGone.assign(AShown.Strings.size(), {});
    for (size_t s = 0; s < AShown.Strings.size(); ++s) {
        const auto& glyphs = AShown.Strings[s].Glyphs;
        AGone[s].assign(glyphs.size(), false);
        for (size_t g = 0; g < glyphs.size(); ++g)
            if (std::isfinite(glyphs[g].Adjust) && Inside(glyphs[g].Centre, ARects)) {
                AGone[s][g] = true;
                ++count;
            }
    }
    return count;
}

// The operator rewritten as a TJ with the chosen glyphs taken out; '
// and " keep their line move and spacing as operators of their own.
std::string Rewrite(std::string_view AData, const TqzShowOperator& AOp, const TqzShowOperation& AShown,
                    const std::vector<std::vector<bool>>& AGone) {
    auto bytesOf = [&](const TqzShowOperator::TPart& APart) {
        return AData.substr(APart.Start, APart.End - APart.Start);
    };
    std::string head;
    if (AOp.Name == "'") {
        head = "T* ";
    } else if (AOp.Name == "\"") {
        head = std::string(bytesOf(AOp.Parts[0])) + " Tw " + std::string(bytesOf(AOp.Parts[1])) + " Tc T* ";
    }
    TArrayText array;
    for (size_t p = AOp.Name == "\"" ? 2 : 0; p < AOp.Parts.size(); ++p) {
        const TqzShowOperator::TPart& part = AOp.Parts[p];
        const auto s = static_cast<size_t>(part.String);
        if (part.String < 0 || std::none_of(AGone[s].begin(), AGone[s].end(), [](bool b) { return b; })) {
            array.Verbatim(bytesOf(part));
            continue;
        }
        const TqzShownString& shown = AShown.Strings[s];
        size_t at = 0;
        for (size_t g = 0; g < shown.Glyphs.size(); ++g) {
            if (!AGone[s][g]) continue;
            const TqzPlacedGlyph& glyph = shown.Glyphs[g];
            if (glyph.Offset > at) array.Keep(std::string_view(shown.Bytes).substr(at, glyph.Offset - at));
            array.Drop(glyph.Adjust);
            at = glyph.Offset + glyph.Length;
        }
        if (at < shown.Bytes.size()) array.Keep(std::string_view(shown.Bytes).substr(at));
    }
    return head + array.Take() + " TJ";
}

struct TStreamEdit {
    TqzPDBaseObject* Stream;
    std::string Data;
    int32_t Glyphs;
};

}  // namespace

int32_t RemoveShownText(TqzPDDocument& ADoc, int32_t APageNum, std::span<const QRectF> ARects,
                        const TqzFontMap* AFontList) {
    if (ARects.empty()) return 0;
    TqzGlyphPlaceDevice device;
    device.SetFontList(AFontList);
    ADoc.DisplayPage(device, APageNum, 72, 72, 0, true, false, false, false);
    const std::vector<TqzShowOperation>& shown = device.GetOperations();
    TqzPDPage* page = ADoc.GetPage(APageNum);
    TqzPDContents* contents = page ? page->GetPDContents() : nullptr;
    if (!contents) return 0;
    // Copied: replacing a stream drops the page's contents object.
    const std::vector<TqzPDBaseObject*> streams = contents->GetStreams();
    std::set<TqzPDBaseObject*> seen(streams.begin(), streams.end());
    if (seen.size() != streams.size()) return 0;  // a stream shown twice is one object: left alone

    std::vector<TStreamEdit> edits;
    size_t next = 0;  // the device's next operation
    for (TqzPDBaseObject* stream : streams) {
        std::string data;
        std::vector<TqzShowOperator> ops;
        bool openEnd = false;
        if (!ReadContent(stream, data) || !ScanShowOperators(data, ops, openEnd)) break;
        std::string out;
        size_t copied = 0;
        int32_t here = 0;
        for (const TqzShowOperator& op : ops) {
            // The operators the interpreter ran are the device's, in the
            // same order and showing the same strings; should they ever
            // differ, the page is not followed and nothing changes.
            if (next >= shown.size()) return 0;
            const TqzShowOperation& dev = shown[next++];
            if (dev.Strings.size() != op.Strings.size()) return 0;
            for (size_t s = 0; s < op.Strings.size(); ++s)
                if (dev.Strings[s].Bytes != op.Strings[s]) return 0;
            std::vector<std::vector<bool>> gone;
            const int32_t count = op.Editable ? Choose(dev, ARects, gone) : 0;
            if (count == 0) continue;
            std::string text;
            try {
                text = Rewrite(data, op, dev, gone);
            } catch (const EPDContentValue&) {
                continue;  // a number that cannot be written: the operator stays
            }
            out.append(data, copied, op.Start - copied);
            out += text;
            copied = op.End;
            here += count;
        }
        if (here > 0) {
            out.append(data, copied);
            // The new content must read as the old did, operator for operator.
            std::vector<TqzShowOperator> check;
            bool checkOpen = false;
            if (ScanShowOperators(out, check, checkOpen) && check.size() == ops.size() && checkOpen == openEnd) {
                edits.push_back({stream, std::move(out), here});
            }
        }
        // What the next stream starts with belongs to this one.
        if (openEnd) break;
    }
    int32_t removed = 0;
    for (const TStreamEdit& edit : edits)
        if (page->ReplaceContentStream(*edit.Stream, edit.Data)) removed += edit.Glyphs;
    return removed;
}
