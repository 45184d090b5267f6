#include "CryptOutput.h"

#include "CryptStream.h"
#include "MemoryStream.h"
#include "StreamExceptions.h"

#include <limits>

std::string TqzPDOutputCrypt::Encrypt(std::string_view AData, uint32_t AObjNum, uint32_t AGenNum) const {
    // Through the crypt stream's encoder, under the kept level and file key.
    TqzRef<TqzMemoryStream> data = MakeMemoryStream(AData);
    TqzRef<TqzMemoryStream> out = MakeMemoryStream();
    auto crypt = TqzStreamRef::adopt(new TqzCryptStream(
        data.get(), std::make_unique<TqzEncrypt>(data.get(), Level, FileKey, AObjNum, AGenNum)));
    if (AData.size() > std::numeric_limits<uint32_t>::max()) throw ExInvalidStream();
    const auto size = static_cast<uint32_t>(AData.size());
    if (crypt->Write(out.get(), size) != size) throw ExInvalidStream();
    return std::string(out->GetMemStream()->View());
}
