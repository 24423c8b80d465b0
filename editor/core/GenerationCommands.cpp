/*
 * Backs the editor's generation, account, speech and text-database commands with free functions
 * that look their service up anew on each call and give a plain fallback, such as -1, false or an
 * empty text, when there is none. Starting a request returns an id, which the caller polls through
 * the pending, error and result functions. Finished translations and voice-overs instead come back
 * through two hooks that InstallGenerationResultHooks must set first. Generate_vo stores the
 * database, key and page under each speech id, and SaveVoiceOver needs that record to name the
 * sound and tag the right page. Generation and its results work on the editor root, while
 * TextDB_create and Speech_play_result use the current root.
 */
#include "editor/core/GenerationCommands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/CommandFrame.h"
#include "editor/core/Commands.h"
#include "editor/core/SceneAddSteps.h"
#include "editor/core/TextDBCheckpoint.h"
#include "editor/core/TextDBCommands.h"
#include "editor/core/TranslationText.h"
#include "engine/core/AppRoot.h"
#include "engine/core/FreeName.h"
#include "engine/core/HostHooks.h"
#include "engine/core/Log.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/SoundAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Project.h"
#include "engine/sound/SoundManager.h"
#include "engine/text/TextDatabase.h"
#include "engine/text/TextDatabaseManager.h"
#include "services/AccountManager.h"
#include "services/ActionGenerationManager.h"
#include "services/AudioGenerationManager.h"
#include "services/ImageGenerationManager.h"
#include "services/OnlineServiceSettings.h"
#include "services/TranslationGenerationManager.h"

namespace {

// Generation belongs to the editor root, also while a game plays: a request
// made before Play is still answered, shown and placed after it.
PL::Handle<PL::AppRoot> ServiceRoot() { return PL::GetEditorAppRoot(false); }

// Looked up on each call and not kept, so the handle may be invalid and callers check it before
// use.
PL::Handle<PL::ImageGenerationManager> CurrentImages() {
    return PL::TakeService(ServiceRoot(), &PL::AppRoot::imageGenerationManager);
}

} // namespace

// Gives the id to pass to the pending, error, image and repeat functions, or -1 without the
// service.
int32_t Generate_image(const char* prompt, int32_t count, int32_t size) {
    ReportEditorCommand("Generate_image");
    PL::Handle<PL::ImageGenerationManager> images = CurrentImages();
    return images.IsValid() ? images->StartImages(prompt, count, size) : -1;
}

int32_t Generate_dezgo(const char* model, const char* prompt, const char* negativePrompt, const char* name,
                       int32_t sizeKind, uint32_t seed) {
    ReportEditorCommand("Generate_dezgo");
    PL::Handle<PL::ImageGenerationManager> images = CurrentImages();
    return images.IsValid() ? images->StartTextToImage(model, prompt, negativePrompt, name, sizeKind, seed) : -1;
}

// Asks for more from an earlier request, named by its id, so the caller need not keep the prompt
// or model.
int32_t Generate_repeat(int32_t requestId, int32_t count) {
    ReportEditorCommand("Generate_repeat");
    PL::Handle<PL::ImageGenerationManager> images = CurrentImages();
    return images.IsValid() ? images->Repeat(requestId, count) : -1;
}

// Image and action requests are both polled here, so each manager is asked in turn and one yes is
// enough. Speech requests have their own query, Speech_is_pending.
bool Generate_is_pending(int32_t requestId) {
    PL::Handle<PL::ImageGenerationManager> images = CurrentImages();
    if (images.IsValid() && images->IsPending(requestId)) return true;
    PL::Handle<PL::AppRoot> root = ServiceRoot();
    return root.IsValid() && root->actionGenerationManager.IsValid() &&
           root->actionGenerationManager->IsPending(requestId);
}

// Asks the image manager alone: for an action request this tells nothing, although
// Generate_is_pending covers both kinds.
bool Generate_has_error(int32_t requestId) {
    PL::Handle<PL::ImageGenerationManager> images = CurrentImages();
    return images.IsValid() && images->HasMessage(requestId);
}

const char* Generate_get_error(int32_t requestId) {
    PL::Handle<PL::ImageGenerationManager> images = CurrentImages();
    return images.IsValid() ? images->GetMessageText(requestId) : "";
}

