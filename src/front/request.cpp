#include "front/request.h"

#include <cstring>

#include "admin/setup.h"
#include "front/access.h"
#include "front/search.h"
#include "front/settings.h"
#include "platform/process.h"
#include "platform/text.h"

RequestParams request;

namespace {

bool isWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// CONTENT_LENGTH as a decimal integer: leading white space, one sign, digits up
// to the first other character; absent or without digits gives 0.
long long readContentLength() {
    const char* text = environmentValue("CONTENT_LENGTH");
    if (!text) return 0;
    while (isWhiteSpace(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long long value = 0;
    while (*text >= '0' && *text <= '9') {
        if (value < kRequestTextLimit) value = value * 10 + (*text - '0');
        ++text;
    }
    return negative ? -value : value;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

}  // namespace

void urlDecode(char* text) {
    char* out = text;
    const char* in = text;
    while (*in) {
        if (*in == '%') {
            ++in;
            int value = 0;
            for (int digit = 0; digit < 2; ++digit) {
                value *= 16;
                if (*in) value += hexDigit(*in++);
            }
            *out++ = static_cast<char>(value);
        } else if (*in == '+') {
            *out++ = ' ';
            ++in;
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
}

int assembleRequestText(const char* body, int bodyLength, const char* query, char* out) {
    int used = 0;
    if (body) {
        for (int i = 0; i < bodyLength && used < kRequestTextLimit; ++i)
            if (!isWhiteSpace(body[i])) out[used++] = body[i];
        if (used < kRequestTextLimit) out[used++] = '&';
    }
    if (query)
        while (*query && used < kRequestTextLimit) out[used++] = *query++;
    out[used] = '\0';
    return used;
}

int extractParameter(const char* requestText, const char* name, char* out, int limit) {
    out[0] = '\0';
    const char* at = containsNoCase(requestText, name);
    if (!at) return 0;
    const char* value = at + std::strlen(name);
    const char* end = std::strchr(value, '&');
    const std::size_t rawLength = end ? static_cast<std::size_t>(end - value) : std::strlen(value);
    // Decoding never lengthens a value, so decoding a copy of the raw text cut
    // to the request limit loses nothing that could survive the final cut.
    char raw[kRequestTextLimit + 1];
    std::memcpy(raw, value, rawLength);
    raw[rawLength] = '\0';
    urlDecode(raw);
    const std::size_t decoded = std::strlen(raw);
    const std::size_t kept = decoded < static_cast<std::size_t>(limit) ? decoded : static_cast<std::size_t>(limit);
    std::memcpy(out, raw, kept);
    out[kept] = '\0';
    return static_cast<int>(kept);
}

void parseRequest() {
    request = RequestParams{};
    request.accessLevel = kAccessNone;

    char body[kRequestTextLimit];
    int bodyLength = 0;
    const long long announced = readContentLength();
    if (announced > 0) {
        const std::size_t wanted = announced > kRequestTextLimit ? kRequestTextLimit : static_cast<std::size_t>(announced);
        bodyLength = static_cast<int>(readStandardInput(body, wanted));
    }
    static char text[kRequestTextLimit + 1];
    assembleRequestText(announced > 0 ? body : nullptr, bodyLength, environmentValue("QUERY_STRING"), text);

    extractParameter(text, "Login=", request.Login, kLoginLimit);
    extractParameter(text, "Password=", request.Password, kPasswordLimit);
    extractParameter(text, "Action=", request.Action, kActionLimit);

    request.accessLevel = decideAccess(request.Login, request.Password);
    if (request.accessLevel == kAccessAdmin && compareNoCase(request.Action, "Setup") == 0) {
        saveSetup(text);
        loadSettings();
    }
    if (request.accessLevel != kAccessNone)
        makePageToken(request.accessLevel, request.Login, request.pageToken, sizeof request.pageToken);
}
