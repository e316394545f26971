// The HTTP client's requests and answers, over the backend's connection (os_net.h).
#include "platform/http.h"

#include <cstdio>
#include <cstring>

#include "platform/os_net.h"
#include "platform/text.h"

namespace {

constexpr std::size_t kReceiveChunkBytes = 16384;  // bytes taken per receive call

bool isHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

bool holdsLineBreak(const char* text) { return std::strchr(text, '\r') || std::strchr(text, '\n'); }

// The status code of "HTTP/1.x NNN ..." at the answer's start; 0 when it is none.
int readStatusLine(const std::string& head) {
    if (head.compare(0, 5, "HTTP/") != 0) return 0;
    const std::size_t space = head.find(' ');
    // Three characters must follow the space: in "HTTP/1.0 200" the space is at 8 and the size is
    // 12, which just passes.
    if (space == std::string::npos || space + 4 > head.size()) return 0;
    int status = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        if (head[i] < '0' || head[i] > '9') return 0;
        status = status * 10 + (head[i] - '0');
    }
    return status;
}

}  // namespace

// Walks the text once with `at`: scheme, host, optional port, path. `target` is written only after
// every check has passed, so a refused address leaves it as it was.
bool readHttpUrl(const char* url, HttpTarget* target) {
    constexpr char kScheme[] = "http://";
    constexpr std::size_t kSchemeLength = sizeof kScheme - 1;
    if (!url || std::strlen(url) < kSchemeLength) return false;
    if (!equalFoldedN(url, kScheme, kSchemeLength)) return false;
    const char* at = url + kSchemeLength;
    const char* hostStart = at;
    const char* hostEnd;
    if (*at == '[') {
        // The brackets are left out of the stored host, and colons inside them belong to the
        // address, not to a port.
        hostStart = ++at;
        while (*at && (std::strchr("0123456789abcdefABCDEF:.", *at))) ++at;
        if (*at != ']') return false;
        hostEnd = at++;
    } else {
        while (isHostCharacter(*at)) ++at;
        hostEnd = at;
    }
    const std::size_t hostLength = static_cast<std::size_t>(hostEnd - hostStart);
    if (hostLength < 1 || hostLength > kHttpHostLimit) return false;
    int port = 80;
    if (*at == ':') {
        ++at;
        port = 0;
        const char* digits = at;
        while (*at >= '0' && *at <= '9' && port <= 65535) port = port * 10 + (*at++ - '0');
        if (at == digits || port < 1 || port > 65535) return false;
    }
    if (*at != '\0' && *at != '/') return false;
    // The path goes unescaped into the request line, where a space or line break would end it
    // early.
    for (const char* c = at; *c; ++c)
        if (static_cast<unsigned char>(*c) <= ' ' || *c == 0x7F) return false;
    std::memcpy(target->host, hostStart, hostLength);
    target->host[hostLength] = '\0';
    target->port = port;
    target->path = *at ? at : "/";
    return true;
}

std::string percentEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        // Unsigned, so that bytes from 0x80 up give table indexes of 0 to 15: 0xE9 becomes "%E9".
        const unsigned char byte = static_cast<unsigned char>(c);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::strchr("-._~", c) != nullptr;
        // strchr also finds the terminator, so a zero byte would count as plain without the second
        // test; it is written as "%00".
        if (plain && byte != 0) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

// Builds and checks the whole head before connecting, sends head and body, then reads until the
// connection ends and judges what arrived. Every path after the connection opens passes through
// closeConnection.
bool postHttp(const HttpTarget& target, const std::string& query, const HttpHeader* headers, int headerCount,
              const char* body, std::size_t size, HttpAnswer* answer) {
    *answer = HttpAnswer{};
    char where[kHttpHostLimit + 16];
    std::snprintf(where, sizeof where, "%s:%d", target.host, target.port);
    // A bracketed IPv6 address is the Host header's form; the connection takes it bare.
    const bool ipv6 = std::strchr(target.host, ':') != nullptr;
    std::string head = "POST " + target.path + query + " HTTP/1.0\r\nHost: " + (ipv6 ? "[" : "") + target.host +
                       (ipv6 ? "]" : "") + ":" + std::to_string(target.port) + "\r\n";
    for (int i = 0; i < headerCount; ++i) {
        if (holdsLineBreak(headers[i].name) || holdsLineBreak(headers[i].value)) {
            // Names the header but leaves out its value, which may be a password.
            answer->error = std::string("the header ") + (holdsLineBreak(headers[i].name) ? "name" : headers[i].name) +
                            " holds a line break";
            return false;
        }
        head += std::string(headers[i].name) + ": " + headers[i].value + "\r\n";
    }
    head += "Content-Length: " + std::to_string(size) + "\r\nConnection: close\r\n\r\n";

    const Connection connection = openConnection(target.host, target.port, target.waitMilliseconds, &answer->error);
    if (connection == kNoConnection) return false;
    std::string failure;
    // The body is sent only if the head went out, and `failure` keeps the reason of whichever send
    // failed.
    bool sent = sendAll(connection, head.data(), head.size(), &failure) && sendAll(connection, body, size, &failure);
    std::string received;
    // A server that refuses the request early may close while the body is still on its way; its answer counts.
    std::string receiveFailure;
    char chunk[kReceiveChunkBytes];
    long got;
    // Runs even after a failed send. `got` ends at 0 when the connection closed normally and below
    // 0 on an error, which the checks after the loop depend on.
    while ((got = receiveSome(connection, chunk, kReceiveChunkBytes, &receiveFailure)) > 0) {
        received.append(chunk, static_cast<std::size_t>(got));
        // The limit counts head and body together and is tested after appending, so at most one
        // chunk beyond it is held.
        if (received.size() > kHttpAnswerLimit) {
            got = -1;
            receiveFailure = "the answer is longer than " + std::to_string(kHttpAnswerLimit) + " bytes";
            break;
        }
    }
    if (sent && got < 0) failure = receiveFailure;
    closeConnection(connection);
    const std::size_t headEnd = received.find("\r\n\r\n");
    answer->status = headEnd == std::string::npos ? 0 : readStatusLine(received);
    // After a complete send, a receive error voids the answer even if its status was readable,
    // since the body may be cut. After a failed send the status alone decides: a 413 that arrived
    // before the connection broke still returns true.
    if (answer->status == 0 || (sent && got < 0)) {
        answer->status = 0;
        answer->error = std::string(where) + ": " + (failure.empty() ? "no HTTP answer" : failure);
        return false;
    }
    // Skips the four bytes of the blank line; a nonzero status means `headEnd` was found.
    answer->body = received.substr(headEnd + 4);
    return true;
}
