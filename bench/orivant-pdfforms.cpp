// Lists, fills, adds and signs form fields through the document model's
// field objects:
//
//   orivant-pdfforms IN [--password P]
//   orivant-pdfforms IN --fdf OUT.fdf [--password P]
//   orivant-pdfforms IN OUT --set NAME=VALUE...
//   orivant-pdfforms IN OUT --remove NAME
//   orivant-pdfforms IN OUT --add KIND --name NAME --page N --rect X,Y,W,H [--value V]
//   orivant-pdfforms IN OUT --sign PFX --pfx-password P --page N --rect X,Y,W,H [--reason R]
//                    [--location L] [--subfilter adbe.pkcs7.detached|adbe.pkcs7.sha1]
//   orivant-pdfforms IN [OUT --set NAME=VALUE...] --component
//   orivant-pdfforms IN OUT --flatten [RANGE]
//
// Listing prints one JSON object a line, in the form's field order:
//   {"name": full name, "type": "Tx"|"Btn"|"Ch"|"Sig", "value": ..., "flags": F, "options": [...]}
// (value: a text, or an array for a multiple selection;
// options: a choice field's option texts, a button's on-states).
// --set fills by full name through the field objects, so appearances are
// rebuilt; check boxes and radio groups take an export value or "Off"
// (a check box state none of its widgets has is refused).
// --remove takes the field of that full name off the page that shows it,
// out of the form and out of what the document lists and exports.
// --add takes the rectangle from the top of the page (X, Y its top-left
// corner; each number finite and at most 14400, the largest page side) and
// refuses a NAME the form has already; KIND is text, multiline (a multi-line text field), check, radio,
// push, combo, list or signature.
// --value is the text, "Yes"/"Off" for a check box, the caption of a push
// button, and comma-separated choices for radio groups (one widget each,
// side by side, the first on), combo and list boxes (the first selected).
// --sign adds a signature field and saves signed (an incremental update);
// the other forms update a signed file incrementally too, so its signatures
// stay valid.
// --component lists and fills through the document component's flat field
// API and its field wrappers instead of the field objects; the listing
// then adds "flagmask", the flag bits the wrappers show, and the tool fails
// when the flat API's name=value lines and the wrappers disagree.
// --flatten stamps the values of every field of the pages of RANGE (all
// pages without one) onto the pages and removes the fields.

#include "BenchTool.h"
#include "PDCatalog.h"
#include "PDCheckBoxField.h"
#include "PDChoiceField.h"
#include "PDComboBoxField.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDEnvelope.h"
#include "PDFormField.h"
#include "PDListBoxField.h"
#include "PDPage.h"
#include "PDPushButtonField.h"
#include "PDRadioButtonField.h"
#include "PDRect.h"
#include "PDSignatureField.h"
#include "PDTextField.h"
#include "qzCommon.h"
#include "qzExPDFDoc.h"
#include "qzFormField.h"
#include "qzPDFFormField.h"
#include "qzWidestrings.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kTool = "orivant-pdfforms";

std::vector<std::string> Split(std::string_view AText) {
    std::vector<std::string> out;
    for (size_t from = 0; from <= AText.size();) {
        const size_t comma = std::min(AText.find(',', from), AText.size());
        out.emplace_back(AText.substr(from, comma - from));
        from = comma + 1;
    }
    return out;
}

bool Numbers(std::string_view AText, std::vector<double>& AOut) {
    AOut.clear();
    try {
        for (const std::string& item : Split(AText)) AOut.push_back(PDFStrToFloat(item));
    } catch (const EConvertError&) {
        return false;
    }
    return AOut.size() == 4 && std::all_of(AOut.begin(), AOut.end(), IsPageCoordinate) && AOut[2] > 0 && AOut[3] > 0;
}

std::string_view TypeName(TqzFormFieldType AType) {
    switch (AType) {
    case TqzFormFieldType::ftText: return "Tx";
    case TqzFormFieldType::ftListBox:
    case TqzFormFieldType::ftComboBox: return "Ch";
    case TqzFormFieldType::ftSignature: return "Sig";
    default: return "Btn";
    }
}

