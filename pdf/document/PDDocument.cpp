/*
 * Owns an open PDF and ties its parts together: the base document with its objects, the catalog
 * with the page tree, the information dictionary and several helpers made on first request.
 * LoadStream drops what belonged to the previous file, loads the base document, then builds the
 * catalog and the information on top of it; CloseDocument and the destructor take them down in the
 * reverse direction. Most other methods forward to the catalog or page tree and give null, zero or
 * an empty value when no document is open. Page edits also discard the signature lists and, where
 * pages go away, remove their form fields first.
 */
#include "PDDocument.h"

#include "FontOutliner.h"
#include "FontProgramEncodings.h"
#include "PDBaseDoc.h"
#include "PDBaseExceptions.h"
#include "PDCatalog.h"
#include "PDDictionary.h"
#include "PDDocInfo.h"
#include "PDFormPrune.h"
#include "PDNumberCheck.h"
#include "PDPage.h"
#include "PDPageTree.h"
#include "PDReader.h"
#include "PDXRef.h"
#include "PlatformStream.h"

#include "PDWrittenFonts.h"

#include <array>
#include <atomic>
#include <system_error>
#include <stdexcept>

TqzPDDocument::TqzPDDocument() : FCMapPath(u".\\CMAPS\\") { NewLoadSerial(); }

TqzPDDocument::TqzPDDocument(std::unique_ptr<TqzPDBaseDoc> ABaseDoc) : FBaseDoc(std::move(ABaseDoc)) {
    NewLoadSerial();
}

void TqzPDDocument::NewLoadSerial() {
    // The number is unique among the documents of the process, and a new one is taken at each load
    // and close. Other documents key their import maps by it, so a reloaded source no longer
    // matches the object numbers they copied from its earlier content.
    static std::atomic<uint64_t> serial{0};  // the only state: a counter shared by every thread
    FLoadSerial = ++serial;
    // Object numbers of the earlier load mean nothing now.
    FImportMaps.clear();
}

// Maps object numbers for one load of ASource; the first request creates an empty map. The
// reference must not be kept across a load or close of this document, since NewLoadSerial clears
// the maps.
std::unordered_map<uint32_t, uint32_t>& TqzPDDocument::ImportMap(const TqzPDDocument& ASource) {
    return FImportMaps[ASource.GetLoadSerial()];
}

TqzPDDocument::~TqzPDDocument() {
    // Pages and their resources refer to the base document: they go first.
    ResetSignatureLists();
    FWrittenFonts.reset();
    FDocInfo.reset();
    FCatalog.reset();
    FBaseDoc.reset();
}

// Called before page edits and whenever the base document goes, so the lists do not outlast the
// pages they were made from.
void TqzPDDocument::ResetSignatureLists() {
    FSignatures.reset();
    FSignatureFields.reset();
}

// Leaves the object ready for another load. The password and encryption settings from Authorize
// are not touched and apply to that load too.
void TqzPDDocument::CloseDocument() {
    ResetSignatureLists();
    FWrittenFonts.reset();
    FDocInfo.reset();
    FCatalog.reset();
    FBaseDoc.reset();
    FStream.reset();
    FOutliner.reset();
    NewLoadSerial();
    FProgramEncodings.reset();
}

// Made on first request and dropped by the next load or close, so the pointer must not be held
// beyond either.
TqzFontProgramEncodings* TqzPDDocument::GetFontProgramEncodings() {
    if (!FProgramEncodings) FProgramEncodings = std::make_unique<TqzFontProgramEncodings>();
    return FProgramEncodings.get();
}

void TqzPDDocument::LoadDocument(const std::filesystem::path& FileName, bool DoRepair) {
    FStream.reset();
    std::error_code ec;
    // With an error code, exists answers false instead of throwing, so a path that cannot be
    // queried is reported as not found as well.
    if (!std::filesystem::exists(FileName, ec)) throw ExFileNotFound("File Not Found");
    FFileName = FileName;
    std::shared_ptr<TqzPlatformStream> stream;
    try {
        stream = std::make_shared<TqzPlatformFileStream>(FileName, TqzPlatformFileStream::fmOpenRead);
    } catch (const std::system_error&) {
        throw ExFileOpenError("File Open error");
    }
    // Outside the try block, so errors from reading the PDF reach the caller as they are and are
    // not reported as a failure to open.
    LoadStream(std::move(stream));
}

