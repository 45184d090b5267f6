/*
 * Reads and writes a file-attachment annotation through its dictionary entries, keeping the last
 * value of each in a member. A new annotation starts with an empty file spec of its own, while a
 * loaded one builds its spec from /FS the first time GetFileSpec is called. The file name calls
 * and SaveToStream go through that spec, so they do nothing or return empty when there is none.
 */
#include "PDFileAttachmentAnnot.h"

#include "PDDictionary.h"
#include "PDDocInfo.h"
#include "PDFileSpec.h"
#include "PDNumberCheck.h"
#include "PDStream.h"
#include "PDString.h"
#include "PDValues.h"
#include "PlatformStream.h"
#include "qzCommon.h"

#include <array>

namespace {

// Indexed by the value of TqzFileAttachmentIcon, so the order must match the enum: faPushPin is 2
// and gives "PushPin". GetAttachmentIcon casts the index back the same way.
constexpr std::array<std::string_view, 4> kIconNames = {"Graph", "PaperClip", "PushPin", "Tag"};

}  // namespace

std::string_view PDAttachmentIconName(TqzFileAttachmentIcon AIcon) { return kIconNames[static_cast<size_t>(AIcon)]; }

TqzPDFileAttachmentAnnot::TqzPDFileAttachmentAnnot() : FFileSpec(std::make_unique<TqzPDFileSpec>()) {
    FAnnotType = TqzPDAnnotType::annotFileAttachment;
    FIconColor.ColorSpace = TqzPDColorSpaceType::csDeviceRGB;
    // Red in RGB; the fourth component has no meaning in this colour space.
    FIconColor.Value = {1, 0, 0, 0};
}

TqzPDFileAttachmentAnnot::TqzPDFileAttachmentAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement,
                                                   TqzPDBaseObject* ABaseObject)
    : TqzPDAnnot(AParentDoc, AParentElement, ABaseObject) {
    FAnnotType = TqzPDAnnotType::annotFileAttachment;
}

TqzPDFileAttachmentAnnot::~TqzPDFileAttachmentAnnot() = default;

// The spec is built once and stays owned by the annotation. While /FS is neither a string nor a
// dictionary nothing is kept, so the next call looks again.
TqzPDFileSpec* TqzPDFileAttachmentAnnot::GetFileSpec() {
    if (!FFileSpec && GetDict()) {
        TqzPDBaseObject* fs = Entry("FS");
        if (fs && (fs->IsString() || fs->IsDict())) {
            FFileSpec = std::make_unique<TqzPDFileSpec>(fs);
            // Tells the spec which entry it came from, so that its first setter can give this
            // annotation its own copy of the dictionary.
            FFileSpec->SetOwnerEntry(GetDict(), "FS");
        }
    }
    return FFileSpec.get();
}

std::string TqzPDFileAttachmentAnnot::GetFileName() {
    TqzPDFileSpec* spec = GetFileSpec();
    if (!spec) return {};
    TqzPDBaseObject* fs = spec->GetBaseObject();
    if (!fs) return spec->GetFileName();
    // The Unicode name first, then the plain one.
    if (auto* dict = PDAs<TqzPDDictionary>(fs)) {
        // An empty /UF falls through to /F here, whereas the spec's own GetFileName stops at the
        // first entry that is a string.
        for (const char* key : {"UF", "F"})
            if (std::string name = PDFStringToUTF8(dict->LookUp(key)); !name.empty()) return name;
        return {};
    }
    return PDFStringToUTF8(fs);
}

void TqzPDFileAttachmentAnnot::SetFileName(std::string_view Value) {
    if (TqzPDFileSpec* spec = GetFileSpec()) {
        spec->SetFileName(Value);
        MarkChanged();
    }
}

TqzPDColorValue TqzPDFileAttachmentAnnot::GetIconColor() {
    ReadColor("C", FIconColor);
    return FIconColor;
}

void TqzPDFileAttachmentAnnot::SetIconColor(const TqzPDColorValue& AValue) {
    // The checked colour, not the argument, is both written and kept.
    const TqzPDColorValue Value = PDNumberCheck::Color(AValue, "an icon colour");
    WriteColor("C", Value);
    FIconColor = Value;
}

const std::string& TqzPDFileAttachmentAnnot::GetSubject() {
    // Empty stands for "not read yet", so an empty subject is looked up again on each call.
    if (FSubject.empty()) ReadText("Subj", FSubject);
    return FSubject;
}

const std::string& TqzPDFileAttachmentAnnot::GetAuthor() {
    if (FAuthor.empty()) ReadText("T", FAuthor);
    return FAuthor;
}

void TqzPDFileAttachmentAnnot::SetAuthor(std::string_view Value) {
    PutText("T", Value);
    FAuthor = Value;
}

TqzFileAttachmentIcon TqzPDFileAttachmentAnnot::GetAttachmentIcon() {
    std::string name;
    // A missing or unknown /Name leaves the member as it was, faPushPin unless set before.
    if (ReadName("Name", name))
        for (size_t i = 0; i < kIconNames.size(); ++i)
            if (name == kIconNames[i]) FFileAttachmentIcon = static_cast<TqzFileAttachmentIcon>(i);
    return FFileAttachmentIcon;
}

void TqzPDFileAttachmentAnnot::SetAttachmentIcon(TqzFileAttachmentIcon Value) {
    PutName("Name", PDAttachmentIconName(Value));
    FFileAttachmentIcon = Value;
}

bool TqzPDFileAttachmentAnnot::SaveToStream(TqzPlatformStream& AStream) {
    TqzPDFileSpec* spec = GetFileSpec();
    TqzPDStream* data = spec ? spec->GetEmbeddedFileStream() : nullptr;
    // The spec looks for its stream under /EF /F only; a file embedded just under /UF is found
    // here.
    if (!data && spec)
        if (auto* dict = PDAs<TqzPDDictionary>(spec->GetBaseObject()))
            if (auto* ef = dict->DictEntry("EF"))
                data = ef->StreamEntry("UF");
    if (!data) return false;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> chunk(1 << 16);
    data->Reset();
    // Everything is read before AStream is touched, so an exception while reading leaves the
    // target as it was. Only the bytes got are appended: 150000 bytes in full chunks come as
    // 65536, 65536 and 18928. An embedded file of no bytes still empties AStream and returns true.
    for (uint32_t got; (got = data->Read(chunk)) > 0;) bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    AStream.Seek(0, TSeekOrigin::soBeginning);
    AStream.Write(bytes);
    // Nothing of an older, longer content is left behind the file.
    AStream.SetSize(static_cast<int64_t>(bytes.size()));
    return true;
}