std::vector<std::string> Options(TqzPDFormField& AField) {
    std::vector<std::string> out;
    if (auto* choice = dynamic_cast<TqzPDFormChoiceBox*>(&AField)) {
        for (int32_t i = 0; i < choice->GetOptionCount(); ++i) out.push_back(choice->GetOptions(i));
    } else if (auto* radio = dynamic_cast<TqzPDFormRadioButton*>(&AField)) {
        for (int32_t i = 0; i < radio->GetOptionCount(); ++i) out.push_back(radio->GetOptions(i));
    } else if (auto* box = dynamic_cast<TqzPDFormCheckBox*>(&AField)) {
        for (int32_t i = 0; i < box->GetOptionCount(); ++i)
            if (box->GetOption(i) != "Off") out.push_back(box->GetOption(i));
    }
    return out;
}

int List(TqzPDDocument& ADoc) {
    std::string out;
    for (TqzPDFormField* field : ADoc.GetCatalog()->GetFormFields()) {
        out += "{\"name\": ";
        JsonString(out, field->GetFullQualifiedName());
        out += ", \"type\": ";
        JsonString(out, TypeName(field->GetFormFieldType()));
        out += ", \"value\": ";
        // A multiple selection is listed as an array of its values.
        auto* choice = dynamic_cast<TqzPDFormChoiceBox*>(field);
        if (const auto values = choice ? choice->GetSelectedValues() : std::vector<std::string>{}; values.size() > 1) {
            out += "[";
            for (size_t i = 0; i < values.size(); ++i) {
                if (i) out += ", ";
                JsonString(out, values[i]);
            }
            out += "]";
        } else {
            JsonString(out, field->GetValue());
        }
        out += ", \"flags\": " + std::to_string(field->GetFlag()) + ", \"options\": [";
        bool first = true;
        for (const std::string& o : Options(*field)) {
            if (!first) out += ", ";
            JsonString(out, o);
            first = false;
        }
        out += "]}\n";
        if (out.size() > (1 << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

// The fields by full name; a name listed twice keeps its first field.
std::map<std::string, TqzPDFormField*> ByName(TqzPDDocument& ADoc) {
    std::map<std::string, TqzPDFormField*> fields;
    for (TqzPDFormField* field : ADoc.GetCatalog()->GetFormFields())
        fields.emplace(field->GetFullQualifiedName(), field);
    return fields;
}

// Removes AField on the first page that lists it; false when none does.
bool RemoveField(TqzPDDocument& ADoc, TqzPDFormField& AField) {
    const TqzPDDictionary* dict = AField.GetDict();
    if (!dict || dict->IsDirect()) return false;
    for (int32_t p = 1; p <= ADoc.PageCount(); ++p) {
        TqzPDPage* page = ADoc.GetPage(p);
        for (int32_t i = 1; page && i <= page->GetFormFieldCount(); ++i)
            if (const TqzPDFormField* f = page->GetFormField(i);
                f && f->GetDict() && !f->GetDict()->IsDirect() && f->GetDict()->GetObjNumber() == dict->GetObjNumber()) {
                ADoc.RemoveFormField(p, i);
                return true;
            }
    }
    return false;
}

// Today as days since 30 December 1899 (the signing date).
double Now() { return static_cast<double>(std::time(nullptr)) / 86400.0 + 25569.0; }

std::unique_ptr<TqzPDFormField> NewField(const std::string& AKind, const std::string& AValue, const TqzPDRect& ARect,
                                         bool AHasValue) {
    std::unique_ptr<TqzPDFormField> field;
    const std::vector<std::string> items = Split(AValue);
    if (AKind == "text" || AKind == "multiline") {
        auto t = std::make_unique<TqzPDFormTextField>();
        t->SetIsMultiLine(AKind == "multiline");
        t->SetValue(AValue);
        field = std::move(t);
    } else if (AKind == "check") {
        auto c = std::make_unique<TqzPDFormCheckBox>();
        c->SetIsChecked(AHasValue && AValue != "Off");
        field = std::move(c);
    } else if (AKind == "push") {
        auto p = std::make_unique<TqzPDFormPushButton>();
        if (AHasValue) p->SetNormalCaption(AValue);
        field = std::move(p);
    } else if (AKind == "radio") {
        auto r = std::make_unique<TqzPDFormRadioButton>();
        const std::vector<std::string> choices = AHasValue ? items : std::vector<std::string>{"Choice1", "Choice2"};
        const double w = (ARect.GetRight() - ARect.GetLeft()) / static_cast<double>(choices.size());
        for (size_t i = 0; i < choices.size(); ++i) {
            auto item = std::make_unique<TqzPDRadioItem>();
            item->SetValue(choices[i]);
            const double left = ARect.GetLeft() + w * static_cast<double>(i);
            item->SetRect(TqzPDRect(left, ARect.GetTop(), left + std::min(w, ARect.GetBottom() - ARect.GetTop()),
                                    ARect.GetBottom()));
            r->AddRadioItem(std::move(item));
        }
        r->SetSelectedItemIndex(0);
        r->SetAtleastOneSelectedItem(true);
        field = std::move(r);
    } else if (AKind == "combo" || AKind == "list") {
        std::unique_ptr<TqzPDFormChoiceBox> c;
        if (AKind == "combo") c = std::make_unique<TqzPDFormComboBox>();
        else c = std::make_unique<TqzPDFormListBox>();
        if (AHasValue) {
            for (const std::string& item : items) c->OptionTexts().push_back(item);
            c->SetValue(items.front());
        }
        field = std::move(c);
    } else if (AKind == "signature") {
        field = std::make_unique<TqzPDSignatureField>();
    }
    if (field) {
        field->SetRect(ARect);
        field->SetFont(TqzFont("Helvetica", 12, 0, 0));
        TqzPDColorValue black;
        black.ColorSpace = TqzPDColorSpaceType::csDeviceRGB;
        field->SetBorderColor(black);
        TqzPDColorValue white;
        white.ColorSpace = TqzPDColorSpaceType::csDeviceRGB;
        white.Value = {1, 1, 1, 0};
        field->SetBackGroundColor(white);
    }
    return field;
}

// The field values as FDF, written by the document component.
int ExportFdf(const std::string& AIn, const std::string& APassword, const std::string& AOut) {
    std::unique_ptr<QCoreApplication> app;
    static int argc = 1;
    static char name[] = "orivant-pdfforms";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
    TqzExPDFDocument component;
    if (!component.LoadFromFile(AIn, UTF8ToWideStr(APassword))) return FailLine(kTool, AIn + ": not opened");
    if (!component.ExportFDFDataTo(AOut)) return FailLine(kTool, AIn + ": no document to export");
    return 0;
}

// The flag bits a field's wrappers show, and which bits those are.
void WrapperFlags(TqzFormField& AField, TqzPDFFormField& ATyped, int32_t& AFlags, int32_t& AMask) {
    AFlags = (AField.GetReadOnly() ? PDFieldFlag::ReadOnly : 0) | (AField.GetRequired() ? PDFieldFlag::Required : 0) |
             (ATyped.GetPreferences() & afpdNoExport ? PDFieldFlag::NoExport : 0);
    uint32_t mask = PDFieldFlag::ReadOnly | PDFieldFlag::Required | PDFieldFlag::NoExport;
    const auto bit = [&](uint32_t ABit, bool AOn) {
        mask |= ABit;
        if (AOn) AFlags |= static_cast<int32_t>(ABit);
    };
    if (auto* t = dynamic_cast<TqzPDFFormTextField*>(&ATyped)) {
        bit(PDFieldFlag::Multiline, t->GetIsMultiline());
        bit(PDFieldFlag::Password, t->GetIsPassword());
        bit(PDFieldFlag::FileSelect, t->GetIsFileSelect());
        bit(PDFieldFlag::DoNotSpellCheck, t->GetIsDoNotSpellCheck());
        bit(PDFieldFlag::DoNotScroll, t->GetIsDoNotScroll());
    } else if (auto* c = dynamic_cast<TqzPDFFormComboBox*>(&ATyped)) {
        bit(PDFieldFlag::Combo, true);
        bit(PDFieldFlag::Edit, c->GetIsEditable());
        bit(PDFieldFlag::Sort, c->GetIsSortList());
    } else if (auto* l = dynamic_cast<TqzPDFFormListBox*>(&ATyped)) {
        bit(PDFieldFlag::Combo, false);
        bit(PDFieldFlag::Sort, l->GetIsSortList());
        bit(PDFieldFlag::MultiSelect, l->GetIsMultiSelect());
    } else if (auto* r = dynamic_cast<TqzPDFFormRadioButton*>(&ATyped)) {
        bit(PDFieldFlag::Radio, true);
        bit(PDFieldFlag::Pushbutton, false);
        bit(PDFieldFlag::NoToggleToOff, r->GetAtleastOneSelectedItem());
    } else if (dynamic_cast<TqzPDFFormPushButton*>(&ATyped)) {
        bit(PDFieldFlag::Pushbutton, true);
        bit(PDFieldFlag::Radio, false);
    } else if (dynamic_cast<TqzPDFFormCheckBox*>(&ATyped)) {
        bit(PDFieldFlag::Pushbutton, false);
        bit(PDFieldFlag::Radio, false);
    }
    AMask = static_cast<int32_t>(mask);
}

std::string_view ComponentTypeName(TqzPDFFormFieldType AType) {
    switch (AType) {
    case TqzPDFFormFieldType::ftText: return "Tx";
    case TqzPDFFormFieldType::ftListBox:
    case TqzPDFFormFieldType::ftComboBox:
    case TqzPDFFormFieldType::ftChoice: return "Ch";
    case TqzPDFFormFieldType::ftSignature: return "Sig";
    default: return "Btn";
    }
}

// The listing through the component: every field by number, its wrappers
// beside the flat API's line for it.
int ComponentList(TqzExPDFDocument& ADoc) {
    const int32_t count = ADoc.GetFormFieldCount();
    const std::unique_ptr<TqzWideStringList> lines = ADoc.GetFormFieldValues();
    if (!lines || lines->GetCount() != count)
        return FailLine(kTool, "the flat API lists " + std::to_string(lines ? lines->GetCount() : -1) +
                                   " lines for " + std::to_string(count) + " fields");
    std::string out;
    for (int32_t n = 1; n <= count; ++n) {
        const std::unique_ptr<TqzFormField> field = ADoc.GetFormField(n);
        const std::unique_ptr<TqzPDFFormField> typed = ADoc.GetPDFFormField(n);
        if (!field || !typed) return FailLine(kTool, "no wrapper for field " + std::to_string(n));
        const std::u16string name = field->GetQualifiedName(), value = field->GetFieldValue();
        if (lines->Get(n - 1) != name + u"=" + value || typed->GetQualifiedName() != name ||
            typed->GetValue() != value || ADoc.GetFieldIndexOf(name) < 1)
            return FailLine(kTool, "field " + std::to_string(n) + ": the flat API says " +
                                       WideStrToUTF8(lines->Get(n - 1)) + ", the wrappers " + WideStrToUTF8(name) +
                                       "=" + WideStrToUTF8(value));
        int32_t flags = 0, mask = 0;
        WrapperFlags(*field, *typed, flags, mask);
        out += "{\"name\": ";
        JsonString(out, WideStrToUTF8(name));
        out += ", \"type\": ";
        JsonString(out, ComponentTypeName(field->GetFieldType()));
        out += ", \"value\": ";
        TqzWideStringList* options = field->GetAllowedValues();
        bool isOption = false;
        for (int32_t i = 0; options && i < options->GetCount(); ++i) isOption = isOption || options->Get(i) == value;
        // A multiple selection comes as its values joined by tabs.
        if (field->GetFieldType() == TqzPDFFormFieldType::ftListBox && !isOption &&
            value.find(u'\t') != std::u16string::npos) {
            out += "[";
            for (size_t start = 0, tab = 0; tab != std::u16string::npos; start = tab + 1) {
                tab = value.find(u'\t', start);
                if (start) out += ", ";
                JsonString(out, WideStrToUTF8(value.substr(start, tab == std::u16string::npos ? tab : tab - start)));
            }
            out += "]";
        } else {
            JsonString(out, WideStrToUTF8(value));
        }
        out += ", \"flags\": " + std::to_string(flags) + ", \"flagmask\": " + std::to_string(mask) + ", \"options\": [";
        for (int32_t i = 0; options && i < options->GetCount(); ++i) {
            if (i) out += ", ";
            JsonString(out, WideStrToUTF8(options->Get(i)));
        }
        out += "]}\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

// --set through the flat API: the names are checked first, so a wrong
// one writes nothing.
int ComponentSet(TqzExPDFDocument& ADoc, const std::vector<std::string>& ASets, const std::string& AOut) {
    ADoc.GetFormFieldCount();
    // The names the flat API lists, looked up once.
    std::set<std::u16string> names;
    if (const std::unique_ptr<TqzWideStringList> lines = ADoc.GetFormFieldValues())
        for (int32_t i = 0; i < lines->GetCount(); ++i) {
            const std::u16string line = lines->Get(i);
            names.insert(line.substr(0, line.find(u'=')));
        }
    TqzWideStringList data;
    for (const std::string& s : ASets) {
        const size_t eq = s.find('=');
        if (eq == std::string::npos) return FailLine(kTool, "--set wants NAME=VALUE, not " + s);
        if (!names.count(UTF8ToWideStr(s.substr(0, eq)))) return FailLine(kTool, "no field named " + s.substr(0, eq));
        data.Add(UTF8ToWideStr(s));
    }
    ADoc.SetFormFields(data);
    ADoc.SaveToFile(AOut, false, false);
    return 0;
}

int Flatten(TqzExPDFDocument& ADoc, const std::string& ARange, const std::string& AOut) {
    ADoc.FlattenFormFieldsOnPage(UTF8ToWideStr(ARange));
    ADoc.SaveToFile(AOut, false, false);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files, sets;
    std::map<std::string, std::string> opts;
    std::string mode;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
            return argv[++i];
        };
        try {
            if (a == "--set") {
                mode = "set";
            } else if (a == "--component") {
                opts["component"] = "1";
            } else if (a == "--flatten") {
                mode = "flatten";
            } else if (mode == "flatten") {
                opts["range"] = a;
            } else if (a == "--add" || a == "--sign" || a == "--remove") {
                mode = a.substr(2);
                opts[mode] = value();
            } else if (a.starts_with("--")) {
                opts[a.substr(2)] = value();
            } else if (mode == "set") {
                sets.push_back(a);
            } else {
                files.push_back(a);
            }
        } catch (const std::exception& e) {
            return FailLine(kTool, e.what());
        }
    }
    if (files.empty() || files.size() > 2 || (files.size() == 2) == mode.empty() ||
        (opts.count("component") && !mode.empty() && mode != "set"))
        return FailLine(kTool, "usage: orivant-pdfforms IN [--password P] | IN --fdf OUT.fdf | "
                               "IN OUT --set NAME=VALUE... | IN OUT --remove NAME | "
                               "IN OUT --add KIND --name NAME --page N --rect X,Y,W,H [--value V] | "
                               "IN OUT --sign PFX --pfx-password P --page N --rect X,Y,W,H | "
                               "IN [OUT --set NAME=VALUE...] --component | IN OUT --flatten [RANGE]");
    try {
        if (opts.count("fdf")) return ExportFdf(files[0], opts["password"], opts["fdf"]);
        if (opts.count("component") || mode == "flatten") {
            // The component works inside an application object.
            QCoreApplication app(argc, argv);
            TqzExPDFDocument component;
            if (!component.LoadFromFile(files[0], UTF8ToWideStr(opts["password"])))
                return FailLine(kTool, files[0] + ": not opened");
            if (mode == "flatten") return Flatten(component, opts["range"], files[1]);
            if (mode == "set") return ComponentSet(component, sets, files[1]);
            return ComponentList(component);
        }
        TqzPDDocument doc;
        if (opts.count("password")) doc.Authorize(TqzPDPermissions{}, opts["password"]);
        doc.LoadDocument(std::filesystem::path(files[0]));
        if (mode.empty()) return List(doc);

        // A signed document is only ever appended to, so its signatures
        // stay valid.
        TqzPDSaveFlags flags;
        for (TqzPDSignature* sig : doc.GetSignatures()) {
            uint32_t o[4] = {};
            sig->GetByteOffset(o[0], o[1], o[2], o[3]);
            if (o[1] || o[3]) flags.Incremental = true;
        }
        if (mode == "set") {
            const auto fields = ByName(doc);
            for (const std::string& s : sets) {
                const size_t eq = s.find('=');
                if (eq == std::string::npos) return FailLine(kTool, "--set wants NAME=VALUE, not " + s);
                const auto it = fields.find(s.substr(0, eq));
                if (it == fields.end()) return FailLine(kTool, "no field named " + s.substr(0, eq));
                it->second->SetValue(s.substr(eq + 1));
                // Said on stderr: stdout of the reading form is JSON only.
                if (const std::string& font = it->second->GetFallbackFont(); !font.empty())
                    std::fprintf(stderr, "%.*s: field %s: its font cannot show the text; drawn in /%s (Helvetica)\n",
                                 static_cast<int>(kTool.size()), kTool.data(), it->first.c_str(), font.c_str());
            }
        } else if (mode == "remove") {
            const auto fields = ByName(doc);
            const auto it = fields.find(opts["remove"]);
            if (it == fields.end()) return FailLine(kTool, "no field named " + opts["remove"]);
            if (!RemoveField(doc, *it->second)) return FailLine(kTool, "field " + it->first + " is on no page");
        } else {
            std::vector<double> r;
            int32_t page = 0;
            if (!Numbers(opts["rect"], r))
                return FailLine(kTool, "--rect wants X,Y,W,H with W and H above 0, each at most 14400");
            if (!TryStrToInt32(opts["page"], page) || !doc.GetPage(page))
                return FailLine(kTool, "--page names no page of the document");
            const TqzPDRect rect(r[0], r[1], r[0] + r[2], r[1] + r[3]);
            // Two fields of one full name would be one field to every
            // reader, with the values of two.
            if (opts.count("name") && ByName(doc).count(opts["name"]))
                return FailLine(kTool, "a field named " + opts["name"] + " exists already");
            if (mode == "add") {
                auto field = NewField(opts["add"], opts["value"], rect, opts.count("value") > 0);
                if (!field) return FailLine(kTool, "unknown field kind " + opts["add"]);
                field->SetFieldName(opts["name"]);
                doc.AddFormField(*field, page);
            } else {
                TqzSigSubfilter sub = TqzSigSubfilter::sfPkcs7Detached;
                if (opts.count("subfilter") && !PDSubfilterFromName(opts["subfilter"], sub))
                    return FailLine(kTool, "unknown sub-filter " + opts["subfilter"]);
                // The certificate is opened first, so a wrong password writes
                // nothing.
                TqzPKCS7::GetPFXCertWithPvtKey(opts["sign"], opts["pfx-password"]);
                TqzPDColorValue white;
                white.ColorSpace = TqzPDColorSpaceType::csDeviceRGB;
                white.Value = {1, 1, 1, 0};
                const TqzFont font("Helvetica", 9, 0, 0);
                doc.AddSignature(opts["sign"], opts["pfx-password"], page, rect,
                                 opts.count("name") ? opts["name"] : "Signature" + std::to_string(doc.SignatureCount() + 1),
                                 opts["reason"], opts["location"], "", Now(),
                                 sdoName | sdoReason | sdoLocation | sdoLabels, white, &font, sub);
            }
        }
        doc.SaveDocument(std::filesystem::path(files[1]), flags);
    } catch (const std::exception& e) {
        return FailLine(kTool, e.what());
    }
    return 0;
}
