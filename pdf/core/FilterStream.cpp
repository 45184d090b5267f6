/*
 * Routes each call on a filter stage to one of three places. Decoded and raw reads, Reset and
 * password checks go to the decoder, writes go to the encoder, and position, base stream and Close
 * go to the inner stream. A missing target gives a neutral answer such as -1, 0, null or false, so
 * a stage may have only one side.
 */
#include "FilterStream.h"

#include "qzCommon.h"

TqzFilterStream::TqzFilterStream(TqzStream* AStream, bool AStreamOwned)
    : FStreamHold(AStreamOwned ? TqzStreamRef::share(AStream) : TqzStreamRef()),
      FStream(AStream),
      FStreamOwned(AStreamOwned) {}

// The coders go while FStreamHold still exists, so an owned inner stream is alive during their
// destructors.
TqzFilterStream::~TqzFilterStream() {
    FreeAndNilObject(FEncoder);
    FreeAndNilObject(FDecoder);
}

uint32_t TqzFilterStream::Write(std::span<const uint8_t> Buffer) {
    return Write(std::string_view(reinterpret_cast<const char*>(Buffer.data()), Buffer.size()));
}

int TqzFilterStream::LookChar() { return FDecoder ? FDecoder->LookChar() : -1; }

int TqzFilterStream::GetChar() { return FDecoder ? FDecoder->GetChar() : -1; }

int TqzFilterStream::ReadRawChar() { return FDecoder ? FDecoder->ReadRawChar() : -1; }

uint32_t TqzFilterStream::ReadRaw(std::span<uint8_t> Buffer) {
    return FDecoder ? FDecoder->ReadRaw(Buffer) : 0;
}

int64_t TqzFilterStream::GetPosition() { return FStream ? FStream->GetPosition() : 0; }

TqzStream* TqzFilterStream::GetBaseStream() { return FStream ? FStream->GetBaseStream() : nullptr; }

TqzStream* TqzFilterStream::GetUndecodedStream() {
    return FStream ? FStream->GetUndecodedStream() : nullptr;
}

TqzPlatformStream* TqzFilterStream::GetTStream() { return FStream ? FStream->GetTStream() : nullptr; }

void TqzFilterStream::Close() {
    if (FStream) FStream->Close();
}

void TqzFilterStream::Reset() {
    // Only the decoder is told; rewinding the inner stream is left to it, and without a decoder
    // nothing moves.
    if (FDecoder) FDecoder->Reset();
}

uint32_t TqzFilterStream::Read(std::span<uint8_t> Buffer) {
    return FDecoder ? FDecoder->Read(Buffer) : 0;
}

uint32_t TqzFilterStream::Write(std::string_view Buffer) {
    return FEncoder ? FEncoder->Write(Buffer, static_cast<uint32_t>(Buffer.size())) : 0;
}

uint32_t TqzFilterStream::Write(TqzStream* OutStream, uint32_t Count) {
    return FEncoder ? FEncoder->Write(OutStream, Count) : 0;
}

bool TqzFilterStream::CheckPassword(TqzEncryptionSettings* Settings, std::string_view Password) {
    return FDecoder ? FDecoder->CheckPassword(Settings, Password) : false;
}
