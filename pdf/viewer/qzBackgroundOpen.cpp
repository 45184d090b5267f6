#include "qzBackgroundOpen.h"

#include "PDBaseExceptions.h"
#include "PagePictureFile.h"
#include "qzExProPDFDoc.h"

#include <system_error>
#include <utility>

TqzBackgroundOpen::TqzBackgroundOpen(TqzExProPDFDocument& ADocument, std::filesystem::path AFileName,
                                     std::u16string APassword, TqzFirstPage AFirstPage)
    : FDocument(ADocument), FFileName(std::move(AFileName)), FPassword(std::move(APassword)),
      FFirstPage(AFirstPage) {
    // Handlers of the host run on its own thread: such a document is
    // loaded by Finish().
    if (FDocument.OnBeginRead || FDocument.OnEndRead || FDocument.HasLinkedControls()) return;
    try {
        FThread = std::thread([this] { Execute(); });
    } catch (const std::system_error&) {
        // No thread to be had: Finish() loads the file.
    }
}

TqzBackgroundOpen::~TqzBackgroundOpen() {
    if (FThread.joinable()) FThread.join();
}

void TqzBackgroundOpen::Execute() {
    try {
        FResult = FDocument.LoadFromFileUnattended(FFileName, FPassword);
    } catch (const ExPasswordRequired&) {
        FNeedsPassword = true;
        return;
    } catch (...) {
        FError = std::current_exception();
        return;
    }
    if (FResult && FFirstPage.Page >= 1) Prepare();
}

void TqzBackgroundOpen::Prepare() {
    try {
        TqzCustomPDFDocument::TqzPreparedPage prepared;
        prepared.Page = FFirstPage.Page;
        prepared.DPI = FFirstPage.DPI;
        prepared.WithFields = FFirstPage.WithFields;
        // The frame's size is the picture's own; the sizes given are not read.
        FDocument.RenderToStream(prepared.Bytes, prepared.Page, 0, 0, prepared.DPI, prepared.DPI, 0, true,
                                 prepared.WithFields);
        std::optional<TqzPagePicture> picture = TqzPagePictureFile::Read(prepared.Bytes);
        if (!picture) return;
        prepared.Picture = std::move(*picture);
        FDocument.KeepPreparedPage(std::move(prepared));
    } catch (...) {
        // The page is drawn when it is shown, as without this.
    }
}

bool TqzBackgroundOpen::Finish() {
    if (FFinished) return FDocument.GetIsLoaded();
    FFinished = true;
    if (!FThread.joinable()) return FDocument.LoadFromFile(FFileName, FPassword);
    FThread.join();
    if (FNeedsPassword) return FDocument.LoadFromFile(FFileName, FPassword);
    if (FError) std::rethrow_exception(FError);
    if (FResult) FDocument.NotifyLinkedControls(TqzLinkedNotice::DocumentLoaded);
    return FResult;
}
