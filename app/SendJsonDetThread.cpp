/*
 * Asks the link service once for the latest version and the current links, then acts on the
 * answer. Execute posts the form through a network manager the object owns, and the callback hands
 * the outcome to ReplyArrived on the event loop. The reply is reduced to ASCII, parsed and checked
 * step by step; the first check that fails ends the handling without effect. What passes leads to
 * the update prompt or to the link refresh, not to both. Those two read LElements2 and LJsonObj,
 * so they need a parsed reply first.
 */
#include "SendJsonDetThread.h"

#include "AppControl.h"
#include "MessageBox.h"
#include "ShellTexts.h"
#include "U_Main.h"
#include "UrlOpener.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace orivant::app {

namespace {

constexpr std::string_view ServiceVariable = "ORIVANT_LINK_SERVICE";

// The reply's string member, or nothing when it is missing or not a string.
std::optional<std::string> StringMember(const QJsonObject& AObject, const char* AName) {
    const QJsonValue value = AObject.value(QLatin1String(AName));
    if (!value.isString()) return std::nullopt;
    return value.toString().toStdString();
}

}  // namespace

std::string LinkServiceURL() {
    const char* value = std::getenv(ServiceVariable.data());
    std::string base = TrimText(value ? value : "");
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.empty() || !platform::IsWebAddress(base)) return {};
    return base + std::string(LinkServicePath);
}

double ReadAppVersion(std::string_view AText) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!AText.empty() && blank(AText.front())) AText.remove_prefix(1);
    while (!AText.empty() && blank(AText.back())) AText.remove_suffix(1);
    bool negative = false;
    // from_chars accepts no leading plus, so the sign is taken off here and applied to the result.
    if (!AText.empty() && (AText.front() == '+' || AText.front() == '-')) {
        negative = AText.front() == '-';
        AText.remove_prefix(1);
    }
    // from_chars would also take "inf", "nan" and a second sign.
    if (AText.empty() || !(std::isdigit(static_cast<unsigned char>(AText.front())) || AText.front() == '.'))
        return 0;
    double value = 0;
    const auto [end, ec] = std::from_chars(AText.data(), AText.data() + AText.size(), value);
    // The number must fill the whole text: "1.5b" stops at the "b" and gives 0, and so does
    // "1e999", which is out of range.
    if (ec != std::errc() || end != AText.data() + AText.size() || !std::isfinite(value)) return 0;
    return negative ? -value : value;
}

std::string ReduceToASCII(std::string_view AUtf8) {
    // UCS-4 has one element per code point; in UTF-16 a character above U+FFFF is a surrogate pair
    // and would give two "?".
    const QList<uint> points =
        QString::fromUtf8(AUtf8.data(), static_cast<qsizetype>(AUtf8.size())).toUcs4();
    std::string out;
    out.reserve(std::size_t(points.size()));
    for (uint point : points) out += point < 0x80 ? char(point) : '?';
    return out;
}

TSendJsonDetThread::TSendJsonDetThread(std::string AURL, TShellLinks& ALinks, std::filesystem::path ALinkFile,
                                       TPostFormLimits ALimits)
    : FURL(std::move(AURL)), FLinks(ALinks), FLinkFile(std::move(ALinkFile)), FLimits(ALimits) {}

// Defined here because the header only declares QNetworkAccessManager, and unique_ptr needs the
// complete type to delete it.
TSendJsonDetThread::~TSendJsonDetThread() = default;

void TSendJsonDetThread::Execute() {
    if (FStarted) return;
    FStarted = true;
    FManager = std::make_unique<QNetworkAccessManager>();
    const TFormField fields[] = {{"type", "windows"}};
    // QPointer turns null when this object is destroyed, so a reply that comes later is dropped
    // instead of reaching a dead object.
    QPointer<TSendJsonDetThread> self(this);
    PostForm(*FManager, FURL, fields, FLimits, [self](bool success, const std::string& response) {
        if (self) self->ReplyArrived(success, response);
    });
}

void TSendJsonDetThread::ReplyArrived(bool ASuccess, const std::string& AResponse) {
    // The destructor runs on every return below, so Finished() turns true after a failure too, and
    // after an update prompt only once its box has closed.
    struct Done {
        TSendJsonDetThread& check;
        ~Done() {
            check.LJsonObj = QJsonObject();
            check.FFinished = true;
        }
    } done{*this};
    // No network, a refusal or an error status: nothing is shown and the
    // links stay as they are.
    if (!ASuccess) return;
    const QByteArray text = QByteArray::fromStdString(ReduceToASCII(AResponse));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return;
    LJsonObj = document.object();

    const QJsonValue os = LJsonObj.value(QLatin1String("windows_os"));
    if (!os.isObject()) return;
    const QJsonValue version = os.toObject().value(QLatin1String("app_version"));
    double latest = 0;
    if (version.isString()) latest = ReadAppVersion(version.toString().toStdString());
    else if (version.isDouble()) latest = version.toDouble();
    else return;
    const auto link = StringMember(os.toObject(), "app_link");
    if (!link) return;
    LElements2 = *link;

    // Against the own version "1", a reply of "1.1" is newer and leads to the prompt; "1.0" is
    // equal and unreadable text counts as 0, so both go on to the links.
    if (latest > ReadAppVersion(OwnAppVersion)) {
        // A download address that could not be opened makes the offer
        // pointless: the reply counts as malformed.
        if (platform::IsWebAddress(LElements2)) ShowUpdatePrompt();
        return;
    }
    RefreshLinks();
}

void TSendJsonDetThread::ShowUpdatePrompt() {
    // "No" keeps the program running: the user declined the update.
    if (platform::AskQuestion(texts::UpdatePromptMessage, texts::ApplicationName) != platform::MessageBoxAnswer::Yes)
        return;
    // The program ends only when the download is really on its way.
    if (platform::OpenWebAddress(LElements2)) RequestTermination();
}

void TSendJsonDetThread::RefreshLinks() {
    // All five or none: a reply lacking one changes nothing.
    const auto about = StringMember(LJsonObj, "abount_us_link");
    const auto contact = StringMember(LJsonObj, "contact_us_link");
    const auto other = StringMember(LJsonObj, "other_products_link");
    const auto faq = StringMember(LJsonObj, "faq_link");
    const auto telegram = StringMember(LJsonObj, "telegram_link");
    // An empty string counts as present; a member that is missing or not a string stops the
    // refresh.
    if (!about || !contact || !other || !faq || !telegram) return;
    FLinks.AboutUsLink = *about;
    FLinks.ContactUsLink = *contact;
    FLinks.OtherProductsLink = *other;
    FLinks.FaqLink = *faq;
    FLinks.TelegramLink = *telegram;
    WriteOtherLinks(FLinkFile, FLinks);
}

}  // namespace orivant::app
