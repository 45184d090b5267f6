#include "PDContentStream.h"

#include "PDBaseDoc.h"
#include "PDCommand.h"
#include "PDDictionary.h"
#include "PDDocumentServices.h"
#include "PDExportDevice.h"
#include "PDJoinedContents.h"
#include "PDLexer.h"
#include "PDParser.h"
#include "PDReader.h"
#include "PDStream.h"

#include <algorithm>
#include <exception>
#include <vector>

using C = TqzPDContentStream;

// Operand kinds, one letter per operand: b boolean, i integer, n number,
// s string, m name, a array, d dictionary or name, x number or name.
struct TqzOperatorTable {
    static const std::vector<C::TqzOperator>& Get() {
        static const std::vector<C::TqzOperator> table = [] {
            std::vector<C::TqzOperator> t = {
                {"'", 1, "s", &C::OpNextLineShow},
                {"\"", 3, "nns", &C::OpSpacingShow},
                {"b", 0, "", &C::OpCloseFillStroke},
                {"B", 0, "", &C::OpFillStroke},
                {"b*", 0, "", &C::OpCloseEOFillStroke},
                {"B*", 0, "", &C::OpEOFillStroke},
                {"BDC", 2, "md", &C::OpNothing},
                {"BI", 0, "", &C::OpInlineImage},
                {"BMC", 1, "m", &C::OpNothing},
                {"BT", 0, "", &C::OpBeginText},
                {"BX", 0, "", &C::OpBeginCompat},
                {"c", 6, "nnnnnn", &C::OpCurveTo},
                {"cm", 6, "nnnnnn", &C::OpConcat},
                {"cs", 1, "m", &C::OpFillColorSpace},
                {"CS", 1, "m", &C::OpStrokeColorSpace},
                {"d", 2, "an", &C::OpDash},
                {"d0", 2, "nn", &C::OpNothing},
                {"d1", 6, "nnnnnn", &C::OpNothing},
                {"Do", 1, "m", &C::OpXObject},
                {"DP", 2, "md", &C::OpNothing},
                {"EI", 0, "", &C::OpNothing},
                {"EMC", 0, "", &C::OpNothing},
                {"ET", 0, "", &C::OpEndText},
                {"EX", 0, "", &C::OpEndCompat},
                {"f", 0, "", &C::OpFill},
                {"F", 0, "", &C::OpFill},
                {"f*", 0, "", &C::OpEOFill},
                {"g", 1, "n", &C::OpFillGray},
                {"G", 1, "n", &C::OpStrokeGray},
                {"gs", 1, "m", &C::OpGState},
                {"h", 0, "", &C::OpClosePath},
                {"i", 1, "n", &C::OpFlatness},
                {"ID", 0, "", &C::OpNothing},
                {"j", 1, "i", &C::OpLineJoin},
                {"J", 1, "i", &C::OpLineCap},
                {"k", 4, "nnnn", &C::OpFillCMYK},
                {"K", 4, "nnnn", &C::OpStrokeCMYK},
                {"l", 2, "nn", &C::OpLineTo},
                {"m", 2, "nn", &C::OpMoveTo},
                {"M", 1, "n", &C::OpMiterLimit},
                {"MP", 1, "m", &C::OpNothing},
                {"n", 0, "", &C::OpEndPath},
                {"q", 0, "", &C::OpSave},
                {"Q", 0, "", &C::OpRestore},
                {"re", 4, "nnnn", &C::OpRectangle},
                {"rg", 3, "nnn", &C::OpFillRGB},
                {"RG", 3, "nnn", &C::OpStrokeRGB},
                {"ri", 1, "m", &C::OpNothing},
                {"s", 0, "", &C::OpCloseStroke},
                {"S", 0, "", &C::OpStroke},
                {"sc", -4, "nnnn", &C::OpFillColor},
                {"SC", -4, "nnnn", &C::OpStrokeColor},
                {"scn", -33, std::string_view("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"), &C::OpFillColorN},
                {"SCN", -33, std::string_view("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"), &C::OpStrokeColorN},
                {"sh", 1, "m", &C::OpShade},
                {"T*", 0, "", &C::OpNextLine},
                {"Tc", 1, "n", &C::OpCharSpace},
                {"Td", 2, "nn", &C::OpTextMove},
                {"TD", 2, "nn", &C::OpTextMoveLeading},
                {"Tf", 2, "mn", &C::OpFont},
                {"Tj", 1, "s", &C::OpShowText},
                {"TJ", 1, "a", &C::OpShowArray},
                {"TL", 1, "n", &C::OpLeading},
                {"Tm", 6, "nnnnnn", &C::OpTextMatrix},
                {"Tr", 1, "i", &C::OpRender},
                {"Ts", 1, "n", &C::OpRise},
                {"Tw", 1, "n", &C::OpWordSpace},
                {"Tz", 1, "n", &C::OpHorizScaling},
                {"v", 4, "nnnn", &C::OpCurveToV},
                {"w", 1, "n", &C::OpLineWidth},
                {"W", 0, "", &C::OpClip},
                {"W*", 0, "", &C::OpEOClip},
                {"y", 4, "nnnn", &C::OpCurveToY},
            };
            std::sort(t.begin(), t.end(), [](const C::TqzOperator& a, const C::TqzOperator& b) { return a.Op < b.Op; });
            return t;
        }();
        return table;
    }
};

