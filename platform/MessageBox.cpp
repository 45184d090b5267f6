#include "MessageBox.h"

#include "MainThread.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QString>

#include <cstdio>
#include <mutex>

namespace orivant::platform {

namespace {

void defaultHandler(const MessageBoxRequest& r) {
    // Only an application with widgets can show a box; a console or
    // headless run gets the text on standard error instead.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QMessageBox::Icon icon = QMessageBox::Information;
        if (r.icon == MessageBoxIcon::Warning) icon = QMessageBox::Warning;
        if (r.icon == MessageBoxIcon::Error) icon = QMessageBox::Critical;
        QMessageBox box(icon, QString::fromStdString(r.title), QString::fromStdString(r.text),
                        QMessageBox::Ok);
        box.exec();
        return;
    }
    std::fprintf(stderr, "%s: %s\n", r.title.c_str(), r.text.c_str());
}

MessageBoxAnswer defaultQuestion(const MessageBoxRequest& r) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QMessageBox box(QMessageBox::Question, QString::fromStdString(r.title), QString::fromStdString(r.text),
                        QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? MessageBoxAnswer::Yes : MessageBoxAnswer::No;
    }
    std::fprintf(stderr, "%s: %s\n", r.title.c_str(), r.text.c_str());
    return MessageBoxAnswer::No;
}

std::mutex gHandlerLock;  // guards gHandler and gQuestionHandler
MessageBoxHandler gHandler;
QuestionHandler gQuestionHandler;

MessageBoxHandler currentHandler() {
    std::lock_guard guard(gHandlerLock);
    return gHandler ? gHandler : MessageBoxHandler(defaultHandler);
}

QuestionHandler currentQuestionHandler() {
    std::lock_guard guard(gHandlerLock);
    return gQuestionHandler ? gQuestionHandler : QuestionHandler(defaultQuestion);
}

}  // namespace

void ShowMessageBox(std::string_view text, std::string_view title, MessageBoxIcon icon) {
    // From another thread queued, not blocking: the handler is looked up when
    // the main thread gets to it, so a handler replaced meanwhile is the one
    // that shows it.
    PostToMainThread([request = MessageBoxRequest{std::string(text), std::string(title), icon}] {
        currentHandler()(request);
    });
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard guard(gHandlerLock);
    MessageBoxHandler previous = std::move(gHandler);
    gHandler = std::move(handler);
    return previous;
}

MessageBoxAnswer AskQuestion(std::string_view text, std::string_view title) {
    // Another thread cannot wait for a user: it gets the answer that changes
    // nothing.
    if (!IsMainThread()) return MessageBoxAnswer::No;
    return currentQuestionHandler()(MessageBoxRequest{std::string(text), std::string(title), MessageBoxIcon::Information});
}

QuestionHandler SetQuestionHandler(QuestionHandler handler) {
    std::lock_guard guard(gHandlerLock);
    QuestionHandler previous = std::move(gQuestionHandler);
    gQuestionHandler = std::move(handler);
    return previous;
}

}  // namespace orivant::platform
