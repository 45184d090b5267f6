#pragma once
// What a save writes: one set of flags, from the document's callers down to
// the writer. The writer reads the first eight; the rest are carried for
// callers that name them and change nothing.

#include <string>

struct TqzPDSaveFlags {
    // Append the changed objects to a copy of the loaded file.
    bool Incremental = false;
    // Write every object reachable from the trailer, renumbered.
    bool Full = false;
    bool Copy = false;
    bool Linearize = false;
    bool UniDirectional = false;
    bool KeepModDate = false;
    bool UnCompressed = false;
    bool Compressed = false;
    bool CompressStructureOnly = false;
    bool RemoveASCIIFilters = false;
    bool AddFlate = false;
    bool ReplaceLZW = false;
    bool OptimizeXObjects = false;
    bool OptimizeContentStreams = false;
    bool OptimizeFonts = false;
    bool OptimizeMarkedJBIG2Dictionaries = false;
};

// The flags of one save and the header line a full save starts with (its
// line end added when missing; empty: the loaded file's own version).
struct TqzPDSaveOptions : TqzPDSaveFlags {
    std::string Header;
};
