#include "FontProgramEncodings.h"

#include "PDFont.h"

#include <functional>
#include <string_view>

TqzFontFileId FontFileIdOf(std::span<const uint8_t> ABytes) {
    const std::string_view bytes(reinterpret_cast<const char*>(ABytes.data()), ABytes.size());
    return {static_cast<uint64_t>(std::hash<std::string_view>{}(bytes)), static_cast<uint64_t>(ABytes.size())};
}

std::optional<TqzFontProgramEncodings::TNames> TqzFontProgramEncodings::Find(uint32_t AObjNumber,
                                                                           const TqzPDBaseObject* AProgram) const {
    std::lock_guard lock(FLock);
    if (auto it = FNames.find({AObjNumber, AProgram}); it != FNames.end()) return it->second;
    return std::nullopt;
}

void TqzFontProgramEncodings::Keep(uint32_t AObjNumber, const TqzPDBaseObject* AProgram, TNames ANames) {
    std::lock_guard lock(FLock);
    if (FNames.size() >= kMaxPrograms) FNames.clear();
    FNames.insert_or_assign({AObjNumber, AProgram}, std::move(ANames));
}

size_t TqzFontProgramEncodings::Size() const {
    std::lock_guard lock(FLock);
    return FNames.size();
}

std::optional<TqzFontFileId> TqzFontProgramEncodings::FindFileId(uint32_t AObjNumber,
                                                                const TqzPDBaseObject* AProgram) const {
    std::lock_guard lock(FLock);
    if (auto it = FFileIds.find({AObjNumber, AProgram}); it != FFileIds.end())
        return TqzFontFileId{it->second.first, it->second.second};
    return std::nullopt;
}

void TqzFontProgramEncodings::KeepFileId(uint32_t AObjNumber, const TqzPDBaseObject* AProgram,
                                         const TqzFontFileId& AId) {
    std::lock_guard lock(FLock);
    if (FFileIds.size() >= kMaxPrograms) FFileIds.clear();
    FFileIds.insert_or_assign({AObjNumber, AProgram}, std::pair{AId.Hash, AId.Size});
}
