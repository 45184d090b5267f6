#pragma once
// How arrays, dictionaries and stream objects reach the document they belong
// to, to resolve indirect references, and how the cross-reference reader and
// the parser learn whether what they read is encrypted, without depending on
// the document class. The base document implements it.
//
// Contract for implementers:
// - GetObject returns the indirect object with that number (generation not
//   compared), or nullptr when it is missing, free or cannot be read.
// - The returned object belongs to the implementer (its object cache) and
//   stays valid as long as the document does; callers never free it.
// - A request for a number whose fetch is already under way (a reference
//   back to an object being read, e.g. a /Length pointing to its own stream)
//   returns nullptr instead of recursing.

#include <cstdint>

class TqzPDBaseObject;
class TqzEncryptionSettings;

class TqzPDObjectSource {
public:
    virtual ~TqzPDObjectSource() = default;
    virtual TqzPDBaseObject* GetObject(uint32_t AObjNumber) = 0;
    // Whether the strings and streams of object ANum are stored encrypted
    // (a source without encryption: never).
    virtual bool ShouldDecrypt(uint32_t) const { return false; }
    // The encryption the file's strings and streams are read with, or
    // nullptr when it is not encrypted.
    virtual const TqzEncryptionSettings* GetDecryption() const { return nullptr; }
};