void Generate_get_image(int32_t requestId, int32_t index, const uint8_t** outPixels, int32_t* outWidth,
                        int32_t* outHeight) {
    // The outputs are cleared before the service is looked up, so without it the caller reads null
    // pixels and a size of 0 by 0, not leftovers. Each output pointer may be null here.
    if (outPixels) *outPixels = nullptr;
    if (outWidth) *outWidth = 0;
    if (outHeight) *outHeight = 0;
    PL::Handle<PL::ImageGenerationManager> images = CurrentImages();
    if (images.IsValid()) images->GetResultPixels(requestId, index, outPixels, outWidth, outHeight);
}

// The pointer leads into the settings' own string: the caller must not free it, and should copy
// the text if it has to outlive a change of the settings.
const char* Generate_get_anime_model(bool classic) {
    const PL::OnlineServiceSettings& settings = PL::GetOnlineServiceSettings();
    return classic ? settings.textToImageClassicAnimeModel.c_str() : settings.textToImageAnimeModel.c_str();
}

// Places one finished picture in the scene as a new object, selects it alone and records its
// creation as one undo step. When the manager places nothing, selection and undo list stay as they
// are.
void Scene_add_generated_image(int32_t requestId, int32_t index) {
    ReportEditorCommand("Scene_add_generated_image");
    PL::Handle<PL::ImageGenerationManager> images = CurrentImages();
    if (!images.IsValid()) return;
    const PL::Handle<PL::GameObject> object = images->PlaceResult(requestId, index);
    if (!object.IsValid()) return;
    // The same root whose service placed the object, so the selection and the undo step belong to
    // the editor root even if another root is current.
    const PL::Handle<PL::AppRoot> root = ServiceRoot();
    PL::SelectOnly(root, object);
    PL::RecordCreated(root, object, "Add Image");
}

int32_t Account_request_login(const char* email, const char* password) {
    ReportEditorCommand("Account_request_login");
    PL::Handle<PL::AccountManager> account = PL::CurrentAccount();
    return account.IsValid() ? account->Login(email, password) : -1;
}

void Account_request_logout() {
    ReportEditorCommand("Account_request_logout");
    PL::Handle<PL::AccountManager> account = PL::CurrentAccount();
    if (account.IsValid()) account->Logout();
}

void Account_spend_credits(int32_t amount) {
    ReportEditorCommandValue("Account_spend_credits", amount);
    PL::Handle<PL::AccountManager> account = PL::CurrentAccount();
    if (account.IsValid()) account->SpendCredits(amount);
}

void Account_refresh_token() {
    PL::Handle<PL::AccountManager> account = PL::CurrentAccount();
    if (account.IsValid()) account->RefreshToken();
}

void Account_request_credits() {
    PL::Handle<PL::AccountManager> account = PL::CurrentAccount();
    if (account.IsValid()) account->RequestCredit();
}

bool Account_is_logged_in() {
    PL::Handle<PL::AccountManager> account = PL::CurrentAccount();
    return account.IsValid() && account->IsLoggedIn();
}

// Answers with the manager's busy state, so it holds for whatever work the manager counts as busy.
bool Account_is_logging_in() {
    PL::Handle<PL::AccountManager> account = PL::CurrentAccount();
    return account.IsValid() && account->IsBusy();
}

// Without an account service both error queries say false: a missing service does not show up as a
// failed login or a lost connection.
bool Account_has_login_error() {
    PL::Handle<PL::AccountManager> account = PL::CurrentAccount();
    return account.IsValid() && account->HasLoginFailed();
}

bool Account_has_connection_error() {
    PL::Handle<PL::AccountManager> account = PL::CurrentAccount();
    return account.IsValid() && account->HasConnectionError();
}

const char* Account_get_error() {
    PL::Handle<PL::AccountManager> account = PL::CurrentAccount();
    return account.IsValid() ? account->GetError().c_str() : "";
}

bool Account_has_subscription() {
    PL::Handle<PL::AccountManager> account = PL::CurrentAccount();
    return account.IsValid() && account->IsSubscribed();
}

