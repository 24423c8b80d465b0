#pragma once
// Image generation and account commands. Each finds its service in the current
// root and gives its empty result (-1, false, 0, "") when the root has none,
// as while a game plays in the editor.
#include <cstdint>

// Request ids are the image manager's group ids; -1 means nothing was sent.
int32_t Generate_image(const char* prompt, int32_t count, int32_t size);
int32_t Generate_dezgo(const char* model, const char* prompt, const char* negativePrompt, const char* name,
                       int32_t sizeKind, uint32_t seed);
int32_t Generate_repeat(int32_t requestId, int32_t count);
// True while an image group the manager knows is not complete; an unknown id
// is not pending, so a pane waiting on it stops.
bool Generate_is_pending(int32_t requestId);
bool Generate_has_error(int32_t requestId);
// Owned by the manager; valid until its next message for the id.
const char* Generate_get_error(int32_t requestId);
// Outputs 0 first; the pixels stay the image asset's and are valid until it changes.
void Generate_get_image(int32_t requestId, int32_t index, const uint8_t** outPixels, int32_t* outWidth,
                        int32_t* outHeight);

int32_t Account_request_login(const char* email, const char* password);
void Account_request_logout();
void Account_spend_credits(int32_t amount);
void Account_refresh_token();
void Account_request_credits();
bool Account_is_logged_in();
bool Account_is_logging_in();
bool Account_has_login_error();
bool Account_has_connection_error();
bool Account_has_subscription();
int32_t Account_get_credits();
int32_t Account_get_used_credits();
bool Account_is_available();
// The web site a pane links to, by its setting: "account.site",
// "about.maker_site" or "about.product_site"; "" when not set (or another name).
const char* Account_get_site(const char* setting);
