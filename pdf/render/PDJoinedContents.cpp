/*
 * Presents several streams as one by keeping a single part open and moving on when it runs dry.
 * LookChar does the moving, and GetChar builds on it to consume the byte, count it and note where
 * each part began. Close leaves the reader at its end, and Reset starts it again from the first
 * part.
 */
#include "PDJoinedContents.h"

#include "PDStream.h"
#include "PDValues.h"

TqzPDJoinedContents::TqzPDJoinedContents(std::vector<TqzPDBaseObject*> AParts) : FParts(std::move(AParts)) {
    OpenPart(0);
}

TqzPDJoinedContents::~TqzPDJoinedContents() { Close(); }

void TqzPDJoinedContents::OpenPart(size_t AIndex) {
    FData = nullptr;
    for (FPart = AIndex; FPart < FParts.size(); ++FPart) {
        auto* stream = PDAs<TqzPDStream>(FParts[FPart]);
        if (!stream || !stream->GetStream()) continue;
        try {
            stream->Reset();
        } catch (...) {
            // Data that cannot be decoded draw nothing; the next stream still does.
            continue;
        }
        FData = stream->GetStream();
        FStartPending = true;
        return;
    }
}

void TqzPDJoinedContents::Close() {
    if (FData) {
        try {
            static_cast<TqzPDStream*>(FParts[FPart])->Close();
        } catch (...) {
            // Nothing is lost: the next read of the stream starts anew.
        }
    }
    FData = nullptr;
    FSeparator = false;
    FPart = FParts.size();
}

void TqzPDJoinedContents::Advance() {
    // Taken before Close, which sets FPart to the end of the list.
    const size_t next = FPart + 1;
    Close();
    OpenPart(next);
    // Set after Close, which clears it, and only if another part opened, so no space follows the
    // last one.
    FSeparator = FData != nullptr;
}

int TqzPDJoinedContents::LookChar() {
    for (;;) {
        if (FSeparator) return ' ';
        if (!FData) return -1;
        const int c = FData->LookChar();
        if (c >= 0) return c;
        Advance();
    }
}

int TqzPDJoinedContents::GetChar() {
    const int c = LookChar();
    if (c < 0) return c;
    if (FSeparator) {
        FSeparator = false;
    } else {
        // With a first part of 3 bytes, the separator is at position 3 and the second part is
        // recorded at 4.
        if (FStartPending) FStarts.emplace_back(FPos, FPart);
        FStartPending = false;
        FData->GetChar();
    }
    ++FPos;
    return c;
}

// A start equal to APosition is not yet reached: with parts starting at 0 and 4, position 4 gives
// the first part and 5 the second.
size_t TqzPDJoinedContents::PartAt(int64_t APosition) const {
    size_t part = 0;
    for (const auto& [start, index] : FStarts) {
        if (start >= APosition) break;
        part = index;
    }
    return part;
}

void TqzPDJoinedContents::Reset() {
    Close();
    FPos = 0;
    FStarts.clear();
    OpenPart(0);
}

void TqzPDJoinedContents::SetPosition(int64_t APosition, TSeekOrigin ADirection) {
    if (APosition == 0 && ADirection == TSeekOrigin::soBeginning) Reset();
}