// 0 stands for an empty balance as well as for no account service, so it does not tell the two
// apart.
int32_t Account_get_credits() {
    PL::Handle<PL::AccountManager> account = PL::CurrentAccount();
    return account.IsValid() ? account->GetCredits() : 0;
}

int32_t Account_get_used_credits() {
    PL::Handle<PL::AccountManager> account = PL::CurrentAccount();
    return account.IsValid() ? account->GetUsedCredits() : 0;
}

bool Account_is_available() { return true; }

// Not a general settings lookup: three exact, case-sensitive names are known, and a null or other
// name gives an empty text, never null. "Account.site", for example, gives "".
const char* Account_get_site(const char* setting) {
    if (!setting) return "";
    const PL::OnlineServiceSettings& settings = PL::GetOnlineServiceSettings();
    const std::string name = setting;
    if (name == "account.site") return settings.accountSite.c_str();
    if (name == "about.maker_site") return settings.aboutMakerSite.c_str();
    if (name == "about.product_site") return settings.aboutProductSite.c_str();
    return "";
}

// ---- action, speech, voice-over and translation generation

namespace {

using namespace PL;

Handle<AudioGenerationManager> CurrentAudio() { return TakeService(ServiceRoot(), &AppRoot::audioGenerationManager); }

// Makes sure a text database of this name exists on the given root and returns whether it does.
// Both TextDB_create and the translation commands pass through here, so they share the same naming
// rules.
bool CreateTextDatabase(const Handle<AppRoot>& root, const char* name) {
    Handle<TextDatabaseManager> databases = TakeService(root, &AppRoot::textDatabaseManager);
    if (!databases.IsValid() || !name) return false;
    // Checked before the naming rules, so a database that already exists under a name they would
    // refuse today can still be a translation target.
    if (databases->Exists(name)) return true;
    // A blank name, one its file would not give back after a reopen, or one
    // whose file would be another database's ("a/b" beside "a_b", "hero"
    // beside "Hero", "pt.BR" beside an older "pt_BR").
    const std::string refusal = databases->NameRefusal(name);
    if (!refusal.empty()) {
        PL_LOG("TextDB_create: \"%s\" is not made: %s", name, refusal.c_str());
        ShowAlert("The text database could not be made.", refusal.c_str());
        return false;
    }
    // Create's own outcome is not used; the lookup that follows decides whether the database was
    // really made.
    databases->Create(name);
    Handle<TextDatabase> created = databases->GetDatabase(name);
    Handle<AssetDatabase> assets = TakeService(root, &AppRoot::assetDatabase);
    // Written at once, so the next project refresh finds its file and keeps it.
    if (IsEditorRoot(root) && created.IsValid() && assets.IsValid() && !assets->GetBaseFolder().empty() &&
        !assets->Exists(created->GetFileName()))
        created->SaveToFile();
    return created.IsValid();
}

} // namespace

int32_t Generate_actions(const char* prompt) {
    ReportEditorCommand("Generate_actions");
    Handle<ActionGenerationManager> actions = TakeService(ServiceRoot(), &AppRoot::actionGenerationManager);
    return actions.IsValid() ? actions->GenerateActions(prompt) : -1;
}

// Unlike Generate_vo, no database, key or page is remembered for the id here. The result is
// reached by the id itself, for instance with Speech_play_result.
int32_t Generate_speech(const char* text, const char* voiceName) {
    ReportEditorCommand("Generate_speech");
    Handle<AudioGenerationManager> audio = CurrentAudio();
    return audio.IsValid() ? audio->RequestSpeech(text, voiceName) : -1;
}

