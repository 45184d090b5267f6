#pragma once
// Opening a document beside the building of the window that shows it: the
// file is read, and its first page drawn into a picture, on a worker
// thread while the caller's thread starts the application and builds the
// window. Finish() waits for the worker and gives the result on the
// caller's thread, where a password can then be asked for. The picture is
// kept in the document as its prepared page
// (TqzCustomPDFDocument::TakePreparedPage): a page surface showing that
// page at that resolution takes it instead of drawing the page again.
//
// Between the start and Finish() nothing else may use the document: the
// worker has it to itself. A document with read handlers or linked
// controls is loaded by Finish() itself, on the caller's thread, as
// LoadFromFile would. The document must outlive the opening.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>

class TqzExProPDFDocument;

class TqzBackgroundOpen {
public:
    // The page drawn ahead (none when Page is 0): its picture at DPI, with
    // the fields' own appearances or without them.
    struct TqzFirstPage {
        int32_t Page = 1;
        double DPI = 96;
        bool WithFields = false;
    };

    TqzBackgroundOpen(TqzExProPDFDocument& ADocument, std::filesystem::path AFileName, std::u16string APassword,
                      TqzFirstPage AFirstPage);
    // Waits for the worker; the document is left as the worker left it.
    ~TqzBackgroundOpen();
    TqzBackgroundOpen(const TqzBackgroundOpen&) = delete;
    TqzBackgroundOpen& operator=(const TqzBackgroundOpen&) = delete;

    // Waits for the worker and returns what LoadFromFile would have: its
    // result, or its exception raised again here. A file that needs a
    // password is loaded again here, where the document's handler can be
    // asked. The linked controls are then told of the load on this thread.
    // Later calls answer whether the document is loaded.
    bool Finish();

private:
    void Execute();
    void Prepare();

    TqzExProPDFDocument& FDocument;
    const std::filesystem::path FFileName;
    const std::u16string FPassword;
    const TqzFirstPage FFirstPage;
    // Written by the worker only, read by the caller after the join (which
    // orders them): no lock.
    bool FResult = false;
    bool FNeedsPassword = false;
    std::exception_ptr FError;
    bool FFinished = false;  // caller's thread only
    std::thread FThread;  // last: started once everything above exists
};
