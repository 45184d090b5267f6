#include "FontProgramEncodings.h"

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
