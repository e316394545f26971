// The HTTP client's TCP connection over POSIX sockets, each wait bounded by poll.
#include "platform/os_net.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// A peer that is gone makes a send fail rather than end the process.
#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif

int waitFor(int fd, short events, int milliseconds) {
    pollfd entry{fd, events, 0};
    int ready;
    do ready = ::poll(&entry, 1, milliseconds);
    while (ready < 0 && errno == EINTR);
    return ready;
}

int waitMillisecondsOf(int fd) {
    // Kept in the descriptor's receive timeout, where openConnection put it.
    timeval wait{};
    socklen_t length = sizeof wait;
    if (::getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, &length) != 0) return 0;
    return static_cast<int>(wait.tv_sec * 1000 + wait.tv_usec / 1000);
}

// Connects the non-blocking socket, waiting at most the bound; 0 or the error code.
int connectWithin(int fd, const addrinfo* address, int milliseconds) {
    if (::connect(fd, address->ai_addr, address->ai_addrlen) == 0) return 0;
    if (errno != EINPROGRESS) return errno;
    const int ready = waitFor(fd, POLLOUT, milliseconds);
    if (ready == 0) return ETIMEDOUT;
    if (ready < 0) return errno;
    int code = 0;
    socklen_t length = sizeof code;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &length) != 0) return errno;
    return code;
}

}  // namespace

Connection openConnection(const char* host, int port, int waitMilliseconds, std::string* error) {
    char service[16];
    std::snprintf(service, sizeof service, "%d", port);
    char where[300];
    std::snprintf(where, sizeof where, "cannot connect to %s:%d: ", host, port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    const int lookup = ::getaddrinfo(host, service, &hints, &addresses);
    if (lookup != 0) {
        *error = std::string(where) + ::gai_strerror(lookup);
        return kNoConnection;
    }
    int code = 0;
    for (const addrinfo* address = addresses; address; address = address->ai_next) {
        const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (fd < 0) {
            code = errno;
            continue;
        }
        const int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        code = connectWithin(fd, address, waitMilliseconds);
        if (code == 0) {
            ::fcntl(fd, F_SETFL, flags);
            const timeval wait{waitMilliseconds / 1000, (waitMilliseconds % 1000) * 1000};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
            ::freeaddrinfo(addresses);
            return fd;
        }
        ::close(fd);
    }
    ::freeaddrinfo(addresses);
    *error = std::string(where) + std::strerror(code);
    return kNoConnection;
}

bool sendAll(Connection connection, const char* bytes, std::size_t size, std::string* error) {
    const int fd = static_cast<int>(connection);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t sent = ::send(fd, bytes + done, size - done, kSendFlags);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) {
            *error = errno == EAGAIN || errno == EWOULDBLOCK
                         ? "no progress in " + std::to_string(waitMillisecondsOf(fd)) + " ms while sending"
                         : std::string("sending: ") + std::strerror(errno);
            return false;
        }
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

long receiveSome(Connection connection, char* buffer, std::size_t size, std::string* error) {
    const int fd = static_cast<int>(connection);
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, size, 0);
        if (got >= 0) return static_cast<long>(got);
        if (errno == EINTR) continue;
        *error = errno == EAGAIN || errno == EWOULDBLOCK
                     ? "no answer in " + std::to_string(waitMillisecondsOf(fd)) + " ms"
                     : std::string("receiving: ") + std::strerror(errno);
        return -1;
    }
}

void closeConnection(Connection connection) {
    if (connection != kNoConnection) ::close(static_cast<int>(connection));
}
