// Text typed into a field's editor belongs to the field before anything
// reads or drops the document or the editor: every kind of save made while
// the editor is open writes it, and so does every other reader of field
// values (flattening, FDF export, printing, the value list, the wrappers'
// getters); scrolling its page away and back keeps it, Enter in a one-line
// field hands it over, a reload or reset takes it first, and an editor
// opened again shows the field's value as it is then.

#include "FormFieldFixtures.h"
#include "LinkedControl.h"
#include "PDSaveFlags.h"
#include "PlatformStream.h"
#include "PrintFixtures.h"
#include "qzExProPDFDoc.h"
#include "qzFormField.h"
#include "qzPDFPrinter.h"
#include "qzWidestrings.h"
#include "qzFormWidget.h"
#include "qzInput.h"
#include "qzPDFViewer.h"
#include "qzPageManager.h"
#include "qzPageSurface.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

namespace fs = std::filesystem;
using namespace orivant::test;

namespace {

std::map<std::string, std::string> Values(const fs::path& pdf) {
    std::map<std::string, std::string> out;
    for (const QJsonObject& f : QpdfFields(pdf)) out[QpdfText(f["fullname"])] = QpdfText(f["value"]);
    return out;
}

class FormHandOver : public FormViewerTest {
protected:
    void SetUp() override {
        FormViewerTest::SetUp();
        // A text field on page 1 and one on page 6.
        std::vector<std::vector<TFieldSpec>> pages(6);
        pages[0] = {{"/FT /Tx /T (name) /Rect [72 700 300 720]"}};
        pages[5] = {{"/FT /Tx /T (last) /Rect [72 700 300 720]"}};
        pdf_ = FormFile(dir_, "six", pages);
        ASSERT_FALSE(pdf_.empty());
    }

    TqzPDFViewer& Open(const fs::path& pdf) {
        EXPECT_TRUE(doc_.LoadFromFile(pdf));
        viewer_ = std::make_unique<TqzPDFViewer>();
        viewer_->resize(900, 1000);
        viewer_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer_.get()));
        viewer_->OnFormFieldValueChanged = [this](TqzPDFViewer&, TqzPDFFormField*) { ++changes_; };
        viewer_->SetPDFDocument(&doc_);
        viewer_->SetZoom(100);
        viewer_->SetActive(true);
        QCoreApplication::processEvents();
        return *viewer_;
    }
    TqzEdit* NameField() const {
        TqzPageSurface* s = viewer_->PageManager().SurfaceOf(1);
        if (!s) return nullptr;
        for (const auto& w : s->Widgets())
            if (auto* e = dynamic_cast<TqzEdit*>(w.get())) return e;
        return nullptr;
    }
    // Opens the editor of the field on page 1 and types AText into it; the
    // editor stays open.
    TqzEdit* TypeIntoName(const char* AText) {
        TqzEdit* name = NameField();
        if (!name) return nullptr;
        QTest::mouseClick(name, Qt::LeftButton, {}, QPoint(5, 5));
        if (!name->Input() || name->Input()->isHidden()) return nullptr;
        QTest::keyClicks(name->Input()->Editor(), AText);
        return name;
    }

    fs::path Save(const std::string& name) {
        const fs::path out = dir_.path() / name;
        doc_.SaveToFile(out, false, false);
        return out;
    }

    fs::path pdf_;
};

std::string Bytes(const QImage& AImage) {
    return std::string(reinterpret_cast<const char*>(AImage.constBits()), static_cast<size_t>(AImage.sizeInBytes()));
}

// What the component offers that takes up the document as it stands: every
// operation of its interface whose result holds what the fields hold. The
// ones that give a file or text give the typed text itself; the ones that
// give pictures are compared with pictures of the value handed over.
struct TTakeUp {
    const char* Name;
    // True: the result is a picture (bytes), to be compared; false: text
    // that should hold the typed value.
    bool Picture;
    std::function<std::string(TqzPDFDocument&, const fs::path& AOut)> Run;
    // True: refuses by doing nothing rather than by raising (a print job).
    bool RefusesQuietly = false;
};

class FormTakeUp : public FormHandOver {
protected:
    void SetUp() override {
        FormHandOver::SetUp();
        // A page without fields, for the operations that copy into another
        // document.
        plain_ = FormFile(dir_, "plain", {{}});
        ASSERT_FALSE(plain_.empty());
    }

