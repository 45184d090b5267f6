// Saving the document to a stream or a file, and copying the loaded bytes.

#include "PDBaseDoc.h"
#include "PDBaseExceptions.h"
#include "PDCatalog.h"
#include "PDDocument.h"
#include "PDWrittenFonts.h"
#include "AtomicFile.h"
#include "PlatformStream.h"

#include <system_error>

// Writes the document out, either rebuilt from its objects or as the bytes it was loaded from. The
// stream form of SaveDocument brings pending state up to date and lets FBaseDoc do the writing;
// the file form wraps it in a TqzAtomicFile, and CopyToFile uses that form when changes are to be
// kept. File output counts only once Commit is reached.
std::string TqzPDDocument::VersionToHeader() const {
    // The enum's number serves as the minor version: 4 gives "%PDF-1.4" and a line end.
    return "%PDF-1." + std::to_string(static_cast<int>(FVersion)) + "\r\n";
}

void TqzPDDocument::SaveDocument(TqzPlatformStream& Stream, const TqzPDSaveFlags& SaveFlags) {
    if (!FBaseDoc) return;
    FBaseDoc->SetSaveOptions({SaveFlags, VersionToHeader()});
    // The catalog and the written fonts are updated before FBaseDoc writes, or the output would
    // miss their latest state.
    if (FCatalog) FCatalog->Update();
    // Fonts of written text get the widths, maps and glyphs used so far.
    if (FWrittenFonts) FWrittenFonts->Update();
    // FBaseDoc takes ownership of what it is given, so it gets a copy and the document's own
    // settings remain for the next save. Null is passed when there are none.
    std::unique_ptr<TqzEncryptionSettings> user;
    if (FUserEncryptionSettings) user = std::make_unique<TqzEncryptionSettings>(*FUserEncryptionSettings);
    FBaseDoc->SetUserEncryptionSettings(std::move(user));
    FBaseDoc->SaveDocument(&Stream);
}

void TqzPDDocument::SaveDocument(const std::filesystem::path& FileName, const TqzPDSaveFlags& SaveFlags) {
    if (FileName.empty()) throw ExInvalidFileName("Invalid file name");
    std::unique_ptr<TqzAtomicFile> out;
    try {
        out = std::make_unique<TqzAtomicFile>(FileName);
    } catch (const std::system_error& e) {
        throw ExFileCreateError("Error occured when creating the File" + e.code().message());
    }
    // Stands outside both try blocks: an error while writing reaches the caller as thrown, and
    // Commit is skipped.
    SaveDocument(out->Stream(), SaveFlags);
    try {
        out->Commit();
    } catch (const std::system_error& e) {
        throw ExFileCreateError("Error occured when creating the File" + e.code().message());
    }
}

void TqzPDDocument::CopyToFile(const std::filesystem::path& FileName, bool SaveChanges,
                               const std::function<void()>&) {
    if (SaveChanges) {
        TqzPDSaveFlags flags;
        flags.Full = true;
        SaveDocument(FileName, flags);
        return;
    }
    if (FileName.empty()) throw ExInvalidFileName("Invalid file name");
    try {
        TqzAtomicFile out(FileName);
        // The bytes of the load, whether it came from a file or a stream.
        if (FStream) {
            std::vector<uint8_t> chunk(1 << 16);
            // A stream of 150000 bytes is read as 65536, 65536 and 18928; the next read gives 0
            // and ends the loop.
            for (int64_t at = 0;;) {
                const size_t n = FStream->ReadAt(at, chunk);
                if (n == 0) break;
                out.Stream().Write(std::span<const uint8_t>(chunk.data(), n));
                at += static_cast<int64_t>(n);
            }
        }
        out.Commit();
    } catch (const std::system_error& e) {
        throw ExFileCreateError("Error occured when creating the File" + e.code().message());
    }
}

