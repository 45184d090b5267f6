#pragma once
// Turns a stream dictionary's /Filter and /DecodeParms into a chain of
// decoding stages over the raw (already decrypted) stream data.

#include "PDStream.h"
#include "Stream.h"
#include "qzObject.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class TqzPDBaseObject;
class TqzPDDictionary;

class TqzPDFilterManager : public TqzObject {
public:
    // A stream object over the decoding chain of AStream, with ADict as its
    // dictionary; nullptr when /Filter is neither a name nor an array. The
    // chain keeps AStream alive. Raises ExInvalidObject without a dictionary
    // and ExInvalidStream without a stream.
    static std::unique_ptr<TqzPDStream> GetFilter(std::shared_ptr<TqzPDDictionary> ADict,
                                                  TqzStreamRef AStream);

    // One decoding stage for AFilterName over AStream. AParms counts only
    // when it is a dictionary; ADict is the stream's own dictionary. The
    // stage holds a count on AStream. Unknown names give a stage without data.
    static TqzStreamRef MakeDecodeFilter(std::string_view AFilterName, TqzPDBaseObject* AParms,
                                         TqzStream* AStream, TqzPDDictionary* ADict);

    // The crypt filter a stream names for itself: a /Crypt first in its
    // /Filter, with the /Name of that stage's /DecodeParms (/Identity when
    // it gives none). Empty when the stream has no /Crypt stage; the
    // document's /StmF then holds. The /Crypt stage itself decodes nothing:
    // the data reaches the chain already decrypted by the filter named here.
    static std::optional<std::string> CryptFilterName(TqzPDDictionary& ADict);
};
