/*
 * Gives notes, free texts and file attachments their component-side properties, which are read
 * from and written to the engine annotation behind each wrapper. Reads go through ReadAs or Access
 * and writes through WriteAs or WriteAccess, so the engine object is looked up at each call and no
 * value is kept here. The value passed first to ReadAs is the answer when there is no fitting
 * annotation. Strings are UTF-16 on the component's side and UTF-8 on the engine's.
 */
#include "qzPDFNoteAnnotations.h"

#include "PDFreeTextAnnot.h"
#include "PDTextAnnot.h"
#include "qzCommon.h"

#include <array>

// ---- note ------------------------------------------------------------------------

TqzPDFTextAnnotation::TqzPDFTextAnnotation() : TqzPDFAnnotation(std::make_unique<TqzPDTextAnnot>()) {}

bool TqzPDFTextAnnotation::GetOpen() {
    return ReadAs<TqzPDTextAnnot>(false, [](TqzPDTextAnnot& N) { return N.GetOpen(); });
}

void TqzPDFTextAnnotation::SetOpen(bool Value) {
    WriteAs<TqzPDTextAnnot>([&](TqzPDTextAnnot& N) { N.SetOpen(Value); });
}

namespace {

// The engine flag of each component flag, in the component's order.
constexpr std::array<TqzPDAnnotFlag, 7> kNoteFlags = {afInvisible, afHidden, afPrint,   afNoZoom,
                                                      afNoRotate,  afNoView, afReadOnly};

}  // namespace

TqzAnnotationFlag TqzPDFTextAnnotation::GetAnnotationFlag() {
    auto a = Access();
    if (!a) return TqzAnnotationFlag::annotInvisible;
    const TqzPDAnnotFlags flags = a->GetFlags();
    // The index found is cast straight to TqzAnnotationFlag, so kNoteFlags has to keep that
    // enumeration's order. With print and read-only both set, i = 2 matches first and annotPrint
    // is returned; read-only, at 6, goes unreported.
    for (size_t i = 0; i < kNoteFlags.size(); ++i)
        if (flags & PDAnnotFlagBit(kNoteFlags[i])) return static_cast<TqzAnnotationFlag>(i);
    return TqzAnnotationFlag::annotInvisible;
}

void TqzPDFTextAnnotation::SetAnnotationFlag(TqzAnnotationFlag Value) {
    // Only ever turns a flag on. If annotInvisible is already set, setting annotHidden leaves both
    // set and GetAnnotationFlag still answers annotInvisible.
    if (auto a = WriteAccess()) a->SetFlag(kNoteFlags[static_cast<size_t>(Value)], true);
}

// ---- free text ---------------------------------------------------------------------

TqzPDFFreeTextAnnotation::TqzPDFFreeTextAnnotation() : TqzPDFAnnotation(std::make_unique<TqzPDFreeTextAnnot>()) {}

TqzFreeTextAllignment TqzPDFFreeTextAnnotation::GetFreeTextAllignment() {
    return ReadAs<TqzPDFreeTextAnnot>(TqzFreeTextAllignment::ftaLeftJustified,
                                      [](TqzPDFreeTextAnnot& T) { return T.GetTextAllign(); });
}

void TqzPDFFreeTextAnnotation::SetFreeTextAllignment(TqzFreeTextAllignment Value) {
    // The cast carries the bare number over, so both enumerations must number the alignments
    // alike.
    WriteAs<TqzPDFreeTextAnnot>([&](TqzPDFreeTextAnnot& T) { T.SetTextAllign(static_cast<TqzFreeTextAllign>(Value)); });
}

TqzTemplateFont TqzPDFFreeTextAnnotation::GetFreeTextFont() {
    TqzTemplateFont font;
    auto a = Access();
    auto* text = a.As<TqzPDFreeTextAnnot>();
    // Stands in when there is no free-text annotation; it is declared before f because f may refer
    // to it until the return.
    const TqzFont defaults;
    const TqzFont& f = text ? text->GetFont() : defaults;
    font.Name = UTF8ToWideStr(f.GetName());
    font.Size = f.GetSize();
    font.Style = f.GetStyle();
    font.Color = f.GetColor();
    return font;
}

void TqzPDFFreeTextAnnotation::SetFreeTextFont(const TqzTemplateFont& Value) {
    auto a = WriteAccess();
    auto* text = a.As<TqzPDFreeTextAnnot>();
    if (!text) return;
    // A reference to the engine's own font: the four setters below change the annotation directly,
    // and nothing has to be stored back.
    TqzFont& f = text->GetFont();
    f.SetName(WideStrToUTF8(Value.Name));
    f.SetSize(Value.Size);
    f.SetColor(Value.Color);
    f.SetStyle(Value.Style);
}

// ---- file attachment ---------------------------------------------------------------

TqzPDFFileAttachment::TqzPDFFileAttachment() : TqzPDFAnnotation(std::make_unique<TqzPDFileAttachmentAnnot>()) {}

using TFile = TqzPDFileAttachmentAnnot;

std::u16string TqzPDFFileAttachment::GetFileName() {
    return ReadAs<TFile>(std::u16string(), [](TFile& F) { return UTF8ToWideStr(F.GetFileName()); });
}

void TqzPDFFileAttachment::SetFileName(std::u16string_view Value) {
    WriteAs<TFile>([&](TFile& F) { F.SetFileName(WideStrToUTF8(Value)); });
}

std::u16string TqzPDFFileAttachment::GetAttachmentName() {
    return ReadAs<TFile>(std::u16string(), [](TFile& F) { return UTF8ToWideStr(F.GetAttachmentName()); });
}

void TqzPDFFileAttachment::SetAttachmentName(std::u16string_view Value) {
    WriteAs<TFile>([&](TFile& F) { F.SetAttachmentName(WideStrToUTF8(Value)); });
}

TqzFileAttachmentIcon TqzPDFFileAttachment::GetFileAttachmentIcon() {
    return ReadAs<TFile>(TqzFileAttachmentIcon::faGraph, [](TFile& F) { return F.GetAttachmentIcon(); });
}

void TqzPDFFileAttachment::SetFileAttachmentIcon(TqzFileAttachmentIcon Value) {
    WriteAs<TFile>([&](TFile& F) { F.SetAttachmentIcon(Value); });
}

QColor TqzPDFFileAttachment::GetIconColor() {
    // Without an annotation the result is a default-made QColor, which isValid() tells apart from
    // a real colour.
    return ReadAs<TFile>(QColor(), [](TFile& F) { return AnnotColorToQColor(F.GetIconColor()); });
}

void TqzPDFFileAttachment::SetIconColor(const QColor& Value) {
    WriteAs<TFile>([&](TFile& F) { F.SetIconColor(QColorToAnnotColor(Value)); });
}

bool TqzPDFFileAttachment::SaveToStream(TqzPlatformStream& Stream) {
    return ReadAs<TFile>(false, [&](TFile& F) { return F.SaveToStream(Stream); });
}
