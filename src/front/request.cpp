#include "front/request.h"

#include <sodium.h>

#include <cstring>

#include "admin/setup.h"
#include "front/access.h"
#include "front/settings.h"
#include "platform/clock.h"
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
    sodium_memzero(raw, rawLength + 1);  // it may have held a password
    return static_cast<int>(kept);
}

bool readDeletePage(const char* action, int* page) {
    if (std::strlen(action) < 6 || compareNoCaseN(action, "Delete", 6) != 0) return false;
    const char* text = action + 6;
    if (*text == '_') ++text;
    while (isWhiteSpace(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    // Digits stop counting once the number has passed the last page, so no
    // run of digits can wrap round to a page.
    int value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        if (value <= kLastDeletePage) value = value * 10 + (*text - '0');
    if (negative) value = -value;
    *page = value >= 0 && value <= kLastDeletePage ? value : kNoDeletePage;
    return true;
}

int percentEncode(const char* text, char* out, int size) {
    static const char kHexDigits[] = "0123456789ABCDEF";
    if (size < 1) return 0;
    int used = 0;
    for (; *text; ++text) {
        const unsigned char c = static_cast<unsigned char>(*text);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            if (used + 1 >= size) break;
            out[used++] = static_cast<char>(c);
        } else {
            if (used + 3 >= size) break;
            out[used++] = '%';
            out[used++] = kHexDigits[c >> 4];
            out[used++] = kHexDigits[c & 15];
        }
    }
    out[used] = '\0';
    return used;
}

void parseRequest() {
    request = RequestParams{};
    request.accessLevel = kAccessNone;
    request.setupSave.ok = true;

    static char body[kRequestTextLimit];
    int bodyLength = 0;
    const long long announced = readContentLength();
    if (announced > 0) {
        const std::size_t wanted = announced > kRequestTextLimit ? kRequestTextLimit : static_cast<std::size_t>(announced);
        bodyLength = static_cast<int>(readStandardInput(body, wanted));
    }
    static char text[kRequestTextLimit + 1];
    assembleRequestText(announced > 0 ? body : nullptr, bodyLength, environmentValue("QUERY_STRING"), text);

    char password[kPasswordParameterLimit + 1];
    extractParameter(text, "Login=", request.Login, kLoginLimit);
    extractParameter(text, "Password=", password, kPasswordParameterLimit);
    extractParameter(text, "Action=", request.Action, kActionLimit);

    int deletePage = 0;
    const bool framePage = readDeletePage(request.Action, &deletePage) && deletePage == 1;
    const std::int64_t now = wallClockSeconds();
    request.tokenKeyMissing = !loadTokenKey();
    const AccessGrant grant = decideAccess(request.Login, password, framePage, now);
    sodium_memzero(password, sizeof password);
    request.accessLevel = grant.level;
    request.loginTime = grant.loginTime;
    request.accessNotice = grant.notice;
    // Made before a save, from the credentials the request proved: a changed
    // login or password ends this session with the next request.
    makeAccessToken(kTokenPage, request.accessLevel, request.Login, request.loginTime, now, request.pageToken,
                    sizeof request.pageToken);
    if (request.accessLevel == kAccessAdmin && compareNoCase(request.Action, "Setup") == 0) {
        request.setupSave = saveSetup(text);
        loadSettings();
    }
    sodium_memzero(body, sizeof body);
    sodium_memzero(text, sizeof text);
}
