#pragma once
// Informing the user with a message box from any thread, and asking the
// user a yes-or-no question on the main thread.
//
// A box asked for on the main thread is shown at once (modally). A box asked
// for on any other thread is posted to the main thread and the caller goes
// on at once: worker threads (the log thread, the engine's threads) must
// never wait for a user to press a button.

#include <functional>
#include <string>
#include <string_view>

namespace orivant::platform {

enum class MessageBoxIcon { Information, Warning, Error };

struct MessageBoxRequest {
    std::string text;
    std::string title;
    MessageBoxIcon icon = MessageBoxIcon::Information;
};

using MessageBoxHandler = std::function<void(const MessageBoxRequest&)>;

// Shows the box on the main thread, or posts it there without waiting.
// Without an application object the handler runs on the calling thread.
void ShowMessageBox(std::string_view text, std::string_view title,
                    MessageBoxIcon icon = MessageBoxIcon::Information);

// Replaces what showing a box means (tests capture requests this way); an
// empty handler puts the default back. Returns the previous handler. The
// default shows a QMessageBox when the application has widgets, otherwise it
// writes "title: text" to standard error.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

enum class MessageBoxAnswer { Yes, No };

using QuestionHandler = std::function<MessageBoxAnswer(const MessageBoxRequest&)>;

// Asks a question with the buttons Yes and No and waits for the answer; main
// thread only (elsewhere, and when the box is closed without a choice, the
// answer is No). The request's icon is not used.
MessageBoxAnswer AskQuestion(std::string_view text, std::string_view title);

// Replaces what asking means (tests answer this way); an empty handler puts
// the default back. Returns the previous handler. The default shows a
// QMessageBox when the application has widgets; otherwise it writes
// "title: text" to standard error and answers No.
QuestionHandler SetQuestionHandler(QuestionHandler handler);

}  // namespace orivant::platform