// Requests a voice for every page with something to say, in the texts that ForEachText yields for
// the key prefix. A null database name means all databases.
void Generate_vo(const char* voiceName, const char* databaseName, const char* keyPrefix) {
    ReportEditorCommand("Generate_vo");
    Handle<AppRoot> root = ServiceRoot();
    Handle<TextDatabaseManager> databases = TakeService(root, &AppRoot::textDatabaseManager);
    if (!databases.IsValid()) return;
    if (!databaseName) {
        // The names are copied first, so the loop does not lean on the manager's own list while
        // requests are being started.
        std::vector<std::string> names;
        if (const char* const* list = databases->GetNames())
            for (int32_t i = 0; i < databases->GetCount(); ++i)
                names.emplace_back(list[i]);
        // Each name passed on is non-null, so the recursion goes one level deep. The command is
        // reported again for each database.
        for (const std::string& name : names)
            Generate_vo(voiceName, name.c_str(), keyPrefix);
        return;
    }
    Handle<AudioGenerationManager> audio = TakeService(root, &AppRoot::audioGenerationManager);
    Handle<TextDatabase> database = databases->GetDatabase(databaseName);
    if (!audio.IsValid() || !database.IsValid()) return;
    database->ForEachText(keyPrefix, [&](const std::string& key, const std::string& value) {
        // Pages keep their numbers, empty ones included, so each answer tags its own page.
        TextDatabase::ForEachPage(value, [&](const TextDatabase::Page& page) {
            // The page's text is the half-open range from textBegin to textEnd: 4 and 9 give the 5
            // characters 4 to 8. Tags are taken out so they are not read aloud.
            const std::string spoken =
                TextDatabase::WithoutTags(value.substr(page.textBegin, page.textEnd - page.textBegin));
            // A page that holds only tags comes out empty and costs no request.
            if (spoken.empty()) return;
            const int32_t id = audio->RequestSpeech(spoken.c_str(), voiceName);
            // A negative id means no request was started, so there is nothing to remember. The
            // page index stored here is what SaveVoiceOver later uses to tag the page.
            if (id >= 0) audio->RememberSpeechRequest(id, databaseName, key.c_str(), page.index);
        });
    });
}

// Sends the texts of the "Default" database, narrowed by the folder filter, to be translated into
// the target. The answer arrives later through TextDB_apply_translation. Returns the request id,
// or -1 when nothing was sent.
int32_t Generate_translations(const char* targetName, const char* folderFilter, const char* keyFilter) {
    ReportEditorCommand("Generate_translations");
    Handle<AppRoot> root = ServiceRoot();
    Handle<TextDatabaseManager> databases = TakeService(root, &AppRoot::textDatabaseManager);
    Handle<TranslationGenerationManager> translation =
        TakeService(root, &AppRoot::translationGenerationManager);
    if (!databases.IsValid() || !translation.IsValid() || !targetName) return -1;
    Handle<TextDatabase> source = databases->GetDatabase("Default");
    // The target is made before the source is checked or exported, so it can exist afterwards even
    // when this returns -1.
    if (!CreateTextDatabase(root, targetName) || !source.IsValid()) return -1;
    // An empty filter is passed as null, so a blank field in the editor and no filter at all mean
    // the same. The key filter below is treated alike.
    const std::string table = source->ExportTexts(folderFilter && *folderFilter ? folderFilter : nullptr);
    if (table.empty()) {
        PL_LOG("Generate_translations: nothing to translate in \"%s\"", folderFilter ? folderFilter : "");
        return -1;
    }
    std::string lines = table;
    // Drops the one newline that ends the table, so "x\ny\n" is sent as "x\ny" and the request
    // does not end in an empty line.
    if (!lines.empty() && lines.back() == '\n') lines.pop_back();
    return translation->RequestTranslation(targetName, lines.c_str(), keyFilter && *keyFilter ? keyFilter : nullptr);
}

void Speech_play_result(int32_t requestId) {
    // The editor root has the speech service but no sound manager, a play
    // root the reverse: this plays only where a root has both.
    Handle<AppRoot> root = CurrentRoot();
    Handle<AudioGenerationManager> audio = TakeService(root, &AppRoot::audioGenerationManager);
    Handle<SoundManager> sound = TakeService(root, &AppRoot::soundManager);
    if (!audio.IsValid() || !sound.IsValid()) return;
    Handle<SoundAsset> result = audio->GetGeneratedSound(requestId);
    if (result.IsValid()) sound->AllocateVoice(result, 2);
}

bool Speech_is_pending(int32_t requestId) {
    Handle<AudioGenerationManager> audio = CurrentAudio();
    return audio.IsValid() && audio->IsSpeechPending(requestId);
}

