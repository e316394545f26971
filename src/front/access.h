// Who the visitor is: the credentials of a request checked against the guest
// and admin pairs of the settings, and the access tokens that pages carry in
// place of a password.
#pragma once

#include "front/request.h"

// Starts the cryptography that password hashes and tokens use; false when it
// cannot start (no random source), and then no token is issued or accepted.
bool prepareAccess();

// The access level for a request's Login and Password (a typed password or an
// access token). Empty credentials give guest only when the guest pair is empty.
AccessLevel decideAccess(const char* login, const char* password);

// What an accepted visitor's pages carry in their hidden Password field.
// Returns its length (0 with open guest access).
int makePageToken(AccessLevel level, const char* login, char* out, int size);