    // The saved value of the field "name", and the file's objects as text
    // (a copied page's field need not be in the copy's form).
    static std::string SavedName(const fs::path& APdf) {
        return "name=" + Values(APdf)["name"] + "\n" +
               run({"qpdf", "--qdf", "--object-streams=disable", APdf.string(), "-"}).out;
    }
    // Another document with one plain page, which receives pages copied
    // from the one shown and is saved to AOut.
    std::string IntoOther(const fs::path& AOut, const std::function<void(TqzPDFDocument&)>& ACopy) {
        TqzPDFDocument other;
        EXPECT_TRUE(other.LoadFromFile(plain_));
        ACopy(other);
        other.SaveToFile(AOut, false, false);
        return SavedName(AOut);
    }
    std::string ImageFile(TqzPDFDocument& d, const fs::path& AOut, TqzImageType AType, const char* AExt) {
        TqzImageProperties props;
        props.xDPI = props.yDPI = 36;
        const std::string prefix = AOut.stem().string();
        d.SaveAsImage(u"1", AType, AOut.parent_path(), QString::fromStdString(prefix).toStdU16String(), &props);
        return readFile(AOut.parent_path() / (prefix + "_1" + AExt));
    }

    std::vector<TTakeUp> Operations() {
        const auto saved = [](std::function<void(TqzPDFDocument&, const fs::path&)> ASave) {
            return [ASave](TqzPDFDocument& d, const fs::path& out) {
                ASave(d, out);
                return SavedName(out);
            };
        };
        const auto stream = [](std::function<void(TqzPDFDocument&, TqzPlatformStream&)> ASave) {
            return [ASave](TqzPDFDocument& d, const fs::path& out) {
                // The file is made only once the save is done.
                TqzPlatformMemoryStream memory;
                ASave(d, memory);
                std::string bytes(static_cast<size_t>(memory.GetSize()), '\0');
                memory.ReadAt(0, std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
                writeFile(out, bytes);
                return SavedName(out);
            };
        };
        const auto image = [this](TqzImageType AType, const char* AExt) {
            return [this, AType, AExt](TqzPDFDocument& d, const fs::path& out) { return ImageFile(d, out, AType, AExt); };
        };
        const auto clipboard = [](std::function<void(TqzPDFDocument&)> ACopy) {
            return [ACopy](TqzPDFDocument& d, const fs::path&) {
                ACopy(d);
                return Bytes(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32));
            };
        };
        return {
            {"SaveToFile", false, saved([](TqzPDFDocument& d, const fs::path& o) { d.SaveToFile(o, false, false); })},
            {"SaveToFile incremental", false,
             saved([](TqzPDFDocument& d, const fs::path& o) { d.SaveToFile(o, true, false); })},
            {"SaveToFile reloading", false,
             saved([](TqzPDFDocument& d, const fs::path& o) { d.SaveToFile(o, false, true); })},
            {"SaveToFile with appearance state", false,
             saved([](TqzPDFDocument& d, const fs::path& o) { d.SaveToFile(o, TqzNeedAppearanceState::naNoChange); })},
            {"SaveToStream", false, stream([](TqzPDFDocument& d, TqzPlatformStream& s) { d.SaveToStream(s, false); })},
            {"SaveToStream with appearance state", false,
             stream([](TqzPDFDocument& d, TqzPlatformStream& s) { d.SaveToStream(s, TqzNeedAppearanceState::naNoChange); })},
            {"DoSave", false, stream([](TqzPDFDocument& d, TqzPlatformStream& s) {
                 TqzPDSaveFlags flags;
                 flags.Full = true;
                 d.DoSave(s, flags);
             })},
            {"SaveChanges", false,
             [](TqzPDFDocument& d, const fs::path&) {
                 const fs::path loaded = d.GetFileName();
                 d.SaveChanges(false);
                 return SavedName(loaded);
             }},
            {"SaveChanges reloading", false,
             [](TqzPDFDocument& d, const fs::path&) {
                 const fs::path loaded = d.GetFileName();
                 d.SaveChanges(true);
                 return SavedName(loaded);
             }},
            {"ExtractPagesTo a file", false,
             saved([](TqzPDFDocument& d, const fs::path& o) { d.ExtractPagesTo(o, u"1"); })},
            {"ExtractPagesTo a document", false,
             saved([](TqzPDFDocument& d, const fs::path& o) {
                 TqzPDFDocument target;
                 d.ExtractPagesTo(target, u"1");
                 target.SaveToFile(o, false, false);
             })},
            {"AppendPagesFrom it", false,
             [this](TqzPDFDocument& d, const fs::path& o) {
                 return IntoOther(o, [&d](TqzPDFDocument& other) { other.AppendPagesFrom(d, u"1"); });
             }},
            {"InsertPagesFrom it", false,
             [this](TqzPDFDocument& d, const fs::path& o) {
                 return IntoOther(o, [&d](TqzPDFDocument& other) { other.InsertPagesFrom(d, u"1", 0); });
             }},
            {"MergeDocs with it", false,
             [this](TqzPDFDocument& d, const fs::path& o) {
                 return IntoOther(o, [&d](TqzPDFDocument& other) {
                     TqzCustomPDFDocument* const list[] = {&d};
                     other.MergeDocs(std::span<TqzCustomPDFDocument* const>(list));
                 });
             }},
            {"ExportFDFDataTo", false,
             [](TqzPDFDocument& d, const fs::path& o) {
                 d.ExportFDFDataTo(o);
                 return readFile(o);
             }},
            {"GetFormFieldValues", false,
             [](TqzPDFDocument& d, const fs::path&) {
                 const std::unique_ptr<TqzWideStringList> values = d.GetFormFieldValues();
                 return values ? QString::fromStdU16String(values->Get(0)).toStdString() : std::string();
             }},
            {"FlattenFormFieldsOnPage", false,
             [this](TqzPDFDocument& d, const fs::path& o) {
                 d.FlattenFormFieldsOnPage(u"1");
                 d.SaveToFile(o, false, false);
                 return run({"pdftotext", "-f", "1", "-l", "1", o.string(), "-"}).out;
             }},
            {"RenderToStream as printed", true,
             [](TqzPDFDocument& d, const fs::path&) {
                 std::string bytes;
                 d.RenderToStream(bytes, 1, 0, 0, 72, 72, 0, true, true);
                 return bytes;
             }},
            {"RenderToDC as printed", true,
             [](TqzPDFDocument& d, const fs::path&) {
                 QImage image(306, 396, QImage::Format_RGB32);
                 image.fill(Qt::white);
                 QPainter painter(&image);
                 d.RenderToDC(painter, 306, 396, 1, 36, 36, 0, true, true);
                 painter.end();
                 return Bytes(image);
             }},
            {"GetMetaFile", true, [](TqzPDFDocument& d, const fs::path&) { return d.GetMetaFile(1, 36, 36, 0); }},
            {"GetBitmap", true,
             [](TqzPDFDocument& d, const fs::path&) { return Bytes(*d.GetBitmap(1, 36, 36, 0)); }},
            {"RenderToClipBoard", true, clipboard([](TqzPDFDocument& d) { d.RenderToClipBoard(1); })},
            {"RenderToClipBoard a region", true,
             clipboard([](TqzPDFDocument& d) { d.RenderToClipBoard(1, QRect(0, 0, 500, 200)); })},
            {"SaveAsImage BMP", true, image(TqzImageType::itBitmap, ".bmp")},
            {"SaveAsImage JPEG", true, image(TqzImageType::itJPEG, ".jpeg")},
            {"SaveAsImage picture file", true, image(TqzImageType::itEMF, ".svg")},
            {"SaveAsImage TIFF", true, image(TqzImageType::itSinglePageTIFF, ".tiff")},
            {"SaveAsImage multi-page TIFF", true, image(TqzImageType::itMultiPageTIFF, ".tiff")},
            {"the printer's RenderPageMetafile", true,
             [this](TqzPDFDocument& d, const fs::path&) {
                 TqzPDFPrinter printer(nullptr, PdfPrinter(dir_.path() / "unused.pdf"));
                 printer.SetPDFDocument(&d);
                 const TqzPrinterPage page = printer.RenderPageMetafile(1);
                 QImage image(page.Size, QImage::Format_RGB32);
                 image.fill(Qt::white);
                 QPainter painter(&image);
                 page.Draw(painter, QPoint(0, 0));
                 painter.end();
                 return Bytes(image);
             }},
            // The printed sheet as the peer draws it.
            {"the printer's PrintDoc", true,
             [](TqzPDFDocument& d, const fs::path& o) {
                 TqzPDFPrinter printer(nullptr, PdfPrinter(o));
                 printer.SetPDFDocument(&d);
                 printer.SetShowSetupDialog(false);
                 printer.SetPrintRange(TqzPrintRange::prPageNums);
                 printer.SetFromPage(1);
                 printer.SetToPage(1);
                 printer.PrintDoc();
                 const std::vector<QImage> sheets = PeerPages(o, 36);
                 return sheets.empty() ? std::string() : Bytes(sheets[0].convertToFormat(QImage::Format_RGB32));
             },
             true},
        };
    }

