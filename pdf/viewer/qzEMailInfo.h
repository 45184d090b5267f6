#pragma once
// E-mail settings the settings dialog edits and the component keeps.
// Nothing in the program sends mail.

#include <QDateTime>
#include <QStringList>

#include <string>

class TqzEMailInfo {
public:
    std::u16string Host;
    std::u16string UserID;
    std::u16string Password;
    QStringList Attachments;
    QStringList Body;
    QDateTime Date;
    std::u16string FromAddress;
    std::u16string FromName;
    std::u16string ReplyTo;
    std::u16string Subject;
    QStringList RecipientList;
    QStringList CCList;
    QStringList BCCList;
    bool AuthenticationRequired = false;
    int Port = 25;
};