void TqzPDDocument::LoadDocument(std::shared_ptr<TqzPlatformStream> Stream, bool) {
    FFileName.clear();  // read from memory, or from a stream the caller opened
    LoadStream(std::move(Stream));
}

void TqzPDDocument::LoadStream(std::shared_ptr<TqzPlatformStream> Stream) {
    // Nothing of the file before decides anything about this one: its
    // encryption and permissions go (a permission it granted would
    // otherwise be handed on as asked for, and granted again). What
    // Authorize set for the next load and save stays.
    FIsEncrypted = false;
    FPermissions = TqzPDPermissions{};
    if (FUserEncryptionSettings) FPermissions.Level = FUserEncryptionSettings->GetLevel();
    ResetSignatureLists();
    FWrittenFonts.reset();
    FDocInfo.reset();
    FCatalog.reset();
    FBaseDoc.reset();
    FOutliner.reset();
    FProgramEncodings.reset();
    FStream = Stream;
    // Kept in a local until loading succeeds: if it throws, FBaseDoc and FCatalog stay null and
    // the document answers as empty, with a PageCount of 0.
    auto base = std::make_unique<TqzPDBaseDoc>();
    try {
        base->LoadDocument(Stream, FPassword);
    } catch (const ExInvalidPassword&) {
        // Covers a missing password and a wrong one alike; the caller can pass another to
        // Authorize and load again.
        throw ExPasswordRequired("Encrypted PDF: Password required for loading");
    }
    FBaseDoc = std::move(base);
    NewLoadSerial();
    FIsEncrypted = FBaseDoc->GetIsEncrypted();
    // GetPermissions merges through FBaseDoc, so this has to follow the move above. The reset at
    // the top matters here, because FPermissions goes in as the permissions asked for.
    if (FIsEncrypted) FPermissions = GetPermissions();
    TqzPDDictionary* root = FBaseDoc->GetDocRoot();
    // The catalog comes before GetDocInfo, which hands it to the information object, and before
    // any page access, which goes through it.
    FCatalog = std::make_unique<TqzPDCatalog>(this, nullptr, root);
    try {
        GetDocInfo();
    } catch (const std::exception&) {
        // An information dictionary that cannot be read does not stop the
        // pages from opening; it is looked for again on the next request.
        FDocInfo.reset();
    }
    if (Stream) ReadHeaderVersion(*Stream);
}

// The header may follow other bytes within the first 1,024 (the cross
// references count from it, too). Its token runs from "%PDF-" to the first
// white space or delimiter; the digit after "%PDF-1." in it is the version.
void TqzPDDocument::ReadHeaderVersion(TqzPlatformStream& AStream) {
    constexpr size_t kMaxHeader = 1024;
    // Eight bytes beyond the limit, so that a header starting at offset 1,024 still fits whole:
    // "%PDF-1.7" takes offsets 1,024 to 1,031.
    std::array<uint8_t, kMaxHeader + 8> buf{};
    const size_t n = AStream.ReadAt(0, buf);
    const std::string_view text(reinterpret_cast<const char*>(buf.data()), n);
    const size_t start = text.find("%PDF-");
    if (start == std::string_view::npos || start > kMaxHeader) return;
    std::string_view token = text.substr(start);
    // The length is given because the set begins with a NUL, which would otherwise end the literal
    // at once.
    const size_t end = token.find_first_of(std::string_view("\0\t\n\r ()/<>[]", 12));
    token = token.substr(0, end);
    // Any other header, "%PDF-2.0" for one, leaves FVersion as it was.
    if (token.size() < 8 || !token.starts_with("%PDF-1.")) return;
    const char digit = token[7];
    // The digit is used as the enum's value, so "%PDF-1.4" stores 4; TqzPDVersion must keep its
    // first eight values in version order.
    if (digit >= '0' && digit <= '7') FVersion = static_cast<TqzPDVersion>(digit - '0');
}

