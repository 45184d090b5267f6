/*
 * Encodes on demand: Write drains FPending and calls FillRun for one more run whenever it is
 * empty. FillRun takes input through NextInput, which serves bytes handed back in FAhead before it
 * reads the stream. Because that state outlives a call, Count may cut a run in the middle and the
 * next Write goes on from there.
 */
#include "RunLengthEncode.h"

#include "StreamExceptions.h"

int TqzRunLengthEncode::NextInput() {
    if (!FAhead.empty()) {
        int c = FAhead.back();
        FAhead.pop_back();
        return c;
    }
    if (FInputEnded) return -1;
    int c = FStream->GetChar();
    if (c < 0) FInputEnded = true;
    return c;
}

void TqzRunLengthEncode::FillRun() {
    int c1 = NextInput();
    if (c1 < 0) {
        if (!FEndWritten) FPending.push_back(128);
        FEndWritten = true;
        return;
    }
    int c2 = NextInput();
    if (c2 < 0) {
        FPending.insert(FPending.end(), {0, static_cast<uint8_t>(c1)});
        return;
    }
    if (c1 == c2) {
        int n = 2;
        while (n < 128) {
            int c = NextInput();
            if (c < 0) break;
            if (c != c1) {
                FAhead.push_back(static_cast<uint8_t>(c));
                break;
            }
            ++n;
        }
        // n runs from 2 to 128, so the length byte runs from 255 down to 129 and can't collide
        // with the end byte 128.
        FPending.insert(FPending.end(), {static_cast<uint8_t>(257 - n), static_cast<uint8_t>(c1)});
        return;
    }
    std::vector<uint8_t> run = {static_cast<uint8_t>(c1), static_cast<uint8_t>(c2)};
    bool pairAtEnd = false;
    while (run.size() < 128) {
        int c = NextInput();
        if (c < 0) break;
        run.push_back(static_cast<uint8_t>(c));
        if (run[run.size() - 1] == run[run.size() - 2]) {
            pairAtEnd = true;
            break;
        }
    }
    // For "abb" the run is cut back to "a", giving 0, 'a'; the returned "bb" then becomes 255,
    // 'b'. The first byte differs from the second, so at least one byte stays in the run.
    if (pairAtEnd) {
        // The two equal bytes start the next (repeat) run.
        FAhead.push_back(run.back());
        FAhead.push_back(run.back());
        run.resize(run.size() - 2);
    }
    FPending.push_back(static_cast<uint8_t>(run.size() - 1));
    FPending.insert(FPending.end(), run.begin(), run.end());
}

uint32_t TqzRunLengthEncode::Write(TqzStream* OutStream, uint32_t Count) {
    if (!FStream || !OutStream) throw ExInvalidStream();
    std::vector<uint8_t> out;
    while ((Count == 0 || out.size() < Count) && !(FPending.empty() && FEndWritten)) {
        if (FPending.empty()) FillRun();
        while (!FPending.empty() && (Count == 0 || out.size() < Count)) {
            out.push_back(FPending.front());
            FPending.pop_front();
        }
    }
    return OutStream->Write(std::span<const uint8_t>(out));
}