int32_t Speech_get_voice_count() {
    Handle<AudioGenerationManager> audio = CurrentAudio();
    return audio.IsValid() ? audio->GetVoiceCount() : 0;
}

// Same lookup as Voice_get_name, but never null, so the result can go straight into a list;
// Voice_get_name keeps the null for callers that must notice a bad index.
const char* Speech_get_voice_name(int32_t index) {
    const char* name = Voice_get_name(index);
    return name ? name : "(none)";
}

int32_t Voice_get_count() { return Speech_get_voice_count(); }

const char* Voice_get_name(int32_t index) {
    Handle<AudioGenerationManager> audio = CurrentAudio();
    return audio.IsValid() ? audio->GetVoiceName(index) : nullptr;
}

// Before the speech service exists the status reads as loading, not as an empty text.
const char* Speech_get_status() {
    Handle<AudioGenerationManager> audio = CurrentAudio();
    return audio.IsValid() ? audio->GetStatusText() : "%Loading...";
}

const char* Translation_get_status() {
    Handle<TranslationGenerationManager> translation =
        TakeService(ServiceRoot(), &AppRoot::translationGenerationManager);
    return translation.IsValid() ? translation->GetStatusText() : "";
}

// Works on the current root, unlike the generation commands. If that is not the editor root, the
// database is made but not written to a file at once.
void TextDB_create(const char* name) { CreateTextDatabase(CurrentRoot(), name); }

// ---- results

namespace PL {

namespace {

// Would end the page tag that names the file ('"', '\'', '<', '>'), lead out
// of the folder, or be refused by the file systems a project moves to.
bool RefusedInFileName(unsigned char c) {
    // The control-character test must come first: strchr also matches the terminating zero, though
    // a zero byte is already refused by then. Bytes from 0x80 up pass, so UTF-8 letters stay in
    // the name.
    return c < 0x20 || c == 0x7F || std::strchr("/\\<>:\"|?*'", static_cast<char>(c)) != nullptr;
}

// Swaps each refused byte for '_' and cuts the result to at most limit bytes. Different texts can
// give the same part: "a/b" and "a_b" both become "a_b".
std::string FileNamePart(const std::string& text, size_t limit) {
    std::string out = text;
    for (char& c : out)
        if (RefusedInFileName(static_cast<unsigned char>(c))) c = '_';
    if (out.size() > limit) {
        size_t cut = limit;
        // Steps back while the first byte to be dropped is a continuation byte. With a limit of
        // 100 and a three-byte letter at bytes 99 to 101, the cut moves from 100 to 99 and the
        // whole letter goes.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut; // never inside a UTF-8 sequence
        out.resize(cut);
    }
    return out;
}

} // namespace

// Builds the file name for one page's voice: database "Default", key "intro/hello" and page 0 give
// "VO_Default_intro_hello_0.mp3". The same input always gives the same name, so a new voice for a
// page can find its old file.
std::string VoiceOverFileName(const std::string& database, const std::string& key, int32_t page, bool suffixed) {
    // Well under the 255 bytes a file name may have, suffix and page included.
    constexpr size_t kPartLimit = 100;
    std::string name = "VO_" + FileNamePart(database, kPartLimit) + "_" + FileNamePart(key, kPartLimit) + "_" +
                       std::to_string(page);
    // A cut part could meet another text's: the suffix tells them apart.
    if (suffixed || database.size() > kPartLimit || key.size() > kPartLimit) {
        // Hashes the unaltered texts, not the cleaned and cut parts, so keys that look alike in
        // the name still get different suffixes, barring a hash collision.
        uint32_t hash = 2166136261u; // FNV-1a over the database and key as written
        for (const std::string* part : {&database, &key}) {
            for (char c : *part)
                hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
            // Mixes in a zero byte after each part to mark where it ends. Without it, "ab" with
            // "c" and "a" with "bc" would hash alike.
            hash = (hash ^ 0u) * 16777619u;
        }
        // The suffix takes 10 bytes: an underscore, eight hex digits and the closing zero.
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "_%08x", hash);
        name += suffix;
    }
    return name + ".mp3";
}

} // namespace PL

