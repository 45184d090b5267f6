#pragma once
// The one check per start with the maker's link service: it asks whether a
// newer version exists and for the current links. A newer version offers the
// download (and the program ends to let it be installed); otherwise the
// links received replace those in memory and in "OtherLink.ini".
//
// The request runs asynchronously on the main thread's event loop, so both
// effects happen on the main thread, the only one that touches the links
// and the file.

#include "PostForm.h"
#include "ShellLinks.h"

#include <QJsonObject>
#include <QObject>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QNetworkAccessManager;

namespace orivant::app {

// This build's own version, as the service's "app_version" is compared.
inline constexpr std::string_view OwnAppVersion = "1";

// Where the request goes below the service's base address.
inline constexpr std::string_view LinkServicePath = "/pages/get-temporary-links.php";

// The request's address from the environment variable ORIVANT_LINK_SERVICE
// (the service's base address); empty, meaning no request, when the variable
// is unset or empty or is not an http or https address with a host.
std::string LinkServiceURL();

// A version number as the service writes it: optional blanks and sign,
// digits with an optional "." fraction and exponent. Read the same under
// every locale; anything else is 0.
double ReadAppVersion(std::string_view AText);

// The reply text as the parser gets it: every character outside ASCII
// (invalid UTF-8 included) becomes one "?".
std::string ReduceToASCII(std::string_view AUtf8);

class TSendJsonDetThread : public QObject {
public:
    // ALinks and the file are what the refresh updates; ALinks must outlive
    // this object.
    TSendJsonDetThread(std::string AURL, TShellLinks& ALinks, std::filesystem::path ALinkFile,
                       TPostFormLimits ALimits = {});
    ~TSendJsonDetThread() override;

    // Sends the request; the reply is handled when it arrives.
    void Execute();
    // True once the reply (or the failure) has been handled.
    bool Finished() const { return FFinished; }

    // The two effects, run on the main thread.
    void ShowUpdatePrompt();
    void RefreshLinks();

private:
    void ReplyArrived(bool ASuccess, const std::string& AResponse);

    std::string FURL;
    TShellLinks& FLinks;
    std::filesystem::path FLinkFile;
    TPostFormLimits FLimits;
    std::unique_ptr<QNetworkAccessManager> FManager;
    bool FStarted = false;
    bool FFinished = false;

    QJsonObject LJsonObj;    // the parsed reply
    std::string LElements2;  // its "app_link"
};

}  // namespace orivant::app
