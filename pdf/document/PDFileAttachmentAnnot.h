#pragma once
// A file-attachment annotation: an icon on the page and a file
// spec with the file embedded, whose bytes can be copied out.

#include "PDAnnot.h"

#include <memory>

class TqzPDFileSpec;
class TqzPlatformStream;

enum class TqzFileAttachmentIcon : uint8_t { faGraph, faPaperclip, faPushPin, faTag };

class TqzPDFileAttachmentAnnot : public TqzPDAnnot {
public:
    // Icon PushPin in red, an empty file spec.
    TqzPDFileAttachmentAnnot();
    TqzPDFileAttachmentAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject);
    ~TqzPDFileAttachmentAnnot() override;

    // The file name of the file spec (/UF, else /F, as UTF-8); empty
    // without /FS. A new attachment names the file to embed.
    std::string GetFileName();
    void SetFileName(std::string_view Value);
    TqzPDColorValue GetIconColor();
    // Loaded, written as /C.
    void SetIconColor(const TqzPDColorValue& Value);
    const std::string& GetSubject();
    void SetSubject(std::string_view Value) {
        FSubject = Value;
        PutText("Subj", Value);
    }
    // /T of an attachment is its author.
    const std::string& GetAuthor();
    void SetAuthor(std::string_view Value);
    const std::string& GetAttachmentName() const { return FAttachName; }
    void SetAttachmentName(std::string_view Value) { FAttachName = Value; }
    TqzFileAttachmentIcon GetAttachmentIcon();
    void SetAttachmentIcon(TqzFileAttachmentIcon Value);
    TqzPDFileSpec* GetFileSpec();

    // Replaces AStream's content with the embedded file's decoded bytes;
    // nothing happens without an embedded file. Returns whether there was
    // one. Errors of the stream pass through.
    bool SaveToStream(TqzPlatformStream& AStream);

private:
    TqzPDColorValue FIconColor;
    std::string FSubject, FAuthor, FAttachName;
    TqzFileAttachmentIcon FFileAttachmentIcon = TqzFileAttachmentIcon::faPushPin;
    std::unique_ptr<TqzPDFileSpec> FFileSpec;
};

// The /Name of an icon ("Graph", "PaperClip", "PushPin", "Tag").
std::string_view PDAttachmentIconName(TqzFileAttachmentIcon AIcon);
