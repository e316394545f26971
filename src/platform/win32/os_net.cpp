// The HTTP client's TCP connection over Winsock 2, each wait bounded by select
// and the socket's timeouts.
#include "platform/os_net.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>

namespace {

// Opens a TCP connection to a host name and port, moves bytes over it with blocking calls, and
// turns Winsock codes into readable text. openConnection starts Winsock, resolves the name and
// tries the addresses in turn through connectWithin; the first that connects becomes the
// Connection that sendAll and receiveSome work on. A successful open keeps its WSAStartup until
// closeConnection undoes it, so each opened connection must be closed exactly once. Failures come
// back as a return value with a message in *error.
std::string winsockErrorText(int code) {
    char text[256] = "";
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    std::string out(text, length);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.')) out.pop_back();
    // An unknown code gives length 0 and so an empty text; the bare number is reported instead.
    return out.empty() ? "error " + std::to_string(code) : out;
}

// Connects the non-blocking socket, waiting at most the bound; 0 or the error code.
int connectWithin(SOCKET s, const addrinfo* address, int milliseconds) {
    if (::connect(s, address->ai_addr, static_cast<int>(address->ai_addrlen)) == 0) return 0;
    const int code = WSAGetLastError();
    // WSAEWOULDBLOCK means that the connection is under way; other codes are final.
    if (code != WSAEWOULDBLOCK) return code;
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    // Winsock reports a finished connection in the write set and a failed one in the except set,
    // so both are watched; without the second a refusal would look like a timeout.
    FD_SET(s, &failed);
    // 2500 ms becomes 2 s and 500000 microseconds.
    timeval wait{milliseconds / 1000, (milliseconds % 1000) * 1000};
    const int ready = ::select(0, nullptr, &writable, &failed, &wait);
    if (ready == 0) return WSAETIMEDOUT;
    if (ready < 0) return WSAGetLastError();
    int result = 0;
    int length = sizeof result;
    ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&result), &length);
    // A socket in the except set has failed even if SO_ERROR reads 0; returning that 0 would pass
    // for success.
    return FD_ISSET(s, &failed) && result == 0 ? WSAECONNREFUSED : result;
}

}  // namespace

Connection openConnection(const char* host, int port, int waitMilliseconds, std::string* error) {
    char where[300];
    std::snprintf(where, sizeof where, "cannot connect to %s:%d: ", host, port);
    WSADATA data;
    const int started = WSAStartup(MAKEWORD(2, 2), &data);
    if (started != 0) {
        *error = std::string(where) + winsockErrorText(started);
        return kNoConnection;
    }
    char service[16];
    std::snprintf(service, sizeof service, "%d", port);
    addrinfo hints{};
    // Both IPv4 and IPv6 addresses are accepted.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    const int lookup = ::getaddrinfo(host, service, &hints, &addresses);
    if (lookup != 0) {
        *error = std::string(where) + winsockErrorText(lookup);
        WSACleanup();
        return kNoConnection;
    }
    int code = 0;
    for (const addrinfo* address = addresses; address; address = address->ai_next) {
        const SOCKET s = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (s == INVALID_SOCKET) {
            code = WSAGetLastError();
            continue;
        }
        u_long nonBlocking = 1;
        ::ioctlsocket(s, FIONBIO, &nonBlocking);
        // The bound holds for one address: a name with three silent addresses can take three times
        // waitMilliseconds. When all fail, the message tells the last one's code.
        code = connectWithin(s, address, waitMilliseconds);
        if (code == 0) {
            // Blocking mode must return before the timeouts matter: a non-blocking recv with no
            // data would fail at once with WSAEWOULDBLOCK.
            nonBlocking = 0;
            ::ioctlsocket(s, FIONBIO, &nonBlocking);
            const DWORD wait = static_cast<DWORD>(waitMilliseconds);
            ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
            ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
            ::freeaddrinfo(addresses);
            return static_cast<Connection>(s);
        }
        ::closesocket(s);
    }
    ::freeaddrinfo(addresses);
    WSACleanup();
    *error = std::string(where) + winsockErrorText(code);
    return kNoConnection;
}

bool sendAll(Connection connection, const char* bytes, std::size_t size, std::string* error) {
    const SOCKET s = static_cast<SOCKET>(connection);
    std::size_t done = 0;
    while (done < size) {
        // send takes an int length, so a piece is at most 1 GiB; it may also accept less than
        // offered, and the loop goes on from done.
        const std::size_t piece = size - done < 1u << 30 ? size - done : 1u << 30;
        const int sent = ::send(s, bytes + done, static_cast<int>(piece), 0);
        if (sent <= 0) {
            const int code = WSAGetLastError();
            *error = code == WSAETIMEDOUT ? std::string("no progress while sending")
                                          : "sending: " + winsockErrorText(code);
            return false;
        }
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

long receiveSome(Connection connection, char* buffer, std::size_t size, std::string* error) {
    const int wanted = size < 1u << 30 ? static_cast<int>(size) : 1 << 30;
    const int got = ::recv(static_cast<SOCKET>(connection), buffer, wanted, 0);
    // With a nonzero size, 0 means that the peer has ended its side; only -1 is a failure and sets
    // *error.
    if (got >= 0) return got;
    const int code = WSAGetLastError();
    *error = code == WSAETIMEDOUT ? std::string("no answer in time") : "receiving: " + winsockErrorText(code);
    return -1;
}

void closeConnection(Connection connection) {
    if (connection == kNoConnection) return;
    ::closesocket(static_cast<SOCKET>(connection));
    // Balances the WSAStartup of openConnection, after the socket is closed.
    WSACleanup();
}
