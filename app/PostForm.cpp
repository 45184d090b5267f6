/*
 * Sends form fields as a POST and hands the reply's text, or an error, to a callback. PostForm
 * returns once the request is under way; the rest happens in the reply's signal handlers, so an
 * event loop must run. Too long or too slow a reply is aborted, with a shared flag noting why, and
 * the finished handler turns every outcome into one call of ADone.
 */
#include "PostForm.h"

#include "U_Main.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace orivant::app {

QByteArray FormBody(std::span<const TFormField> AFields) {
    auto encode = [](const std::string& s) {
        return QByteArray::fromStdString(s).toPercentEncoding();
    };
    QByteArray body;
    for (const TFormField& field : AFields) {
        if (field.Name.empty()) continue;
        // Testing the body, not the index, avoids a leading "&" when the first fields are skipped.
        // A field "a b" with the value "x&y" becomes "a%20b=x%26y".
        if (!body.isEmpty()) body += '&';
        body += encode(field.Name) + '=' + encode(field.Value);
    }
    return body;
}

void PostForm(QNetworkAccessManager& AManager, const std::string& AURL, std::span<const TFormField> AFields,
              const TPostFormLimits& ALimits, TPostFormDone ADone) {
    QNetworkRequest request(QUrl(QString::fromStdString(AURL)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray::fromStdString(std::string(PostFormUserAgent)));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // This limit starts afresh whenever bytes move, so it catches a stalled transfer; the timer
    // below bounds the whole request, even one that trickles on.
    request.setTransferTimeout(ALimits.TransferTimeoutMs);

    QNetworkReply* reply = AManager.post(request, FormBody(AFields));
    // The reply belongs to the manager until it is done; then it is let go
    // with deleteLater, as Qt asks.
    auto tooLong = std::make_shared<bool>(false);
    // Copied, because the handlers run after the caller's ALimits may be gone.
    const std::int64_t limit = ALimits.MaxReplyBytes;
    // Both the declared length and what has arrived count, so a reply
    // never grows past the limit in memory.
    auto refuseLong = [reply, tooLong, limit](qint64 length) {
        if (*tooLong || length <= limit) return;
        *tooLong = true;
        // The flag is set first, since abort can run the finished handler before it returns.
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, refuseLong] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid()) refuseLong(length.toLongLong());
    });
    // The total is -1 when the length is not declared; the larger value is then what has arrived.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [refuseLong](qint64 received, qint64 total) { refuseLong(std::max(received, total)); });
    auto tooSlow = std::make_shared<bool>(false);
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, tooSlow] {
        *tooSlow = true;
        reply->abort();
    });
    deadline->start(ALimits.TotalTimeoutMs);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, tooLong, tooSlow, done = std::move(ADone)] {
        reply->deleteLater();
        // Checked before the reply's error, which after an abort would only say that the operation
        // was cancelled.
        if (*tooLong || *tooSlow) {
            done(false, *tooLong ? "reply too long" : "reply too slow");
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            done(false, reply->errorString().toStdString());
            return;
        }
        const QByteArray bytes = reply->readAll();
        // The view points into bytes, which therefore has to live until the text is trimmed.
        done(true, TrimText(std::string_view(bytes.constData(), std::size_t(bytes.size()))));
    });
}

}  // namespace orivant::app
