#pragma once
// Image generation and account commands. The generation commands find their
// service in the editor root, also while a game plays there, so a request
// outlives Play; the account commands in the current root. Each gives its
// empty result (-1, false, 0, "") when the root has no such service.
#include <cstdint>
#include <string>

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

// The text-to-image model of the anime style (classic: the older look the
// character forms use); "" when the setting is empty.
const char* Generate_get_anime_model(bool classic);
// Places result `index` of the group in the current scene at the origin,
// selected and undoable as "Add Image" in the editor root.
void Scene_add_generated_image(int32_t requestId, int32_t index);

int32_t Account_request_login(const char* email, const char* password);
void Account_request_logout();
void Account_spend_credits(int32_t amount);
void Account_refresh_token();
void Account_request_credits();
bool Account_is_logged_in();
bool Account_is_logging_in();
bool Account_has_login_error();
bool Account_has_connection_error();
// The last failed account request's words ("" when none): a failed log-in
// the service could not answer properly, or a failed credit view, spend or
// renewal of the sign-in.
const char* Account_get_error();
bool Account_has_subscription();
int32_t Account_get_credits();
int32_t Account_get_used_credits();
bool Account_is_available();

// Action, speech, voice-over and translation generation. Request ids are the
// network manager's; -1 means nothing was sent.
int32_t Generate_actions(const char* prompt);
int32_t Generate_speech(const char* text, const char* voiceName);
// One speech request per non-empty page of every entry of the database (of
// every database for null) whose full key starts with the prefix; each
// answer tags its page with the sound.
void Generate_vo(const char* voiceName, const char* databaseName, const char* keyPrefix);
// Sends "Default"'s entries of that exact folder (every entry for null or
// empty) to be translated into the target, created first when missing; the
// key filter limits what the answer may write.
int32_t Generate_translations(const char* targetName, const char* folderFilter, const char* keyFilter);
void Speech_play_result(int32_t requestId);
bool Speech_is_pending(int32_t requestId);
int32_t Speech_get_voice_count();
// "(none)" out of range.
const char* Speech_get_voice_name(int32_t index);
int32_t Voice_get_count();
// Null out of range.
const char* Voice_get_name(int32_t index);
// "%..." while busy; "%Loading..." without the service.
const char* Speech_get_status();
const char* Translation_get_status();
// A new text database whose file is written at once. Refused with a log line
// and an alert giving the reason: an empty or all-blank name, a control
// character, a name its file would not give back (a character no file name
// holds, or a parenthesis), or a name whose file would be another database's
// (letter case ignored, or through the older mapping: "pt.BR" beside "pt_BR").
void TextDB_create(const char* name);

// Results of the generation services; the services reach them through hooks
// installed with the editor's services. Both act on the editor root, where
// the services live, and push their undo step only while it is current;
// while a game plays they mark the editor's project unsaved instead.
// Fills the target database's keys that "Default" has and the target has no
// own text for, from one tab-separated block.
void TextDB_apply_translation(const char* targetName, const char* table, const char* keyFilter);
// Stores the sound of a speech request and names it on the page it speaks.
void TextDB_apply_voice_over(int32_t requestId, const uint8_t* bytes, int32_t count);
void InstallGenerationResultHooks();
// The web site a pane links to, by its setting: "account.site",
// "about.maker_site" or "about.product_site"; "" when not set (or another name).
const char* Account_get_site(const char* setting);

namespace PL {
// The voice-over file of a page: "VO_<database>_<key>_<page>.mp3" keeping the
// letters of every script; path separators, control characters and the
// characters a page tag or a file system refuses become '_'. With `suffixed`
// (and always for a part cut to length) a short hash of the database and key
// as written follows the page, for two texts whose names would meet.
std::string VoiceOverFileName(const std::string& database, const std::string& key, int32_t page, bool suffixed);
} // namespace PL
