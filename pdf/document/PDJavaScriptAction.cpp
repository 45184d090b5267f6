/*
 * Reads and writes an action's script, with FJavaScript as the text both sides share. Each read
 * refreshes it from /JS when there is a dictionary, decoding a string or draining a stream through
 * StreamText; otherwise the text last set is returned.
 */
#include "PDJavaScriptAction.h"

#include "PDDocInfo.h"
#include "PDObjectAccess.h"
#include "PDStream.h"

namespace {

// Scripts longer than this are not read from a stream.
constexpr size_t kMaxScript = 16 << 20;

// Gives the whole script or nothing: exceeding kMaxScript (16,777,216 bytes) or an exception while
// reading returns an empty string, not a truncated script.
std::string StreamText(TqzPDStream& AStream) {
    std::string out;
    try {
        AStream.Reset();
        std::string chunk(65536, '\0');
        uint32_t got = 0;
        while ((got = AStream.Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(chunk.data()), chunk.size()))) > 0) {
            out.append(chunk.data(), got);
            if (out.size() > kMaxScript) return {};
        }
    } catch (const std::exception&) {
        return {};
    }
    return out;
}

}  // namespace

TqzPDJavaScriptAction::TqzPDJavaScriptAction(TqzPDDocument* AParentDoc, TqzPDBaseObject* ABaseObject,
                                             TqzPDElement* AParentElement)
    : TqzPDAction(AParentDoc, ABaseObject, AParentElement) {
    FActionType = TqzPDActionType::actionJavaScript;
}

TqzPDJavaScriptAction::TqzPDJavaScriptAction() : TqzPDAction(TqzPDActionType::actionJavaScript) {}

// The reference is to the member, so a later read or set changes the text behind it. A /JS of
// another kind leaves the kept text as it was.
const std::string& TqzPDJavaScriptAction::GetJavaScript() {
    if (TqzPDDictionary* d = GetDict()) {
        TqzPDBaseObject* js = d->LookUp("JS");
        if (AsPDString(js)) FJavaScript = PDFStringToUTF8(js);
        else if (js && js->IsStream()) FJavaScript = StreamText(*static_cast<TqzPDStream*>(js));
    }
    return FJavaScript;
}

void TqzPDJavaScriptAction::SetJavaScript(std::string_view Value) {
    if (TqzPDDictionary* d = OwnDict()) SetPDTextEntry(*d, "JS", Value);
    FJavaScript = Value;
}