namespace {

// A result that arrives while a game plays still changes the editor's texts,
// with no step on an undo list that is not the current one; the project
// counts as unsaved, so quitting asks to save it.
void RecordResult(const Handle<AppRoot>& root, const Handle<UndoManager::Checkpoint>& checkpoint) {
    if (GetCurrentAppRoot().GetId() == root.GetId()) {
        PushCheckpoint(root, checkpoint);
        return;
    }
    if (Handle<Project> project = TakeService(root, &AppRoot::project)) project->dirty = 1;
}

// Turns a finished speech answer into a sound asset, saves it, and names it in the "vo" attribute
// of the page it was requested for. Returns an invalid handle, and leaves the request remembered,
// when the request is unknown, the bytes or a service are missing, or no asset can be made.
Handle<SoundAsset> SaveVoiceOver(int32_t requestId, const uint8_t* bytes, size_t count) {
    Handle<AppRoot> root = GetEditorAppRoot(false);
    Handle<AudioGenerationManager> audio = TakeService(root, &AppRoot::audioGenerationManager);
    Handle<TextDatabaseManager> databases = TakeService(root, &AppRoot::textDatabaseManager);
    Handle<AssetDatabase> assets = TakeService(root, &AppRoot::assetDatabase);
    const SpeechRequestInfo* info = audio.IsValid() ? audio->FindSpeechRequest(requestId) : nullptr;
    if (!info || !bytes || count == 0 || count > UINT32_MAX || !databases.IsValid() || !assets.IsValid()) return {};
    // Copied out of the request record, which is erased at the end while these strings are still
    // in use.
    const std::string databaseName = info->databaseName->Str();
    const std::string key = info->key->Str();
    const int32_t page = info->pieceIndex;
    Handle<TextDatabase> database = databases->GetDatabase(databaseName.c_str());
    if (!database.IsValid()) return {};

    // The database's own text, not a fallback from elsewhere, because only an own text can carry
    // the tag.
    const std::string before = database->GetOwnText(key.c_str());
    // A name another text's voice (or any file) already has is taken; the
    // one this page names already is its own, and a new voice replaces it.
    const auto taken = [&](const std::string& name) {
        const bool used = assets->Find(name.c_str()).IsValid() || assets->Exists(name.c_str());
        if (!used || before.empty()) return used;
        std::string named;
        // Writes the name into a copy of the text and compares. If nothing changes, the page
        // already names this file and may overwrite it. Key "a_b" finds the file of "a/b" in use,
        // its own text does not name it, and so the name counts as taken.
        SetPageAttribute(named, before, page, "vo", name);
        return named != before;
    };
    std::string fileName = VoiceOverFileName(databaseName, key, page, false);
    if (taken(fileName)) {
        const std::string suffixed = VoiceOverFileName(databaseName, key, page, true);
        // The last four characters, ".mp3", are cut off because FirstFreeName takes the extension
        // separately. It tests names with the same rule, so a file this page already names is
        // accepted here too.
        fileName = FirstFreeName(suffixed.substr(0, suffixed.size() - 4), ".mp3", taken);
    }
    Handle<SoundAsset> sound = fileName.empty() ? Handle<SoundAsset>() : assets->FindOrAdd<SoundAsset>(fileName.c_str());
    if (!sound.IsValid()) return {};
    uint8_t* copy = new uint8_t[count];
    std::memcpy(copy, bytes, count);
    // Decode gets a heap copy because the incoming bytes belong to the caller. The cast loses
    // nothing, as counts above UINT32_MAX were turned away earlier.
    sound->Decode(copy, static_cast<uint32_t>(count));
    // A failed write is logged and does not stop the rest: the text is still tagged and the sound
    // returned.
    if (!assets->Save(Handle<Asset>(sound))) PL_LOG("voice-over \"%s\" could not be written", fileName.c_str());

    if (before.empty()) {
        // A text holding only the tag would hide the fallback text behind an empty page.
        PL_LOG("voice-over \"%s\" saved; \"%s\" has no text of its own in \"%s\" to name it",
               fileName.c_str(), key.c_str(), databaseName.c_str());
    } else {
        std::string after;
        SetPageAttribute(after, before, page, "vo", fileName);
        Handle<UndoChangeTextDB> checkpoint = CreateUndoChangeTextDB("VO generation", root->GetPool());
        // Both versions of the whole text go into the undo step, since the tag is part of the text
        // itself.
        checkpoint->SetValueChanged(databaseName.c_str(), key.c_str(), before.c_str(), after.c_str());
        database->SetText(key.c_str(), after.c_str());
        database->Save();
        RecordResult(root, Handle<UndoManager::Checkpoint>(checkpoint));
    }
    audio->EraseSpeechRequest(requestId);
    return sound;
}

} // namespace