namespace {

TqzArgKind KindOf(char ALetter) {
    switch (ALetter) {
    case 'b': return TqzArgKind::akBoolean;
    case 'i': return TqzArgKind::akInteger;
    case 'n': return TqzArgKind::akNumber;
    case 's': return TqzArgKind::akString;
    case 'm': return TqzArgKind::akName;
    case 'a': return TqzArgKind::akArray;
    case 'd': return TqzArgKind::akDictOrName;
    case 'x': return TqzArgKind::akNumberOrName;
    default: return TqzArgKind::akNone;
    }
}

}  // namespace

const C::TqzOperator* C::FindOperator(std::string_view AName) {
    const auto& table = TqzOperatorTable::Get();
    auto it = std::lower_bound(table.begin(), table.end(), AName,
                               [](const TqzOperator& row, std::string_view name) { return row.Op < name; });
    if (it == table.end() || it->Op != AName) return nullptr;
    return &*it;
}

bool C::CheckArgument(TqzPDBaseObject* AOperand, TqzArgKind AKind) {
    if (!AOperand) return false;
    switch (AKind) {
    case TqzArgKind::akBoolean: return AOperand->IsBoolean();
    case TqzArgKind::akInteger: return AOperand->IsInteger();
    case TqzArgKind::akNumber: return AOperand->IsNumber();
    case TqzArgKind::akString: return AOperand->IsString();
    case TqzArgKind::akName: return AOperand->IsName();
    case TqzArgKind::akArray: return AOperand->IsArray();
    case TqzArgKind::akDictOrName: return AOperand->IsDict() || AOperand->IsName();
    case TqzArgKind::akNumberOrName: return AOperand->IsNumber() || AOperand->IsName();
    case TqzArgKind::akNone: return false;
    }
    return false;
}

C::TqzPDContentStream(TqzPDDocumentServices* ADoc, TqzPDBaseObject* ABaseObject)
    : FParentDoc(ADoc), FBaseObject(ABaseObject) {}

C::TqzPDContentStream(TqzPDDocumentServices* ADoc, std::vector<TqzPDBaseObject*> AParts)
    : FParentDoc(ADoc), FBaseObject(AParts.empty() ? nullptr : AParts.front()), FParts(std::move(AParts)) {}

C::~TqzPDContentStream() = default;

void C::SetState(std::unique_ptr<TqzPDState> AState) { FState = std::move(AState); }

std::unique_ptr<TqzPDState> C::TakeState() { return std::move(FState); }