    // A fresh copy of the form to work on, so saves over it stay apart.
    fs::path Copy(int ARun) {
        const fs::path copy = dir_.path() / ("in-" + std::to_string(ARun) + ".pdf");
        fs::copy_file(pdf_, copy, fs::copy_options::overwrite_existing);
        return copy;
    }

    fs::path plain_;
};

TEST_F(FormTakeUp, EveryOperationThatTakesUpTheDocumentTakesTheTypedText) {
    int n = 0;
    for (const TTakeUp& c : Operations()) {
        SCOPED_TRACE(c.Name);
        ++n;
        const fs::path out = dir_.path() / ("out-" + std::to_string(n) + ".pdf");
        Open(Copy(n));
        // A picture is compared with the one drawn before the typing (which
        // it must differ from) and after the editor was left (which it must
        // equal).
        std::string before;
        if (c.Picture) before = c.Run(doc_, dir_.path() / ("before-" + std::to_string(n) + ".pdf"));
        TqzEdit* name = TypeIntoName("Typed here");
        ASSERT_NE(name, nullptr);
        changes_ = 0;
        const std::string got = c.Run(doc_, out);
        EXPECT_EQ(changes_, 1);
        if (!c.Picture) {
            EXPECT_NE(got.find("Typed here"), std::string::npos) << got;
            continue;
        }
        name->DoOnExit();
        const std::string left = c.Run(doc_, dir_.path() / ("left-" + std::to_string(n) + ".pdf"));
        EXPECT_NE(before, left);
        EXPECT_TRUE(got == left);
    }
}