// Fills the target's empty texts from an answered table, as one undo step. A line counts only if
// its key is in "Default" and passes the key filter; texts already translated stay as they are.
void TextDB_apply_translation(const char* targetName, const char* table, const char* keyFilter) {
    Handle<AppRoot> root = GetEditorAppRoot(false);
    Handle<TextDatabaseManager> databases = TakeService(root, &AppRoot::textDatabaseManager);
    if (!databases.IsValid() || !targetName || !table) return;
    if (!CreateTextDatabase(root, targetName)) return;
    Handle<TextDatabase> target = databases->GetDatabase(targetName);
    Handle<TextDatabase> defaults = databases->GetDatabase("Default");
    if (!target.IsValid() || !defaults.IsValid()) return;
    Handle<UndoChangeTextDB> checkpoint = CreateUndoChangeTextDB("Text DB translation", root->GetPool());
    const std::string_view block(table);
    // Newlines plus one, so "x\ny" gives 2. It only sizes the lists; skipped lines leave them
    // shorter.
    const size_t lineCount = static_cast<size_t>(std::count(block.begin(), block.end(), '\n')) + 1;
    std::vector<TextDatabase::TextEdit> edits;
    edits.reserve(lineCount);
    checkpoint->translations.reserve(lineCount);
    // By the source's entry: a key named twice in one block, the first line wins.
    std::vector<char> taken(static_cast<size_t>(defaults->GetEntryCount()), 0);
    ForEachTranslationLine(block, keyFilter, [&](TranslationLine& line) {
        const char* key = line.key.c_str();
        // Only keys the source has: an answer may not add keys of its own.
        const TextEntry* source = defaults->FindOwnEntry(key);
        if (!source) return;
        // The entry's distance from the start of the source's list is its index in taken. This
        // holds because the loop only collects edits and changes no database, even when target and
        // source are the same one.
        char& seen = taken[static_cast<size_t>(source - defaults->GetEntries().data())];
        if (seen) return;
        seen = 1;
        const TextEntry* own = target->FindOwnEntry(key);
        const char* ownText = own && own->value.IsValid() ? own->value->CStr() : "";
        if (*ownText) return; // translations never overwrite
        // Null when the target has no comment. A line without a comment of its own records this
        // value as the new comment too, so the step shows no comment change.
        const char* commentBefore = own && own->comment.IsValid() ? own->comment->CStr() : nullptr;
        checkpoint->AddTranslation(targetName, key, ownText, line.text.c_str(), commentBefore,
                                   line.hasComment ? line.comment.c_str() : commentBefore, own != nullptr);
        // Must follow AddTranslation: moving the strings out of the line leaves key and the texts
        // passed above unusable.
        edits.push_back({std::move(line.key), std::move(line.text), std::move(line.comment), line.hasComment});
    });
    // With no line accepted there is no save and no undo step, though a target made above remains.
    if (!checkpoint->HasTranslations()) return;
    // One rebuild and one save for the whole table.
    target->SetTexts(edits);
    RecordResult(root, Handle<UndoManager::Checkpoint>(checkpoint));
}

void TextDB_apply_voice_over(int32_t requestId, const uint8_t* bytes, int32_t count) {
    // The sign is tested before the cast, because a negative count would turn into a huge size_t.
    if (count > 0) SaveVoiceOver(requestId, bytes, static_cast<size_t>(count));
}

// Must run before answers arrive, or they do not reach the functions here. The hooks are set on
// the manager classes, not on one manager, so no service has to exist yet.
void InstallGenerationResultHooks() {
    TranslationGenerationManager::SetApplyHook(&TextDB_apply_translation);
    AudioGenerationManager::SetSaveHook(&SaveVoiceOver);
}