void C::HandOverTo(TqzPDContentStream& ANext) {
    ANext.ClearArgs();
    for (int32_t i = 0; i < NumArgs; ++i) ANext.Args[i] = std::move(Args[i]);
    ANext.NumArgs = NumArgs;
    NumArgs = 0;
    ANext.FFontChanged = FFontChanged;
    ANext.FRefusedSaves = FRefusedSaves;
    // The page's count of nested glyph runs goes on over all its streams.
    ANext.FNestedType3Runs = FNestedType3Runs;
    ANext.FFormRuns = FFormRuns;
}

void C::ClearArgs() {
    for (auto& a : Args) a.reset();
    NumArgs = 0;
}

bool C::SaveState() {
    if (!FState) return false;
    if (FState->GetSaveDepth() >= TqzPDState::kMaxSaveDepth) {
        ++FRefusedSaves;
        return false;
    }
    FExportDev->SaveState(*FState);
    FState = TqzPDState::Save(std::move(FState));
    return true;
}

void C::RestoreState() {
    if (!FState) return;
    if (FRefusedSaves > 0) {
        --FRefusedSaves;
        return;
    }
    // A Q below the run's floor (more Q than q in a page, a form or a glyph)
    // restores nothing, and the device keeps the saves of the runs around.
    if (!FState->HasSaves()) return;
    FState = TqzPDState::Restore(std::move(FState));
    FExportDev->RestoreState(*FState);
}

bool C::TakesOperands(const TqzOperator& AOp, std::span<TqzPDBaseObject* const> AOperands, int32_t& ACount) {
    ACount = static_cast<int32_t>(AOperands.size());
    if (AOp.NumArgs >= 0) {
        if (ACount < AOp.NumArgs) return false;
        ACount = AOp.NumArgs;
    } else if (ACount > -AOp.NumArgs) {
        return false;
    }
    for (int32_t i = 0; i < ACount; ++i)
        if (!CheckArgument(AOperands[static_cast<size_t>(i)], KindOf(AOp.ArgChk[static_cast<size_t>(i)]))) return false;
    return true;
}

void C::ExecuteOperator(TqzPDBaseObject& ACommand) {
    const TqzOperator* op = FindOperator(static_cast<TqzPDCommand&>(ACommand).Value());
    if (!op) return;
    std::array<TqzPDBaseObject*, kMaxOperands> operands;
    for (int32_t i = 0; i < NumArgs; ++i) operands[static_cast<size_t>(i)] = Args[static_cast<size_t>(i)].get();
    int32_t count = 0;
    if (!TakesOperands(*op, std::span(operands.data(), static_cast<size_t>(NumArgs)), count)) return;
    (this->*op->Operation)(Args, count);
}

std::unique_ptr<TqzPDParser> C::MakeParser(size_t AFromPart) {
    std::unique_ptr<TqzPDLexer> lexer;
    if (!FParts.empty()) {
        std::vector<TqzPDBaseObject*> parts(FParts.begin() + static_cast<ptrdiff_t>(std::min(AFromPart, FParts.size())),
                                            FParts.end());
        auto joined = TqzStreamRef::adopt(FJoined = new TqzPDJoinedContents(std::move(parts)));
        lexer = std::make_unique<TqzPDLexer>(std::move(joined));
    } else {
        auto* stream = static_cast<TqzPDStream*>(FBaseObject);
        if (!stream->GetStream()) return nullptr;
        stream->Reset();
        lexer = std::make_unique<TqzPDLexer>(TqzStreamRef::share(stream->GetStream()));
    }
    TqzPDXRef* xref = nullptr;
    if (FParentDoc && FParentDoc->GetBaseDoc() && FParentDoc->GetBaseDoc()->GetReader())
        xref = FParentDoc->GetBaseDoc()->GetReader()->GetXRef();
    // No stream objects inside content: "stream" there is an unknown operator.
    return std::make_unique<TqzPDParser>(xref, std::move(lexer), false);
}

void C::ExecuteContent() {
    for (;;) {
        TqzPDObjectPtr obj = FParser->GetObject();
        if (!obj || obj->IsEOF()) break;
        if (obj->IsCommand()) {
            FCommandEnd = FParser->GetLastEnd();
            ExecuteOperator(*obj);
            ClearArgs();
            // A device that takes nothing more ends the run: the rest of
            // the page would be read and drawn for nothing.
            if (FExportDev->IsPageFull()) break;
        } else if (NumArgs < kMaxOperands) {
            Args[NumArgs++] = std::move(obj);
        }
    }
}

