#pragma once
// Note (text), free-text and file-attachment annotations of the component.

#include "PDFileAttachmentAnnot.h"
#include "qzPDFAnnotation.h"
#include "qzWatermark.h"

class TqzPlatformStream;

// The annotation flags a note reports and takes one at a time.
enum class TqzAnnotationFlag : uint8_t {
    annotInvisible, annotHidden, annotPrint, annotNoZoom, annotNoRotate, annotNoView, annotReadOnly
};
enum class TqzFreeTextAllignment : uint8_t { ftaLeftJustified, ftaCentered, ftaRightJustified };

class TqzPDFTextAnnotation : public TqzPDFAnnotation {
public:
    TqzPDFTextAnnotation();
    explicit TqzPDFTextAnnotation(TqzPDAnnot* AObject) : TqzPDFAnnotation(AObject) {}

    // An /Open of another kind raises ExBadAnnotation.
    bool GetOpen();
    void SetOpen(bool Value);
    // The first flag set, in the enumeration's order; annotInvisible when
    // none is. Setting adds that flag to those set.
    TqzAnnotationFlag GetAnnotationFlag();
    void SetAnnotationFlag(TqzAnnotationFlag Value);
    // Kept here only.
    int32_t GetBorderHorizontalCornerRadius() const { return FHorizontalCorner; }
    void SetBorderHorizontalCornerRadius(int32_t Value) { FHorizontalCorner = Value; }
    int32_t GetBorderVerticalCornerRadius() const { return FVerticalCorner; }
    void SetBorderVerticalCornerRadius(int32_t Value) { FVerticalCorner = Value; }

private:
    int32_t FVerticalCorner = 0;
    int32_t FHorizontalCorner = 0;
};

class TqzPDFFreeTextAnnotation : public TqzPDFAnnotation {
public:
    TqzPDFFreeTextAnnotation();
    explicit TqzPDFFreeTextAnnotation(TqzPDAnnot* AObject) : TqzPDFAnnotation(AObject) {}

    // /C, as BackgroundColor.
    QColor GetBorderColor() { return GetBackgroundColor(); }
    void SetBorderColor(const QColor& Value) { SetBackgroundColor(Value); }
    TqzFreeTextAllignment GetFreeTextAllignment();
    void SetFreeTextAllignment(TqzFreeTextAllignment Value);
    // The font the text is written in (name, size, style, colour 0x00BBGGRR;
    // what the engine holds: a loaded annotation's /DA is not read). The
    // default font without an annotation.
    TqzTemplateFont GetFreeTextFont();
    void SetFreeTextFont(const TqzTemplateFont& Value);
};

class TqzPDFFileAttachment : public TqzPDFAnnotation {
public:
    TqzPDFFileAttachment();
    explicit TqzPDFFileAttachment(TqzPDAnnot* AObject) : TqzPDFAnnotation(AObject) {}

    // The file's name; for a new attachment, the file to embed.
    std::u16string GetFileName();
    void SetFileName(std::u16string_view Value);
    std::u16string GetAttachmentName();
    void SetAttachmentName(std::u16string_view Value);
    TqzFileAttachmentIcon GetFileAttachmentIcon();
    void SetFileAttachmentIcon(TqzFileAttachmentIcon Value);
    QColor GetIconColor();
    void SetIconColor(const QColor& Value);
    // Replaces the stream's content with the embedded file's bytes; false
    // (nothing written) without an annotation or an embedded file.
    bool SaveToStream(TqzPlatformStream& Stream);
};
