// The operating system's side of the HTTP client, inside the platform folder
// only: a TCP connection with bounded waits, one implementation per backend
// (posix/os_net.cpp, win32/os_net.cpp). Errors come back as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using Connection = std::intptr_t;  // a socket descriptor or a SOCKET
constexpr Connection kNoConnection = -1;

// Connects to `host` (a name or an address) at `port`, trying each address
// the name has, waiting at most `waitMilliseconds` for each, and sets the
// same bound on every later send and receive. kNoConnection with `error` set
// ("cannot connect to host:port: reason") when none answers.
Connection openConnection(const char* host, int port, int waitMilliseconds, std::string* error);

// Sends every byte; false with `error` set when the peer goes or the wait ends.
bool sendAll(Connection connection, const char* bytes, std::size_t size, std::string* error);

// Receives up to `size` bytes: the count, 0 at the end of the stream, -1 with
// `error` set on failure or when the wait ends.
long receiveSome(Connection connection, char* buffer, std::size_t size, std::string* error);

void closeConnection(Connection connection);
