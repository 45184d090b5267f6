#pragma once
// Stream objects of a PDF as qpdf sees them: the dictionary, the raw
// (decrypted) data and the data after qpdf's own decoding, read from
// `qpdf --json=2 --json-stream-data=file` (the same bytes as
// --show-object=N --raw-stream-data / --filtered-stream-data, two runs per
// file instead of two per stream).

#include "PDArray.h"
#include "PDBoolean.h"
#include "PDDictionary.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PDNull.h"
#include "PDReal.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace qpdftest {

// qpdf's JSON values to objects: names, numbers, booleans, arrays and
// dictionaries; anything else (strings, references) becomes null.
inline TqzPDObjectPtr fromJson(const QJsonValue& v) {
    if (v.isBool()) return std::make_unique<TqzPDBoolean>(v.toBool());
    if (v.isDouble()) {
        double d = v.toDouble();
        if (d == std::floor(d) && std::abs(d) < 2147483648.0)
            return std::make_unique<TqzPDInteger>(static_cast<int32_t>(d));
        return std::make_unique<TqzPDReal>(d);
    }
    if (v.isString() && v.toString().startsWith('/'))
        return std::make_unique<TqzPDName>(v.toString().mid(1).toStdString());
    if (v.isArray()) {
        auto a = std::make_unique<TqzPDArray>();
        for (const auto& e : v.toArray()) a->Add(fromJson(e));
        return a;
    }
    if (v.isObject()) {
        auto d = std::make_unique<TqzPDDictionary>();
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) d->Add(it.key().mid(1).toStdString(), fromJson(it.value()));
        return d;
    }
    return std::make_unique<TqzPDNull>();
}

struct StreamObject {
    QJsonObject dict;
    std::string raw;
    std::string decoded;
};

// Every stream object of the file by object key ("obj:N G R"); the decoded
// data are qpdf's at the given decode level. Empty when qpdf fails.
inline std::map<std::string, StreamObject> streams(const std::filesystem::path& pdf,
                                                   const orivant::test::TempDir& dir,
                                                   const std::string& level = "specialized") {
    std::map<std::string, StreamObject> result;
    auto runJson = [&](const std::string& prefix, const std::string& decodeLevel) {
        std::filesystem::remove_all(dir / prefix);
        std::filesystem::create_directories(dir / prefix);
        auto r = orivant::test::run({"qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=file",
                                     "--json-stream-prefix=" + (dir / prefix / "s").string(),
                                     "--decode-level=" + decodeLevel, pdf.string()});
        return QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    };
    auto objects = [](const QJsonObject& doc) {
        const QJsonArray qpdf = doc.value("qpdf").toArray();
        return qpdf.size() > 1 ? qpdf.at(1).toObject() : QJsonObject();
    };
    const QJsonObject raw = objects(runJson("raw", "none"));
    const QJsonObject decoded = objects(runJson("dec", level));
    for (auto it = raw.begin(); it != raw.end(); ++it) {
        const QJsonObject stream = it.value().toObject().value("stream").toObject();
        if (stream.isEmpty()) continue;
        const QJsonObject other = decoded.value(it.key()).toObject().value("stream").toObject();
        const QString rawFile = stream.value("datafile").toString();
        const QString decFile = other.value("datafile").toString();
        if (rawFile.isEmpty() || decFile.isEmpty()) continue;
        StreamObject s;
        s.dict = stream.value("dict").toObject();
        s.raw = orivant::test::readFile(rawFile.toStdString());
        s.decoded = orivant::test::readFile(decFile.toStdString());
        result.emplace(it.key().toStdString(), std::move(s));
    }
    return result;
}

inline std::shared_ptr<TqzPDDictionary> dictOf(const StreamObject& s) {
    auto d = std::make_shared<TqzPDDictionary>();
    for (auto it = s.dict.begin(); it != s.dict.end(); ++it)
        d->Add(it.key().mid(1).toStdString(), fromJson(it.value()));
    return d;
}

}  // namespace qpdftest
