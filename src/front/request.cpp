// Reading the request text, its parameters, and the visitor's access.
#include "front/request.h"

#include <cstring>

#include "front/access.h"
#include "front/settings.h"
#include "platform/char_classes.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/text.h"

RequestParams request;

namespace {

// CONTENT_LENGTH as a decimal integer: leading white space, one sign, digits up
// to the first other character; absent or without digits gives 0.
long long readContentLength() {
    const char* text = environmentValue("CONTENT_LENGTH");
    if (!text) return 0;
    while (isAsciiSpace(*text)) ++text;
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
            if (!isAsciiSpace(body[i])) out[used++] = body[i];
        if (used < kRequestTextLimit) out[used++] = '&';
    }
    if (query)
        while (*query && used < kRequestTextLimit) out[used++] = *query++;
    out[used] = '\0';
    return used;
}

int decodeParameterValue(const char* value, char* out, int limit) {
    const std::size_t rawLength = std::strcspn(value, "&");
    // Decoding never lengthens a value, so decoding a copy of the raw text cut
    // to the request limit loses nothing that could survive the final cut.
    char raw[kRequestTextLimit + 1];
    const std::size_t copied = rawLength < kRequestTextLimit ? rawLength : kRequestTextLimit;
    std::memcpy(raw, value, copied);
    raw[copied] = '\0';
    urlDecode(raw);
    const std::size_t decoded = std::strlen(raw);
    const std::size_t kept = decoded < static_cast<std::size_t>(limit) ? decoded : static_cast<std::size_t>(limit);
    std::memcpy(out, raw, kept);
    out[kept] = '\0';
    wipeSecret(raw, copied + 1);  // it may have held a password
    return static_cast<int>(kept);
}

int extractParameter(const char* requestText, const char* name, char* out, int limit) {
    out[0] = '\0';
    const char* at = containsNoCase(requestText, name);
    if (!at) return 0;
    return decodeParameterValue(at + std::strlen(name), out, limit);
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

namespace {

// The period's parameters are found only as whole names, at the start of the
// text or behind a '&', so that no other parameter's name or value holds them.
int extractWholeParameter(const char* requestText, const char* name, char* out, int limit) {
    out[0] = '\0';
    const char* at = containsNoCase(requestText, name);
    while (at && at != requestText && at[-1] != '&') at = containsNoCase(at + 1, name);
    return at ? decodeParameterValue(at + std::strlen(name), out, limit) : 0;
}

void readPeriodParameters(const char* requestText) {
    char from[kPeriodTextLimit + 1];
    char to[kPeriodTextLimit + 1];
    char preset[kPresetLimit + 1];
    extractWholeParameter(requestText, "From=", from, kPeriodTextLimit);
    extractWholeParameter(requestText, "To=", to, kPeriodTextLimit);
    extractWholeParameter(requestText, "Period=", preset, kPresetLimit);
    const LocalTime now = localTime();
    request.period = readRequestPeriod(from, to, preset, CalendarDay{now.year, now.month, now.day});
}

}  // namespace

void parseRequest(char* requestText) {
    request = RequestParams{};
    request.accessLevel = kAccessNone;

    static char body[kRequestTextLimit];
    int bodyLength = 0;
    const long long announced = readContentLength();
    if (announced > 0) {
        const std::size_t wanted = announced > kRequestTextLimit ? kRequestTextLimit : static_cast<std::size_t>(announced);
        bodyLength = static_cast<int>(readStandardInput(body, wanted));
    }
    assembleRequestText(announced > 0 ? body : nullptr, bodyLength, environmentValue("QUERY_STRING"), requestText);
    wipeSecret(body, sizeof body);

    char password[kPasswordParameterLimit + 1];
    extractParameter(requestText, "Login=", request.Login, kLoginLimit);
    extractParameter(requestText, "Password=", password, kPasswordParameterLimit);
    extractParameter(requestText, "Action=", request.Action, kActionLimit);
    request.page = choosePage(request.Action);
    char format[kFormatLimit + 1];
    extractParameter(requestText, "Format=", format, kFormatLimit);
    request.format = chooseFormat(format);
    readPeriodParameters(requestText);

    // A frame token opens only the button bar of the deletion frameset.
    const bool framePage =
        request.page.row->kind == PageKind::kDeletion && request.page.deletePage == kDeletionButtons;
    const std::int64_t now = wallClockSeconds();
    request.tokenKeyMissing = !loadTokenKey();
    const AccessGrant grant = decideAccess(request.Login, password, framePage, now);
    wipeSecret(password, sizeof password);
    request.accessLevel = grant.level;
    request.loginTime = grant.loginTime;
    request.accessNotice = grant.notice;
    // Made before any save, from the credentials the request proved: a changed
    // login or password ends this session with the next request.
    makeAccessToken(kTokenPage, request.accessLevel, request.Login, request.loginTime, now, request.pageToken,
                    sizeof request.pageToken);
}