void C::Display(TqzPDExportDevice& AExportDev, double hDPI, double vDPI, int32_t PageNum, int32_t Rotate,
                std::span<const double> CropBox) {
    FExportDev = &AExportDev;
    FhDPI = hDPI, FvDPI = vDPI;
    FRotate = Rotate;
    FPageNum = PageNum;
    FPageResource = nullptr;
    if (FParentDoc)
        if (TqzPDPageServices* page = FParentDoc->GetPage(PageNum)) FPageResource = page->GetResource();
    if (!FState) FState = std::make_unique<TqzPDState>(hDPI, vDPI, Rotate, CropBox);
    FState->SetPageNumber(PageNum);
    AExportDev.SetDefaultCTM(FState->GetCTM());
    AExportDev.UpdateAll(*FState);
    if (!FParts.empty()) {
        // The page's streams joined: a failure abandons the rest of the
        // stream it struck in, with the operands it left pending, and the
        // page goes on with the next stream from the state it left.
        size_t next = 0;
        while (next < FParts.size()) {
            size_t reached = FParts.size();
            FCommandEnd = 0;
            try {
                FParser = MakeParser(next);
                FUpdateLevel = 0;
                if (FParser) ExecuteContent();
            } catch (...) {
                // The stream of the operator that failed (the parser has
                // read on, maybe into the next stream).
                if (FJoined) reached = next + FJoined->PartAt(FCommandEnd);
                ClearArgs();
            }
            FParser.reset();  // closes the stream being read
            FJoined = nullptr;
            if (!FState) FState = std::make_unique<TqzPDState>(hDPI, vDPI, Rotate, CropBox);
            next = reached + 1;
        }
        return;
    }
    if (!FBaseObject || !FBaseObject->IsStream()) return;
    try {
        FParser = MakeParser();
        FUpdateLevel = 0;
        if (FParser) ExecuteContent();
    } catch (...) {
        // A broken stream ends here; the page goes on with its next stream.
    }
    FParser.reset();
    // The page's stream is read once a display: its decoders go now, not
    // when the document closes. (A form's stream stays open, as an outer
    // run of the same stream may still be reading it.)
    try {
        static_cast<TqzPDStream*>(FBaseObject)->Close();
    } catch (...) {
        // A file that cannot rewind loses nothing: the next read seeks anew.
    }
    // Should an exception have struck while a q or Q moved the state, the
    // page still needs one for its next stream.
    if (!FState) FState = std::make_unique<TqzPDState>(hDPI, vDPI, Rotate, CropBox);
}

void C::DispalyObject(TqzPDExportDevice& AExportDev, std::unique_ptr<TqzPDState> aState,
                      TqzPDResourceServices* AResources) {
    FPageResource = AResources;
    FState = std::move(aState);
    FExportDev = &AExportDev;
    if (!FBaseObject || !FBaseObject->IsStream() || !FState) return;
    FParser = MakeParser();
    FUpdateLevel = 0;
    // Saves the run leaves open (a glyph procedure that never closes its q)
    // are closed here, also when an exception ends the run, so the device
    // is back where the caller left it.
    struct EndRun {
        TqzPDContentStream& Run;
        ~EndRun() {
            Run.FParser.reset();
            Run.FRefusedSaves = 0;
            try {
                while (Run.FState && Run.FState->HasSaves()) Run.RestoreState();
            } catch (...) {
                // The device could not restore; the caller's own restore follows.
            }
        }
    } end{*this};
    if (FParser) ExecuteContent();
}

TqzPDResourceServices* C::Resources() const { return FPageResource; }

bool C::Reads(const TqzPDBaseObject* AObject) const {
    if (!AObject) return false;
    if (!FParts.empty()) return FJoined && FJoined->GetCurrent() == AObject;
    return FBaseObject == AObject;
}
