#pragma once
// Posting a form to a web service and taking its reply as text, without
// blocking: the request runs through Qt's network access on the calling
// thread's event loop, and the outcome arrives there later.

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

class QNetworkAccessManager;

namespace orivant::app {

// What every form post says it is.
inline constexpr std::string_view PostFormUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0";

struct TFormField {
    std::string Name;
    std::string Value;
};

struct TPostFormLimits {
    // A transfer that moves no data for this long ends as a failure.
    int TransferTimeoutMs = 30'000;
    // However it trickles, a transfer that lasts longer ends as a failure.
    int TotalTimeoutMs = 120'000;
    // A longer reply (declared or received) ends as a failure.
    std::int64_t MaxReplyBytes = std::int64_t(1) << 20;
};

// ASuccess: the service answered with a success status (after following
// redirects); AResponse is then the reply read as UTF-8 with blanks and
// control characters trimmed from both ends, else a description of the
// failure.
using TPostFormDone = std::function<void(bool ASuccess, const std::string& AResponse)>;

// The body of an application/x-www-form-urlencoded form: "name=value" for
// every field with a name, in order, joined by "&", both sides encoded.
QByteArray FormBody(std::span<const TFormField> AFields);

// POSTs the fields to AURL with the user agent above, following redirects
// that do not leave https for http. ADone runs exactly once, from the event
// loop of the calling thread, unless AManager is destroyed first (which
// abandons the request silently).
void PostForm(QNetworkAccessManager& AManager, const std::string& AURL, std::span<const TFormField> AFields,
              const TPostFormLimits& ALimits, TPostFormDone ADone);

}  // namespace orivant::app
