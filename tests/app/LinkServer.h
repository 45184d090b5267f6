/*
 * Accepts connections on a free loopback port and plays back, path by path, the behaviour a test
 * has put into Routes. Each connection collects its bytes in a buffer of its own; Take cuts
 * complete requests out of it and records them, then Answer looks up the path and writes, stalls
 * or hangs up. All of this runs from Qt signals, so nothing is accepted or answered unless the
 * test keeps the event loop running. Routes is read anew for each request and may change between
 * checks, while Requests and Connections grow until a test resets them.
 */
#pragma once
// A loopback HTTP/1.1 server for the link-service tests: it records every
// request (method, path, headers, body) and answers each path as the test
// says: a reply, silence, a connection dropped before or during the reply,
// a reply that declares far more than it sends, or one that never ends.

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orivant::app::test {

class TLinkServer : public QObject {
public:
    enum class Kind { Answer, Silent, Drop, DropMidReply, HugeDeclared, Trickle };
    // Tests fill this by position, so the order of the fields matters. Status and Location count
    // for Answer only; DropMidReply uses the Body, and the other kinds ignore all three.
    struct TRoute {
        Kind Behaviour = Kind::Answer;
        int Status = 200;
        std::string Body;
        std::string Location;  // sent with a 3xx status
    };
    struct TRequest {
        std::string Method;
        std::string Path;
        std::map<std::string, std::string> Headers;  // names in lower case
        std::string Body;
    };

    std::map<std::string, TRoute> Routes;  // unknown paths get 404
    std::vector<TRequest> Requests;
    // Counted on accepting, before any byte arrives, so 0 proves that no client even connected.
    int Connections = 0;

    TLinkServer() {
        // Port 0 lets the system pick a free port, which Port() then reports; a failure shows only
        // through Listening().
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied until
            // it gives null.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++Connections;
                auto buffer = std::make_shared<std::string>();
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                    const QByteArray bytes = socket->readAll();
                    buffer->append(bytes.constData(), std::size_t(bytes.size()));
                    Take(*socket, *buffer);
                });
            }
        });
    }

    bool Listening() const { return server_.isListening(); }
    int Port() const { return server_.serverPort(); }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(Port()); }

private:
    // Answers every complete request the buffer holds.
    void Take(QTcpSocket& socket, std::string& buffer) {
        // A request may arrive in pieces, or several at once: an incomplete one stays in the
        // buffer for the next call, and the loop goes on to any that follow.
        for (;;) {
            const auto headEnd = buffer.find("\r\n\r\n");
            if (headEnd == std::string::npos) return;
            TRequest request;
            std::size_t lineEnd = buffer.find("\r\n");
            const std::string requestLine = buffer.substr(0, lineEnd);
            const auto space1 = requestLine.find(' ');
            const auto space2 = requestLine.find(' ', space1 + 1);
            request.Method = requestLine.substr(0, space1);
            // For "POST /a HTTP/1.1" the blanks are at 4 and 7, so the path is the 7 - 4 - 1 = 2
            // characters from 5.
            request.Path = requestLine.substr(space1 + 1, space2 - space1 - 1);
            std::size_t at = lineEnd + 2;
            // The last header's line end is also the first half of the blank-line mark, so the
            // search finds it at headEnd and the loop stops.
            while (at < headEnd) {
                lineEnd = buffer.find("\r\n", at);
                const std::string line = buffer.substr(at, lineEnd - at);
                at = lineEnd + 2;
                const auto colon = line.find(':');
                if (colon == std::string::npos) continue;
                std::string name = line.substr(0, colon);
                std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
                std::string value = line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                request.Headers[name] = value;
            }
            const std::size_t length =
                request.Headers.count("content-length") ? std::stoul(request.Headers["content-length"]) : 0;
            if (buffer.size() < headEnd + 4 + length) return;
            request.Body = buffer.substr(headEnd + 4, length);
            buffer.erase(0, headEnd + 4 + length);
            const std::string path = request.Path;
            // Recorded before answering, so silent and dropped requests are counted too. The path
            // was copied first because the request is moved away here.
            Requests.push_back(std::move(request));
            Answer(socket, path);
        }
    }

    void Answer(QTcpSocket& socket, const std::string& path) {
        const auto found = Routes.find(path);
        TRoute route = found != Routes.end() ? found->second : TRoute{Kind::Answer, 404, "not here", {}};
        switch (route.Behaviour) {
        case Kind::Silent:
            return;
        case Kind::Drop:
            socket.abort();
            return;
        case Kind::DropMidReply:
            // Half the body of a reply that declared all of it.
            socket.write(QByteArray::fromStdString("HTTP/1.1 200 OK\r\nContent-Length: " +
                                                   std::to_string(route.Body.size()) + "\r\n\r\n" +
                                                   route.Body.substr(0, route.Body.size() / 2)));
            socket.disconnectFromHost();
            return;
        case Kind::HugeDeclared:
            socket.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000000000000\r\n\r\n{");
            return;
        case Kind::Trickle: {
            // The body one blank at a time, never ending.
            socket.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{");
            // The timer belongs to the socket and ends with it. A blank every 50 ms means that a
            // client watching only for silence may wait forever.
            auto* drip = new QTimer(&socket);
            QObject::connect(drip, &QTimer::timeout, &socket, [&socket] { socket.write(" "); });
            drip->start(50);
            return;
        }
        case Kind::Answer:
            break;
        }
        std::string head = "HTTP/1.1 " + std::to_string(route.Status) + " Status\r\n";
        head += "Content-Type: application/json; charset=utf-8\r\n";
        head += "Content-Length: " + std::to_string(route.Body.size()) + "\r\n";
        if (!route.Location.empty()) head += "Location: " + route.Location + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket.write(QByteArray::fromStdString(head + route.Body));
        // Closes only after the pending bytes are written, unlike the abort for Drop.
        socket.disconnectFromHost();
    }

    QTcpServer server_;
};

}  // namespace orivant::app::test