// The host's value event, raised by the hand-over that opens each such
// operation, may load another file, reset the document or delete the
// viewer. An operation whose document was replaced or let go meanwhile
// refuses (EDocumentChanged) and writes nothing: a save never writes the
// other file's pages over this one's file or under the name meant for it.
// One whose viewer alone went goes on with the typed text.
TEST_F(FormTakeUp, AHostThatReloadsResetsOrClosesInTheHandOverMakesTheOperationRefuse) {
    const fs::path other = FormFile(dir_, "other", {{}, {}, {}});
    ASSERT_FALSE(other.empty());
    struct Reaction {
        const char* Name;
        std::function<void()> Do;
        bool Refused;
    };
    const std::vector<Reaction> reactions = {
        {"the host loads another file", [&] { doc_.LoadFromFile(other); }, true},
        {"the host resets", [&] { doc_.Reset(); }, true},
        {"the host deletes the viewer", [&] { viewer_.reset(); }, false},
    };
    int n = 100;
    for (const Reaction& r : reactions) {
        for (const TTakeUp& c : Operations()) {
            SCOPED_TRACE(std::string(r.Name) + ", " + c.Name);
            ++n;
            const fs::path in = Copy(n);
            const std::string inBytes = readFile(in);
            const fs::path out = dir_.path() / ("out-" + std::to_string(n) + ".pdf");
            Open(in);
            ASSERT_NE(TypeIntoName("Typed here"), nullptr);
            int calls = 0;
            viewer_->OnFormFieldValueChanged = [&](TqzPDFViewer&, TqzPDFFormField*) {
                if (++calls == 1) r.Do();
            };
            bool refused = false;
            std::string got;
            try {
                got = c.Run(doc_, out);
                if (c.RefusesQuietly) refused = !fs::exists(out);
            } catch (const EDocumentChanged&) {
                refused = true;
            }
            EXPECT_EQ(calls, 1);
            EXPECT_EQ(refused, r.Refused);
            // The loaded file is never written over by a refused save.
            if (r.Refused) {
                EXPECT_TRUE(readFile(in) == inBytes);
                if (!c.Picture) EXPECT_FALSE(fs::exists(out));
            } else if (!c.Picture) {
                EXPECT_NE(got.find("Typed here"), std::string::npos) << got;
            }
            if (viewer_) viewer_->OnFormFieldValueChanged = nullptr;
            QCoreApplication::processEvents();
        }
    }
}