// Only stores: the password is first tried by the next LoadStream, so the result says nothing
// about whether it fits. With Enable off, settings from an earlier call stay in force.
TqzPDPermissions TqzPDDocument::Authorize(const TqzPDPermissions& PermsWanted, std::string_view APassword) {
    FPassword = std::string(APassword);
    if (PermsWanted.Enable) {
        auto settings = std::make_unique<TqzEncryptionSettings>();
        settings->SetEnabled(true);
        settings->SetOwnerPassword(PermsWanted.OwnerPassword);
        settings->SetUserPassword(PermsWanted.UserPassword);
        settings->SetLevel(PermsWanted.Level);
        settings->SetUserPermissions(TqzUserPermissions::FromByte(PermissionsToFlags(PermsWanted)));
        FPermissions.Level = PermsWanted.Level;
        FUserEncryptionSettings = std::move(settings);
    }
    return TqzPDPermissions{};
}

// With a document open, FPermissions is the request and the base document decides what comes back;
// without one, the stored permissions are answered after a pass through their flag form.
TqzPDPermissions TqzPDDocument::GetPermissions() {
    if (!FBaseDoc) return FlagsToPermissions(PermissionsToFlags(FPermissions));
    const TqzUserPermissions merged =
        FBaseDoc->GetPermissions(TqzUserPermissions::FromByte(PermissionsToFlags(FPermissions)));
    return FlagsToPermissions(merged.ToByte());
}

bool TqzPDDocument::IsOwner() const { return FBaseDoc && FBaseDoc->GetIsOwner(); }

// The one place that checks for an open document on behalf of the page methods; a non-null result
// also means that FCatalog is set.
TqzPDPageTree* TqzPDDocument::PageTree() const { return FCatalog ? FCatalog->GetPageTree() : nullptr; }

TqzPDPage* TqzPDDocument::GetPage(int32_t Index) { return PageTree() ? PageTree()->GetPage(Index) : nullptr; }

int32_t TqzPDDocument::PageCount() { return PageTree() ? PageTree()->Count() : 0; }

int32_t TqzPDDocument::PageCountHint() { return PageTree() ? PageTree()->CountHint() : 0; }

TqzPDBaseObject* TqzPDDocument::GetPageBaseObject(int32_t PageNumber) {
    return PageTree() ? PageTree()->GetPageBaseObject(PageNumber) : nullptr;
}

TqzPDPage* TqzPDDocument::GetPageByIndRef(const TqzPDBaseObject* APageRef) {
    return PageTree() ? PageTree()->GetPageByIndRef(APageRef) : nullptr;
}

TqzPDPage* TqzPDDocument::CreatePage(int32_t AfterPage, const TqzPDRect& MediaBox) {
    // Checked before the page tree numbers a dictionary for the page.
    PDNumberCheck::Rect(MediaBox, "a page's media box");
    ResetSignatureLists();
    return PageTree() ? PageTree()->CreatePage(AfterPage, MediaBox) : nullptr;
}

void TqzPDDocument::DeletePage(int32_t PageNumber) {
    ResetSignatureLists();
    if (!PageTree()) return;
    // Fields are dropped while the numbers still name the doomed pages; after the deletion the
    // same number would mean the page that followed. A number outside 1 to PageCount skips this
    // and is left to the page tree.
    if (PageNumber >= 1 && PageNumber <= PageCount()) PDDropFieldsOfPages(*this, PageNumber, PageNumber);
    PageTree()->DeletePage(PageNumber);
}

void TqzPDDocument::DeletePages(int32_t FirstPage, int32_t LastPage) {
    ResetSignatureLists();
    if (!PageTree()) return;
    // The whole range must lie in the document: with 10 pages, 3 to 5 has its fields dropped,
    // while 9 to 12 goes straight to the page tree.
    if (FirstPage >= 1 && LastPage <= PageCount()) PDDropFieldsOfPages(*this, FirstPage, LastPage);
    PageTree()->DeletePages(FirstPage, LastPage);
}

void TqzPDDocument::MovePage(int32_t MoveToAfterPage, int32_t PageToMove) {
    ResetSignatureLists();  // listed in page order
    if (PageTree()) PageTree()->MovePage(MoveToAfterPage, PageToMove);
}

