// Which addresses may reach the desktop's opener, and the yes-or-no question
// that never waits off the main thread.
#include "MessageBox.h"
#include "UrlOpener.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace orivant::platform {
namespace {

// One address and the answer that both IsWebAddress and OpenWebAddress must give for it.
struct AddressCase {
    const char* address;
    bool web;
};

TEST(UrlOpener, OnlyHttpAndHttpsWithAHostReachTheOpener) {
    const AddressCase cases[] = {
        {"http://example.org", true},
        {"https://example.org/path?q=1#top", true},
        {"HTTPS://EXAMPLE.ORG/", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://[::1]/", true},
        {"http://user@example.org/", true},
        {"https://t.example/%D8%A7", true},
        // What the old test let through: "http://" somewhere in the text.
        {"javascript:alert('http://x')", false},
        {"file:///bin/sh", false},
        {"file:///tmp/http://x", false},
        {"see http://example.org", false},
        {"/usr/bin/xterm", false},
        {"ftp://example.org/", false},
        {"data:text/html,<b>http://x</b>", false},
        {"mailto:a@example.org", false},
        {"http://", false},
        {"http:///path", false},
        {"http:example.org", false},
        {"http//example.org", false},
        {"example.org", false},
        {"", false},
        {" http://example.org", false},
        {"http://example.org/a b", false},
        {"http://example.org/\n", false},
    };
    std::vector<std::string> opened;
    // Records what reaches the opener. The handler holds opened by reference, so the previous one
    // is put back before the test returns; the checks in between are EXPECT, so a failed one does
    // not skip that step.
    const UrlOpenHandler previous = SetUrlOpenHandler([&](const std::string& a) { opened.push_back(a); });
    std::vector<std::string> expected;
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(IsWebAddress(c.address), c.web);
        EXPECT_EQ(OpenWebAddress(c.address), c.web);
        if (c.web) expected.push_back(c.address);
    }
    // A NUL inside the text is not part of any address.
    EXPECT_FALSE(OpenWebAddress(std::string_view("http://example.org/\0x", 21)));
    SetUrlOpenHandler(previous);
    // Comparing the whole lists also shows that no refused address, nor the one with the NUL, got
    // to the handler.
    EXPECT_EQ(opened, expected);
}

// Each row gives the answers for mail and for links; the answer for web pages follows from them as
// link without mail.
TEST(UrlOpener, LinksOfDocumentsMayAlsoOpenMailAddresses) {
    struct Case {
        const char* address;
        bool mail;
        bool link;
    };
    const Case cases[] = {
        {"mailto:a@example.org", true, true},
        {"MAILTO:a@example.org?subject=Hi", true, true},
        {"https://example.org/", false, true},
        {"mailto:", false, false},
        {"mailto://example.org/", false, false},
        {"mailto:a@example.org b", false, false},
        {"file:///etc/passwd", false, false},
        {"javascript:alert(1)", false, false},
        {"/usr/bin/xterm", false, false},
        {"tel:123", false, false},
    };
    std::vector<std::string> opened, expected;
    const UrlOpenHandler previous = SetUrlOpenHandler([&](const std::string& a) { opened.push_back(a); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(IsMailAddress(c.address), c.mail);
        EXPECT_EQ(OpenLinkAddress(c.address), c.link);
        if (c.link) expected.push_back(c.address);
        // Web pages only for what is not a link of a document.
        EXPECT_EQ(OpenWebAddress(c.address), c.link && !c.mail);
        // A web link is opened by both calls and so expected twice, a mail link once: the ten rows
        // give four entries.
        if (c.link && !c.mail) expected.push_back(c.address);
    }
    SetUrlOpenHandler(previous);
    EXPECT_EQ(opened, expected);
}

TEST(QuestionBox, AnswersFromTheHandlerOnTheMainThreadAndNoElsewhere) {
    std::vector<std::string> asked;
    const QuestionHandler previous = SetQuestionHandler([&](const MessageBoxRequest& r) {
        asked.push_back(r.title + ": " + r.text);
        return MessageBoxAnswer::Yes;
    });
    EXPECT_EQ(AskQuestion("Update?", "Orivant"), MessageBoxAnswer::Yes);
    // Starts as Yes, so only an answer written by the worker can make the check for No pass. The
    // join comes before the read, so the threads do not touch it at the same time.
    MessageBoxAnswer offMain = MessageBoxAnswer::Yes;
    std::thread([&] { offMain = AskQuestion("From a worker?", "Orivant"); }).join();
    // The handler that says Yes stays installed until the worker is done, so the worker's No
    // cannot come from its absence.
    SetQuestionHandler(previous);
    EXPECT_EQ(offMain, MessageBoxAnswer::No);
    // A single entry: the worker's question did not reach the handler.
    EXPECT_EQ(asked, std::vector<std::string>{"Orivant: Update?"});
}

}  // namespace
}  // namespace orivant::platform
