#include "qzPDFNoteAnnotations.h"

#include "PDFreeTextAnnot.h"
#include "PDTextAnnot.h"
#include "qzCommon.h"

#include <array>

// ---- note ------------------------------------------------------------------------

TqzPDFTextAnnotation::TqzPDFTextAnnotation() : TqzPDFAnnotation(std::make_unique<TqzPDTextAnnot>()) {}

bool TqzPDFTextAnnotation::GetOpen() {
    auto a = Access();
    auto* note = a.As<TqzPDTextAnnot>();
    return note && note->GetOpen();
}

void TqzPDFTextAnnotation::SetOpen(bool Value) {
    auto a = Access();
    if (auto* note = a.As<TqzPDTextAnnot>()) note->SetOpen(Value);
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
    for (size_t i = 0; i < kNoteFlags.size(); ++i)
        if (flags & PDAnnotFlagBit(kNoteFlags[i])) return static_cast<TqzAnnotationFlag>(i);
    return TqzAnnotationFlag::annotInvisible;
}

void TqzPDFTextAnnotation::SetAnnotationFlag(TqzAnnotationFlag Value) {
    if (auto a = Access()) a->SetFlag(kNoteFlags[static_cast<size_t>(Value)], true);
}

// ---- free text ---------------------------------------------------------------------

TqzPDFFreeTextAnnotation::TqzPDFFreeTextAnnotation() : TqzPDFAnnotation(std::make_unique<TqzPDFreeTextAnnot>()) {}

TqzFreeTextAllignment TqzPDFFreeTextAnnotation::GetFreeTextAllignment() {
    auto a = Access();
    auto* text = a.As<TqzPDFreeTextAnnot>();
    return text ? static_cast<TqzFreeTextAllignment>(text->GetTextAllign()) : TqzFreeTextAllignment::ftaLeftJustified;
}

void TqzPDFFreeTextAnnotation::SetFreeTextAllignment(TqzFreeTextAllignment Value) {
    auto a = Access();
    if (auto* text = a.As<TqzPDFreeTextAnnot>()) text->SetTextAllign(static_cast<TqzFreeTextAllign>(Value));
}

TqzTemplateFont TqzPDFFreeTextAnnotation::GetFreeTextFont() {
    TqzTemplateFont font;
    auto a = Access();
    auto* text = a.As<TqzPDFreeTextAnnot>();
    const TqzFont defaults;
    const TqzFont& f = text ? text->GetFont() : defaults;
    font.Name = UTF8ToWideStr(f.GetName());
    font.Size = f.GetSize();
    font.Style = f.GetStyle();
    font.Color = f.GetColor();
    return font;
}

void TqzPDFFreeTextAnnotation::SetFreeTextFont(const TqzTemplateFont& Value) {
    auto a = Access();
    auto* text = a.As<TqzPDFreeTextAnnot>();
    if (!text) return;
    TqzFont& f = text->GetFont();
    f.SetName(WideStrToUTF8(Value.Name));
    f.SetSize(Value.Size);
    f.SetColor(Value.Color);
    f.SetStyle(Value.Style);
}

// ---- file attachment ---------------------------------------------------------------

TqzPDFFileAttachment::TqzPDFFileAttachment() : TqzPDFAnnotation(std::make_unique<TqzPDFileAttachmentAnnot>()) {}

std::u16string TqzPDFFileAttachment::GetFileName() {
    auto a = Access();
    auto* file = a.As<TqzPDFileAttachmentAnnot>();
    return file ? UTF8ToWideStr(file->GetFileName()) : std::u16string();
}

void TqzPDFFileAttachment::SetFileName(std::u16string_view Value) {
    auto a = Access();
    if (auto* file = a.As<TqzPDFileAttachmentAnnot>()) file->SetFileName(WideStrToUTF8(Value));
}

std::u16string TqzPDFFileAttachment::GetAttachmentName() {
    auto a = Access();
    auto* file = a.As<TqzPDFileAttachmentAnnot>();
    return file ? UTF8ToWideStr(file->GetAttachmentName()) : std::u16string();
}

void TqzPDFFileAttachment::SetAttachmentName(std::u16string_view Value) {
    auto a = Access();
    if (auto* file = a.As<TqzPDFileAttachmentAnnot>()) file->SetAttachmentName(WideStrToUTF8(Value));
}

TqzFileAttachmentIcon TqzPDFFileAttachment::GetFileAttachmentIcon() {
    auto a = Access();
    auto* file = a.As<TqzPDFileAttachmentAnnot>();
    return file ? file->GetAttachmentIcon() : TqzFileAttachmentIcon::faGraph;
}

void TqzPDFFileAttachment::SetFileAttachmentIcon(TqzFileAttachmentIcon Value) {
    auto a = Access();
    if (auto* file = a.As<TqzPDFileAttachmentAnnot>()) file->SetAttachmentIcon(Value);
}

QColor TqzPDFFileAttachment::GetIconColor() {
    auto a = Access();
    auto* file = a.As<TqzPDFileAttachmentAnnot>();
    return file ? AnnotColorToQColor(file->GetIconColor()) : QColor();
}

void TqzPDFFileAttachment::SetIconColor(const QColor& Value) {
    auto a = Access();
    if (auto* file = a.As<TqzPDFileAttachmentAnnot>()) file->SetIconColor(QColorToAnnotColor(Value));
}

bool TqzPDFFileAttachment::SaveToStream(TqzPlatformStream& Stream) {
    auto a = Access();
    auto* file = a.As<TqzPDFileAttachmentAnnot>();
    return file && file->SaveToStream(Stream);
}