void TqzPDDocument::InsertPages(int32_t AfterPage, TqzPDDocument& SourceDoc, int32_t SourceStartPage,
                                int32_t NumOfPages, TqzPageInsertFlages InsertFlags) {
    if (!PageTree()) return;
    ResetSignatureLists();
    PageTree()->InsertPages(AfterPage, SourceDoc, SourceStartPage, NumOfPages, InsertFlags);
    // The source's request for appearances travels with its fields.
    TqzPDCatalog* source = SourceDoc.GetCatalog();
    TqzPDBaseObject* sourceForm = source ? source->GetAcroFormField() : nullptr;
    auto* root = static_cast<TqzPDDictionary*>(FCatalog->GetBaseObject());
    // Looked up after the pages are in: a form this document has by then keeps its own setting,
    // and a new one is made only when there is none.
    if (!sourceForm || !sourceForm->IsDict() || !root || root->LookUp("AcroForm")) return;
    // A clone, because the value moves into this document's form while the source keeps its own.
    TqzPDObjectPtr need = static_cast<TqzPDDictionary*>(sourceForm)->LookUpClone("NeedAppearances");
    if (!need || need->IsNull()) return;
    auto form = std::make_unique<TqzPDDictionary>(FBaseDoc.get());
    form->Add("NeedAppearances", std::move(need));
    root->Add("AcroForm", std::move(form));
}

void TqzPDDocument::AppendPages(TqzPDDocument& SourceDoc, int32_t SourceStartPage, int32_t NumOfPages,
                                TqzPageInsertFlages InsertFlags) {
    // The page count serves as the page to insert after, so the new pages follow the last one.
    InsertPages(PageCount(), SourceDoc, SourceStartPage, NumOfPages, InsertFlags);
}

void TqzPDDocument::MergeDocs(TqzPDDocument& SourceDoc, TqzPageInsertFlages InsertFlags) {
    // Both counts are taken before anything is inserted: merging 5 pages into 3 calls InsertPages
    // with 3, 1 and 5, and merging a document into itself copies only the pages it had.
    InsertPages(PageCount(), SourceDoc, 1, SourceDoc.PageCount(), InsertFlags);
}

void TqzPDDocument::ReplacePages(int32_t StartPage, TqzPDDocument& SourceDoc, int32_t SourceStartPage,
                                 int32_t NumOfPages, bool MergeTextAnnots) {
    ResetSignatureLists();
    if (!PageTree()) return;
    const auto fits = [NumOfPages](int32_t AFirst, int32_t ACount) {
        // Summed in 64 bits so that large arguments cannot overflow. With 10 pages, 3 pages from 8
        // end at 10 and fit, while 3 from 9 end at 11 and do not.
        return AFirst >= 1 && int64_t(AFirst) + NumOfPages - 1 <= ACount;
    };
    // Both ranges are checked before any field is dropped, so a refused call leaves pages and form
    // alone.
    if (NumOfPages < 0 || !fits(StartPage, PageCount()) || !fits(SourceStartPage, SourceDoc.PageCount()))
        throw std::out_of_range("page range out of range");
    // The replaced pages' fields leave the form with them, as when pages
    // are deleted; a page of this document that is copied back in keeps
    // its own.
    const int32_t last = StartPage + NumOfPages - 1;
    const bool self = &SourceDoc == this;
    // Walks the replaced range in runs of pages that are not copied back. Replacing 2 to 5 with 4
    // to 7 of the same document drops the fields of 2 and 3 in one call and skips 4 and 5.
    for (int32_t first = StartPage; first <= last;) {
        const auto copiedBack = [&](int32_t APage) {
            return self && APage >= SourceStartPage && APage < SourceStartPage + NumOfPages;
        };
        if (copiedBack(first)) {
            ++first;
            continue;
        }
        int32_t end = first;
        while (end < last && !copiedBack(end + 1)) ++end;
        PDDropFieldsOfPages(*this, first, end);
        first = end + 1;
    }
    PageTree()->ReplacePages(StartPage, SourceDoc, SourceStartPage, NumOfPages, MergeTextAnnots);
}

void TqzPDDocument::RequestPages(int32_t StartPage, int32_t NumOfPages, const std::function<void()>& Event) {
    // Without an open document nothing is requested and Event is not called.
    if (PageTree()) PageTree()->RequestPages(StartPage, NumOfPages, Event);
}

