/*
 * Keeps options as text in an INI file, through a QSettings opened for each read or write. The
 * Write methods turn their data into strings and end in writeValues, which reports the outcome;
 * the Read methods go through readValue and parse the text that comes back. Both sides build the
 * entry's name with settingsKey, so they meet at the same entry.
 */
#include "RegOption.h"

#include "AppPaths.h"
#include "QtPath.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <charconv>
#include <utility>
#include <vector>

namespace orivant {
namespace {

QString settingsKey(const std::string& key, std::string_view value) {
    QString group = QString::fromStdString(key);
    group.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (group.startsWith(QLatin1Char('/'))) group.remove(0, 1);
    while (group.endsWith(QLatin1Char('/'))) group.chop(1);
    const QString name = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
    return group.isEmpty() ? name : group + QLatin1Char('/') + name;
}

QString toQString(const std::filesystem::path& p, bool forWriting = false) { return QtPathOf(p, forWriting); }

// Reads one value; std::nullopt-like empty QVariant when absent or unreadable.
QVariant readValue(const std::filesystem::path& file, const std::string& key, std::string_view value) {
    try {
        QSettings settings(toQString(file), QSettings::IniFormat);
        if (settings.status() != QSettings::NoError) return {};
        return settings.value(settingsKey(key, value));
    } catch (...) {
        return {};
    }
}

// Writes every pair, all or none: on a failed write the store's shared
// in-memory copy is put back to what it held, so later reads in this process
// see what the file holds, not the values that were never saved.
bool writeValues(const std::filesystem::path& file, const std::string& key,
                 std::span<const std::pair<std::string_view, QVariant>> values) {
    try {
        // The true matters for a folder whose name is not UTF-8: QtPathOf opens that folder, so it
        // must exist first.
        QSettings settings(toQString(file, true), QSettings::IniFormat);
        if (settings.status() != QSettings::NoError) return false;
        std::vector<std::pair<QString, QVariant>> previous;
        previous.reserve(values.size());
        for (const auto& [name, data] : values) {
            const QString k = settingsKey(key, name);
            // An invalid QVariant marks a key that was absent, so that the undo below removes it
            // instead of storing an empty value.
            previous.emplace_back(k, settings.contains(k) ? settings.value(k) : QVariant());
            settings.setValue(k, data);
        }
        // setValue changes only the copy in memory; a failed write to disk shows in status() after
        // this call.
        settings.sync();
        if (settings.status() == QSettings::NoError) return true;
        for (const auto& [k, old] : previous) {
            if (old.isValid())
                settings.setValue(k, old);
            else
                settings.remove(k);
        }
        return false;
    } catch (...) {
        return false;
    }
}

bool writeValue(const std::filesystem::path& file, const std::string& key, std::string_view value,
                const QVariant& data) {
    // A span over one local pair gives a single value the same undo as a group.
    const std::pair<std::string_view, QVariant> one{value, data};
    return writeValues(file, key, std::span(&one, 1));
}

}  // namespace

std::optional<int> textToInt(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // from_chars takes a minus but no plus, so +12 is cut to 12 first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    int out = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // Both checks count: "12 3" parses as 12 without an error but stops before the end, while
    // 3000000000 overflows int and sets ec.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return out;
}

int textToIntDef(std::string_view text, int fallback) { return textToInt(text).value_or(fallback); }

// defaultFile is static, so it can run before the object is built.
TRegOption::TRegOption(std::string_view aKey) : TRegOption(defaultFile(), aKey) {}

TRegOption::TRegOption(std::filesystem::path aFile, std::string_view aKey)
    : FFile(std::move(aFile)), FKey(aKey) {}

std::filesystem::path TRegOption::defaultFile() {
    // The folder's own bytes, not their decoding to text.
    return configHome() / "Orivant" / "Orivant.conf";
}

bool TRegOption::WriteString(std::string_view aValue, std::string_view aData) {
    return writeValue(FFile, FKey, aValue,
                      QString::fromUtf8(aData.data(), static_cast<qsizetype>(aData.size())));
}

bool TRegOption::WriteStrings(std::span<const std::pair<std::string_view, std::string_view>> aValues) {
    std::vector<std::pair<std::string_view, QVariant>> values;
    values.reserve(aValues.size());
    // The names stay views into the caller's memory, which must last through this call; the data
    // is copied into QStrings.
    for (const auto& [name, data] : aValues)
        values.emplace_back(name, QString::fromUtf8(data.data(), static_cast<qsizetype>(data.size())));
    return writeValues(FFile, FKey, values);
}

// Stored as decimal text, which ReadInteger parses back with textToIntDef.
bool TRegOption::WriteInteger(std::string_view aValue, int aData) {
    return writeValue(FFile, FKey, aValue, QString::number(aData));
}

bool TRegOption::WriteBool(std::string_view aValue, bool aData) {
    // Stored as 1 or 0, as the registry wrapper stored Booleans.
    return writeValue(FFile, FKey, aValue, QString::number(aData ? 1 : 0));
}

std::string TRegOption::ReadString(std::string_view aValue, std::string_view aDefault) const {
    QVariant v = readValue(FFile, FKey, aValue);
    if (!v.isValid() || !v.canConvert<QString>()) return std::string(aDefault);
    // A value holding a comma comes back as a list from the INI format; join it.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(',')).toStdString();
    return v.toString().toStdString();
}

int TRegOption::ReadInteger(std::string_view aValue, int aDefault) const {
    QVariant v = readValue(FFile, FKey, aValue);
    if (!v.isValid()) return aDefault;
    // An unquoted 1,5 in the file arrives as a list of two, whose toString is empty, so the
    // default is returned.
    return textToIntDef(v.toString().toStdString(), aDefault);
}

bool TRegOption::ReadBool(std::string_view aValue, bool aDefault) const {
    QVariant v = readValue(FFile, FKey, aValue);
    if (!v.isValid()) return aDefault;
    const QString s = v.toString().trimmed();
    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    auto n = textToInt(s.toStdString());
    // Any number but zero counts as true, so 2 is true; a word such as yes gives the default.
    return n ? *n != 0 : aDefault;
}

}  // namespace orivant