TEST_F(FormHandOver, EverySaveMadeWhileTheEditorIsOpenWritesTheTypedText) {
    struct Case {
        const char* Name;
        std::function<fs::path(TqzPDFViewer&, TqzPDFDocument&, const fs::path&)> Save;
    };
    const std::vector<Case> cases = {
        {"viewer SaveToFile",
         [](TqzPDFViewer& v, TqzPDFDocument&, const fs::path& out) {
             v.SaveToFile(out);
             return out;
         }},
        {"SaveToFile",
         [](TqzPDFViewer&, TqzPDFDocument& d, const fs::path& out) {
             d.SaveToFile(out, false, false);
             return out;
         }},
        {"SaveToFile incremental",
         [](TqzPDFViewer&, TqzPDFDocument& d, const fs::path& out) {
             d.SaveToFile(out, true, false);
             return out;
         }},
        {"SaveChanges",
         [](TqzPDFViewer&, TqzPDFDocument& d, const fs::path&) {
             const fs::path loaded = d.GetFileName();
             d.SaveChanges(false);
             return loaded;
         }},
        {"SaveToStream",
         [](TqzPDFViewer&, TqzPDFDocument& d, const fs::path& out) {
             TqzPlatformFileStream file(out, TqzPlatformFileStream::fmCreate);
             d.SaveToStream(file, false);
             return out;
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path copy = dir_.path() / ("in-" + std::to_string(++n) + ".pdf");
        fs::copy_file(pdf_, copy);
        Open(copy);
        ASSERT_NE(TypeIntoName("Typed here"), nullptr);
        const fs::path saved = c.Save(*viewer_, doc_, dir_.path() / ("out-" + std::to_string(n) + ".pdf"));
        EXPECT_EQ(Values(saved)["name"], "Typed here");
    }
}

// Every other reader of field values takes the open editor's text too,
// with one value event: a flattening stamps it (the field and its editor
// go, so text left out would be lost for good), an export or a print
// carries it, and the value list and the wrappers' getters read it.
TEST_F(FormHandOver, EveryReaderOfFieldValuesTakesTheTypedText) {
    const auto stamped = [this](const fs::path& saved) {
        return run({"pdftotext", "-f", "1", "-l", "1", saved.string(), "-"}).out;
    };
    struct Case {
        const char* Name;
        // What the reader gives, as text that should hold the typed value.
        std::function<std::string(TqzPDFDocument&)> Read;
    };
    const std::vector<Case> cases = {
        {"FlattenFormFieldsOnPage",
         [&](TqzPDFDocument& d) {
             d.FlattenFormFieldsOnPage(u"1");
             return stamped(Save("flat-page.pdf"));
         }},
        {"FlattenFormFields by name",
         [&](TqzPDFDocument& d) {
             d.FlattenFormFields(u"name");
             return stamped(Save("flat-name.pdf"));
         }},
        {"FlattenFormFields by number",
         [&](TqzPDFDocument& d) {
             d.FlattenFormFields(1);
             return stamped(Save("flat-number.pdf"));
         }},
        {"ExportFDFDataTo",
         [&](TqzPDFDocument& d) {
             const fs::path fdf = dir_.path() / "values.fdf";
             EXPECT_TRUE(d.ExportFDFDataTo(fdf));
             return readFile(fdf);
         }},
        {"PrintDoc without a dialog",
         [&](TqzPDFDocument& d) {
             const fs::path printed = dir_.path() / "printed.pdf";
             TqzPDFPrinter printer(nullptr, PdfPrinter(printed));
             printer.SetPDFDocument(&d);
             printer.SetShowSetupDialog(false);
             printer.PrintDoc();
             EXPECT_EQ(PdfPages(printed), 6);
             // The sheets draw the value as paths, which no text tool reads
             // back: the field printed from holds the text.
             return QString::fromStdU16String(d.GetPDFFormField(u"name")->GetStoredValue()).toStdString();
         }},
        {"GetFormFieldValues",
         [](TqzPDFDocument& d) {
             const std::unique_ptr<TqzWideStringList> values = d.GetFormFieldValues();
             return values ? QString::fromStdU16String(values->Get(0)).toStdString() : std::string();
         }},
        {"the typed wrapper's GetValue",
         [](TqzPDFDocument& d) { return QString::fromStdU16String(d.GetPDFFormField(u"name")->GetValue()).toStdString(); }},
        {"the untyped wrapper's GetFieldValue",
         [](TqzPDFDocument& d) {
             return QString::fromStdU16String(d.GetFormField(u"name")->GetFieldValue()).toStdString();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        changes_ = 0;
        Open(pdf_);
        ASSERT_NE(TypeIntoName("Typed here"), nullptr);
        const std::string read = c.Read(doc_);
        EXPECT_NE(read.find("Typed here"), std::string::npos) << read;
        EXPECT_EQ(changes_, 1);
    }
}

// A linked control whose hand-over raises, once.
class TRaisingOnce : public LinkedControl {
public:
    void Perform(TqzLinkedNotice, TqzCustomPDFDocument&) override {}
    void HandOverInput(TqzCustomPDFDocument&) override {
        if (raised) return;
        raised = true;
        throw std::runtime_error("refused");
    }
    bool raised = false;
};

// A hand-over that raised leaves the operation it opened, and no more: the
// next operation still takes the text typed afterwards.
TEST_F(FormHandOver, AHandOverThatRaisedLeavesLaterOperationsTakingTheText) {
    Open(pdf_);
    TRaisingOnce raising;
    doc_.RegisterLinkedControl(&raising);
    EXPECT_THROW(doc_.GetFormFieldValues(), std::runtime_error);
    doc_.UnRegisterLinkedControl(&raising);
    ASSERT_NE(TypeIntoName("Typed after"), nullptr);
    const std::unique_ptr<TqzWideStringList> values = doc_.GetFormFieldValues();
    ASSERT_TRUE(values);
    EXPECT_EQ(QString::fromStdU16String(values->Get(0)).toStdString(), "name=Typed after");
    EXPECT_EQ(changes_, 1);
}

TEST_F(FormHandOver, ScrollingThePageAwayAndBackKeepsTheTypedText) {
    Open(pdf_);
    ASSERT_NE(TypeIntoName("Kept"), nullptr);
    viewer_->GoToPage(4, 0, 0);
    ASSERT_EQ(viewer_->PageManager().SurfaceOf(1), nullptr);
    EXPECT_EQ(changes_, 1);
    viewer_->GoToPage(1, 0, 0);
    TqzEdit* name = NameField();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->TextField()->GetValue(), u"Kept");
    name->ActivateInput();
    ASSERT_NE(name->Input(), nullptr);
    EXPECT_EQ(name->Input()->Text(), "Kept");
    EXPECT_EQ(Values(Save("scrolled.pdf"))["name"], "Kept");
}

TEST_F(FormHandOver, EnterReloadAndResetHandTheTextOver) {
    Open(pdf_);
    // Enter in a one-line field: the field has the text, the editor stays.
    TqzEdit* name = TypeIntoName("Entered");
    ASSERT_NE(name, nullptr);
    QTest::keyClick(name->Input()->Editor(), Qt::Key_Return);
    EXPECT_EQ(name->TextField()->GetValue(), u"Entered");
    EXPECT_EQ(changes_, 1);
    EXPECT_FALSE(name->Input()->isHidden());

    // A load over the document and a reset take the open editor's text
    // first (the value event comes while the document still stands).
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "reload");
        changes_ = 0;
        Open(pdf_);
        ASSERT_NE(TypeIntoName("Going"), nullptr);
        std::u16string seen;
        viewer_->OnFormFieldValueChanged = [&](TqzPDFViewer&, TqzPDFFormField* f) {
            ++changes_;
            if (f) seen = f->GetValue();
        };
        if (reset) doc_.Reset();
        else doc_.LoadFromFile(pdf_);
        EXPECT_EQ(changes_, 1);
        EXPECT_EQ(seen, u"Going");
    }
}

// An editor left and opened again after the field's value was set by other
// means shows that value, and leaving it unchanged keeps it.
TEST_F(FormHandOver, AnEditorOpenedAgainShowsTheFieldsValueAsItIsNow) {
    Open(pdf_);
    TqzEdit* name = TypeIntoName("First");
    ASSERT_NE(name, nullptr);
    name->DoOnExit();
    ASSERT_EQ(name->TextField()->GetValue(), u"First");
    name->TextField()->SetValue(u"Set by the host");
    name->ActivateInput();
    EXPECT_EQ(name->Input()->Text(), "Set by the host");
    name->DoOnExit();
    EXPECT_EQ(name->TextField()->GetValue(), u"Set by the host");
    EXPECT_EQ(Values(Save("host.pdf"))["name"], "Set by the host");
}

// The host's value event may scroll, turn pages or reset the document
// while the viewer hands an open editor's text over: as the editor's page
// leaves the window, or as a drawing over a page in view makes its widgets
// anew. The text reaches its field once, and what the host asked for is
// done once the hand-over is over, on surfaces that still stand.
TEST_F(FormHandOver, TheHostsValueEventMayMoveTheViewOrChangeThePages) {
    struct Case {
        const char* Name;
        std::function<void(TqzPDFViewer&, TqzPDFDocument&)> Trigger, React, Check;
    };
    const auto scrollAway = [](TqzPDFViewer& v, TqzPDFDocument&) { v.GoToPage(4, 0, 0); };
    const auto drawOver = [](TqzPDFViewer&, TqzPDFDocument& d) { d.MaskRect(3, QRect(10, 10, 50, 50), Qt::red); };
    const auto goTo = [](int32_t n) {
        return [n](TqzPDFViewer& v, TqzPDFDocument&) { v.GoToPage(n, 0, 0); };
    };
    const auto onPage = [](int32_t n) {
        return [n](TqzPDFViewer& v, TqzPDFDocument&) {
            EXPECT_EQ(v.GetCurrentPageIndex(), n);
            EXPECT_NE(v.PageManager().SurfaceOf(n), nullptr);
        };
    };
    const auto turn = [](TqzPDFViewer&, TqzPDFDocument& d) { d.RotatePages(u"6", 90); };
    const auto turned = [](TqzPDFViewer& v, TqzPDFDocument& d) {
        EXPECT_EQ(d.GetPageRotate(6), 90);
        const auto& props = v.PageManager().PageProps();
        ASSERT_EQ(props.size(), 6u);
        EXPECT_GT(props[5].FActualWidth, props[5].FActualHeight);
        EXPECT_LT(props[4].FActualWidth, props[4].FActualHeight);
    };
    const auto reset = [](TqzPDFViewer&, TqzPDFDocument& d) { d.Reset(); };
    const auto empty = [](TqzPDFViewer& v, TqzPDFDocument&) {
        EXPECT_TRUE(v.PageManager().PageProps().empty());
        EXPECT_TRUE(v.PageManager().VisiblePages().empty());
    };
    const std::vector<Case> cases = {
        {"scroll away, host goes back", scrollAway, goTo(1), onPage(1)},
        {"scroll away, host turns a page", scrollAway, turn, turned},
        {"scroll away, host resets", scrollAway, reset, empty},
        {"draw over, host scrolls", drawOver, goTo(6), onPage(6)},
        {"draw over, host turns a page", drawOver, turn, turned},
        {"draw over, host resets", drawOver, reset, empty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Open(pdf_);
        ASSERT_NE(TypeIntoName("Typed"), nullptr);
        int calls = 0;
        std::u16string seen;
        viewer_->OnFormFieldValueChanged = [&](TqzPDFViewer& v, TqzPDFFormField* f) {
            ++calls;
            if (f) seen = f->GetValue();
            c.React(v, doc_);
        };
        c.Trigger(*viewer_, doc_);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(seen, u"Typed");
        c.Check(*viewer_, doc_);
        viewer_->OnFormFieldValueChanged = nullptr;
    }
}

}  // namespace
