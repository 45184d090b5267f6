// Forms of the syntax that the generated-file check (bench/syntax-check) found
// read or saved unlike qpdf reads them: each row a small file, the value its
// catalog's /X reads as after loading, and after a full save loaded again.
#include "PDFBuilder.h"
#include "PDDictionary.h"

#include <gtest/gtest.h>

#include <string>

using namespace orivant::test::pdf;

namespace {

struct Find {
    const char* name;
    std::string x;      // the body of object 4, the catalog's /X
    std::string tail;   // what follows "startxref" ("" for the usual); @ is the offset
    std::string read;   // /X as loaded, described
    std::string saved;  // /X after a full save, loaded again
};

std::ostream& operator<<(std::ostream& os, const Find& f) { return os << f.name; }

std::string fileOf(const Find& f) {
    PdfBuilder b;
    b.objects[1] = "<< /Type /Catalog /Pages 2 0 R /X 4 0 R >>";
    b.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>";
    b.objects[4] = f.x;
    std::string bytes = b.build();
    if (!f.tail.empty()) {
        bytes.resize(bytes.rfind("startxref"));
        std::string tail = f.tail;
        tail.replace(tail.find('@'), 1, std::to_string(b.xrefOffset));
        bytes += "startxref" + tail;
    }
    return bytes;
}

// /X of the loaded document, references shown as they stand.
std::string catalogX(TqzPDBaseDoc& ADoc) {
    auto* root = dynamic_cast<TqzPDDictionary*>(ADoc.GetTrailer()->LookUp("Root"));
    if (!root) return "<no catalog>";
    return describe(root->LookUp("X"));
}

class PDSyntaxFinds : public ::testing::TestWithParam<Find> {};

TEST_P(PDSyntaxFinds, ReadAndSavedAsOtherReadersTakeThem) {
    const Find& f = GetParam();
    auto doc = loadBytes(fileOf(f));
    EXPECT_EQ(catalogX(*doc), f.read);
    TqzPlatformMemoryStream out;
    doc->SaveDocument(&out);
    auto saved = loadBytes(std::string(out.View()));
    EXPECT_EQ(catalogX(*saved), f.saved);
}

const Find kFinds[] = {
    // A reference whose generation is not its object's names no object:
    // qpdf reads it as null; a full save renumbered it to the object that
    // holds the number (here the page tree).
    {.name = "reference_of_another_generation",
     .x = "[2 5 R 2 0 R]",
     .read = "[ref:2/5 ref:2/0]",
     .saved = "[null ref:2/0]"},
    // A comment may stand between "startxref" and its number, as between
    // any two tokens (the file was refused: startxref not found).
    {.name = "startxref_comment_before_the_number", .x = "[1]", .tail = "\n%c\n@\n%%EOF\n", .read = "[i:1]",
     .saved = "[i:1]"},
    {.name = "startxref_comments_on_the_keyword_line", .x = "[1]", .tail = " %c %d\r\n%x\r@\r\n%%EOF\r\n",
     .read = "[i:1]", .saved = "[i:1]"},
    // The number may carry a plus sign, as any integer.
    {.name = "startxref_signed_number", .x = "[1]", .tail = "\n+@\n%%EOF\n", .read = "[i:1]", .saved = "[i:1]"},
    // A name made only of spaces is a name like any other: it was written raw
    // and read back as the empty name (raw spaces stay only in the room a
    // signature is written into, which no reader takes for a name).
    {.name = "name_of_spaces_only", .x = "[/#20 /#20#20x /a#20]", .read = "[n:  n:  x n:a ]",
     .saved = "[n:  n:  x n:a ]"},
};

INSTANTIATE_TEST_SUITE_P(Table, PDSyntaxFinds, ::testing::ValuesIn(kFinds),
                         [](const ::testing::TestParamInfo<Find>& info) { return info.param.name; });

}  // namespace
