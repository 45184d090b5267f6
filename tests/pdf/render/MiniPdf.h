#pragma once
// Test helper: writes a small PDF file from object bodies, with stream
// lengths and the cross-reference table computed, so that a fixture can be
// described by its objects alone. Peer tools then read (and where wanted
// rewrite) the file.

#include <string>
#include <vector>

namespace orivant::test {

class MiniPdf {
public:
    // Adds an object body ("<< ... >>"); returns its number (from 1).
    int add(std::string body) {
        objects_.push_back(std::move(body));
        return static_cast<int>(objects_.size());
    }
    // Adds a stream object; /Length is appended to the dictionary text
    // (given without its closing ">>").
    int addStream(std::string dictOpen, const std::string& data) {
        return add(dictOpen + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    }
    // Replaces the body of object N (from 1), for objects that name others
    // added after them.
    void set(int n, std::string body) { objects_.at(static_cast<size_t>(n - 1)) = std::move(body); }
    void setStream(int n, const std::string& dictOpen, const std::string& data) {
        set(n, dictOpen + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    }
    // The file, with object 1 as the catalog.
    std::string bytes() const {
        std::string out = "%PDF-1.4\n";
        std::vector<size_t> offsets;
        for (size_t i = 0; i < objects_.size(); ++i) {
            offsets.push_back(out.size());
            out += std::to_string(i + 1) + " 0 obj\n" + objects_[i] + "\nendobj\n";
        }
        const size_t xref = out.size();
        out += "xref\n0 " + std::to_string(objects_.size() + 1) + "\n0000000000 65535 f \n";
        for (size_t off : offsets) {
            std::string n = std::to_string(off);
            out += std::string(10 - n.size(), '0') + n + " 00000 n \n";
        }
        out += "trailer\n<< /Size " + std::to_string(objects_.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
               std::to_string(xref) + "\n%%EOF\n";
        return out;
    }

private:
    std::vector<std::string> objects_;
};

// A one-page document: catalog 1, pages 2, page 3 with the given resources
// and page-dictionary extras, contents 4.
inline std::string onePagePdf(const std::string& mediaBox, const std::string& resources,
                              const std::string& content, const std::string& pageExtra = "",
                              const std::vector<std::string>& moreObjects = {}) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " /Resources " + resources +
            " /Contents 4 0 R " + pageExtra + " >>");
    pdf.addStream("<<", content);
    for (const auto& o : moreObjects) pdf.add(o);
    return pdf.bytes();
}

}  // namespace orivant::test