void TqzPDDocument::Stitch(int32_t AStitchToPage, int32_t AStitchFromPage) {
    if (PageTree()) PageTree()->StitchPages(AStitchToPage, AStitchFromPage);
}

void TqzPDDocument::StitchPagesSideBySide(int32_t AStitchToPage, int32_t AStitchFromPage) {
    if (PageTree()) PageTree()->StitchPagesSideBySide(AStitchToPage, AStitchFromPage);
}

TqzPDLayoutMode TqzPDDocument::GetLayoutMode() {
    return FCatalog ? FCatalog->GetPageLayout() : TqzPDLayoutMode::lmNone;
}

void TqzPDDocument::SetLayoutMode(TqzPDLayoutMode Mode) {
    if (FCatalog) FCatalog->SetPageLayout(Mode);
}

TqzPDPageMode TqzPDDocument::GetPageMode() { return FCatalog ? FCatalog->GetPageMode() : TqzPDPageMode::pmNone; }

void TqzPDDocument::SetPageMode(TqzPDPageMode Mode) {
    if (FCatalog) FCatalog->SetPageMode(Mode);
}

void TqzPDDocument::SetXMPMetadata(std::string_view Metadata) {
    if (FCatalog) FCatalog->SetXMPMetadata(Metadata);
}

std::string TqzPDDocument::GetXMPMetadata() {
    const std::string* m = FCatalog ? FCatalog->GetMetadata() : nullptr;
    // A copy, so the text stays valid after the catalog changes or goes.
    return m ? *m : std::string();
}

TqzPDBookmark* TqzPDDocument::GetBookmarkRoot() { return FCatalog ? FCatalog->GetBookmarkRoot() : nullptr; }

TqzPDBookmark* TqzPDDocument::CreateBookmarkRoot(std::string_view Title, TqzPDDestination& ADestination,
                                                 const TqzPDOutlineFlag& AOutlineFlag) {
    return FCatalog ? FCatalog->CreateNewBookmark(Title, ADestination, AOutlineFlag) : nullptr;
}

TqzPDBookmark* TqzPDDocument::CreateBookmarkRoot(std::string_view Title, TqzPDAction* Action,
                                                 const TqzPDOutlineFlag& AOutlineFlag) {
    return FCatalog ? FCatalog->CreateNewBookmark(Title, Action, AOutlineFlag) : nullptr;
}

TqzPDViewerPref* TqzPDDocument::GetViewerPref() { return FCatalog ? FCatalog->GetViewerPref() : nullptr; }

int32_t TqzPDDocument::GetLastObjectNumber() {
    TqzPDReader* reader = FBaseDoc ? FBaseDoc->GetReader() : nullptr;
    // 0 stands for "no cross-reference table".
    return reader && reader->GetXRef() ? static_cast<int32_t>(reader->GetXRef()->GetLastObjectNumber()) : 0;
}

void TqzPDDocument::SetLastObjectNumber(int32_t Value) {
    TqzPDReader* reader = FBaseDoc ? FBaseDoc->GetReader() : nullptr;
    if (reader && reader->GetXRef()) reader->GetXRef()->SetLastObjectNumber(static_cast<uint32_t>(Value));
}

TqzPDWrittenFonts* TqzPDDocument::GetWrittenFonts() {
    // Needs a base document, so the result is null before a load; a load or close drops the
    // object.
    if (!FWrittenFonts && FBaseDoc) FWrittenFonts = std::make_unique<TqzPDWrittenFonts>(this);
    return FWrittenFonts.get();
}

// Raises the highest number by one and reads it back: after 41 it gives 42. Without a
// cross-reference table the raise does nothing and the result is 0, which is not usable, as PDF
// reserves object 0 for the free list.
uint32_t TqzPDDocument::NewObjectNumber() {
    SetLastObjectNumber(GetLastObjectNumber() + 1);
    return static_cast<uint32_t>(GetLastObjectNumber());
}

// Creating the object already writes /Producer, so the first request, normally made by LoadStream,
// changes the information dictionary. If the constructor throws, FDocInfo stays null and the next
// call tries again.
TqzPDDocInfo* TqzPDDocument::GetDocInfo() {
    if (!FDocInfo && FBaseDoc) FDocInfo = std::make_unique<TqzPDDocInfo>(this, FCatalog.get());
    return FDocInfo.get();
}
