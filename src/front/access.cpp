#include "front/access.h"

#include <sodium.h>

#include <cstring>

#include "front/settings.h"

bool prepareAccess() { return sodium_init() >= 0; }

AccessLevel decideAccess(const char* login, const char* password) {
    if (login[0] == '\0' && password[0] == '\0')
        return settings.GuestLogin[0] == '\0' && settings.GuestPassword[0] == '\0' ? kAccessGuest
                                                                                   : kAccessNone;
    if (std::strcmp(login, settings.GuestLogin) == 0 && std::strcmp(password, settings.GuestPassword) == 0)
        return kAccessGuest;
    if (std::strcmp(login, settings.AdminLogin) == 0 && std::strcmp(password, settings.AdminPassword) == 0)
        return kAccessAdmin;
    return kAccessNone;
}

int makePageToken(AccessLevel, const char*, char* out, int size) {
    if (size > 0) out[0] = '\0';
    return 0;
}
