/*
 * Holds one edit to the text databases and replays it in either direction. A command fills a new
 * step through one Set method or repeated Add calls, which choose the kind and copy the names,
 * texts and positions involved. Undo and Redo then switch on that kind, read the fields that
 * belong to it and call the same database operations with the earlier or the later values. When a
 * database lookup gives nothing, its part of the step is skipped. The recorded data is not changed
 * by replaying, so a step can go back and forth repeatedly.
 */
#include "editor/core/TextDBCheckpoint.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/text/TextDatabase.h"
#include "engine/text/TextDatabaseManager.h"

namespace PL {

namespace {

// An empty handle reads as "", so the caller gets a C string in either case. Where none and empty
// differ, as with comments, test IsValid before calling this. The pointer belongs to the string
// object and must not outlive it.
const char* Str(const Handle<StringObject>& text) { return text.IsValid() ? text->CStr() : ""; }

Handle<TextDatabaseManager> EditorDatabases() {
    Handle<AppRoot> root = GetEditorAppRoot(false);
    return root.IsValid() && root->textDatabaseManager.IsValid() ? root->textDatabaseManager
                                                                 : Handle<TextDatabaseManager>();
}

// The database of the name in the editor root, made (and its file read)
// when it went since. Every step below ends in a save into its text asset:
// the setters and the reorder save on their own, removing, inserting and
// renaming keys do not.
Handle<TextDatabase> Named(const char* name) {
    Handle<TextDatabaseManager> manager = EditorDatabases();
    return manager.IsValid() ? manager->GetDatabase(name) : Handle<TextDatabase>();
}

Handle<TextDatabase> Named(const Handle<StringObject>& name) { return Named(Str(name)); }

void RemoveAndSave(TextDatabase& database, const char* key) {
    database.RemoveKey(key);
    database.Save();
}

// An own comment back as it was: none is not the same as an empty one.
void RestoreComment(TextDatabase& database, const char* key, const Handle<StringObject>& comment) {
    if (comment.IsValid()) {
        database.SetComment(key, comment->CStr());
    } else {
        database.ClearComment(key);
    }
}

// InsertKey comes first because the other calls fill in the entry it makes at the old index.
// SetFolder runs whether or not there was a comment, so the last call is a setter and no separate
// save is needed.
void PutBack(TextDatabase& database, const char* key, const Handle<StringObject>& value,
             const Handle<StringObject>& comment, const Handle<StringObject>& folder, int32_t position) {
    database.InsertKey(key, position);
    database.SetText(key, Str(value));
    if (comment.IsValid()) database.SetComment(key, comment->CStr());
    database.SetFolder(key, Str(folder));
}

} // namespace

// Null gives an empty handle while "" gives a real, empty string. Undo of a comment depends on
// that difference.
Handle<StringObject> UndoChangeTextDB::Text(const char* text) const {
    return text ? StringObject::Create(GetPool(), text) : Handle<StringObject>();
}

// Returns the offset of the stored copy; offsets are kept because append can move the buffer.
// Storing "ab" first puts it at offset 1 and takes three bytes, so the next text starts at 4. Null
// and "" both return 0, so a caller that must tell them apart needs its own flag.
uint32_t UndoChangeTextDB::KeepText(const char* text) {
    if (translationTexts.empty()) translationTexts.push_back('\0'); // offset 0: the empty text
    if (!text || !*text) return 0;
    const uint32_t at = static_cast<uint32_t>(translationTexts.size());
    // The extra byte copies the NUL, which lets TranslationText return a plain C string from the
    // middle of the buffer.
    translationTexts.append(text, std::strlen(text) + 1);
    return at;
}

// A null database or key becomes "", but null before and after texts pass through as empty
// handles. Each caller decides which of its nulls means "none" and replaces the others first.
void UndoChangeTextDB::SetTexts(const char* database, const char* keyText, const char* before, const char* after,
                                int32_t newKind) {
    kind = newKind;
    databaseName = Text(database ? database : "");
    key = Text(keyText ? keyText : "");
    textBefore = Text(before);
    textAfter = Text(after);
}

void UndoChangeTextDB::SetKeyAdded(const char* database, const char* keyText, const char* text, Field setter) {
    SetTexts(database, keyText, nullptr, text ? text : "", kKeyAdded);
    field = setter;
    Handle<TextDatabaseManager> manager = EditorDatabases();
    Handle<TextDatabase> defaults = manager.IsValid() ? manager->GetDatabase("Default") : Handle<TextDatabase>();
    keyWasInDefault = defaults.IsValid() && defaults->FindEntry(Str(key)) >= 0 ? 1 : 0;
}

// Everything must be read from the database before the key is removed. The position is the entry's
// index at that moment, and a null comment means the key had none of its own.
void UndoChangeTextDB::SetValueRemoved(const char* database, const char* keyText, const char* valueText,
                                       const char* commentText, const char* folderText, int32_t position) {
    SetTexts(database, keyText, nullptr, nullptr, kValueRemoved);
    value = Text(valueText ? valueText : "");
    comment = Text(commentText);
    folder = Text(folderText ? folderText : "");
    entryPosition = position;
}

void UndoChangeTextDB::SetKeyRenamed(const char* database, const char* keyBefore, const char* keyAfter) {
    SetTexts(database, keyBefore, nullptr, nullptr, kKeyRenamed);
    newKey = Text(keyAfter ? keyAfter : "");
}

// Called for each database in which the rename succeeded, which TextDB_rename_key does after
// pushing the step. With no such call, undo and redo rename nothing.
void UndoChangeTextDB::AddRenamedIn(const char* database) { renamedIn.push_back(Text(database ? database : "")); }

void UndoChangeTextDB::SetValueChanged(const char* database, const char* keyText, const char* before,
                                       const char* after) {
    SetTexts(database, keyText, before ? before : "", after ? after : "", kValueChanged);
}

// The database name is compared with the previous record only, so rows that alternate between
// databases store it again. That costs space but not correctness, because ApplyTranslations groups
// by the name's text, not its offset.
void UndoChangeTextDB::AddTranslation(const char* database, const char* keyText, const char* valueBefore,
                                      const char* valueAfter, const char* commentBefore, const char* commentAfter,
                                      bool keyExisted) {
    kind = kTranslations;
    if (!database) database = "";
    Translation t;
    // A table is applied to one database: its name is kept once.
    t.database = !translations.empty() && std::strcmp(TranslationText(translations.back().database), database) == 0
                     ? translations.back().database
                     : KeepText(database);
    t.key = KeepText(keyText);
    t.valueBefore = KeepText(valueBefore);
    t.valueAfter = KeepText(valueAfter);
    t.commentBefore = KeepText(commentBefore);
    t.commentAfter = KeepText(commentAfter);
    // A missing comment and an empty one both have offset 0; only these flags separate them.
    t.hasCommentBefore = commentBefore != nullptr;
    t.hasCommentAfter = commentAfter != nullptr;
    t.keyExisted = keyExisted;
    translations.push_back(t);
}

void UndoChangeTextDB::SetCommentChanged(const char* database, const char* keyText, const char* before,
                                         const char* after) {
    // The earlier comment is passed on as it is: null means the key had none, and Undo then clears
    // the comment instead of setting an empty one.
    SetTexts(database, keyText, before, after ? after : "", kCommentChanged);
}

void UndoChangeTextDB::SetFolderChanged(const char* database, const char* keyText, const char* before,
                                        const char* after) {
    SetTexts(database, keyText, before ? before : "", after ? after : "", kFolderChanged);
}

void UndoChangeTextDB::AddRemovedKey(const char* database, const char* keyText, const char* valueText,
                                     const char* commentText, const char* folderText, int32_t position) {
    kind = kKeyRemovedFromAll;
    // The braces fill RemovedKey in its declared field order, so a change to that struct must be
    // matched here.
    removedKeys.push_back({Text(database ? database : ""), Text(keyText ? keyText : ""),
                           Text(valueText ? valueText : ""), Text(commentText), Text(folderText ? folderText : ""),
                           position});
}

// The two orders are inverses. If three entries are given the new order 2, 0, 1, old entry 2 comes
// first, and the order before is 1, 2, 0, which takes each entry back to its place.
void UndoChangeTextDB::SetOrders(const char* database, const int32_t* before, const char* const* foldersBefore,
                                 const int32_t* after, const char* const* foldersAfter, int32_t count) {
    kind = kOrders;
    databaseName = Text(database ? database : "");
    // Clearing first makes a second call replace the lists rather than extend them, and leaves
    // them empty when the input is rejected.
    orderBefore.clear();
    orderAfter.clear();
    folderNamesBefore.clear();
    folderNamesAfter.clear();
    if (count <= 0 || !before || !after) return;
    const size_t n = static_cast<size_t>(count);
    orderBefore.assign(before, before + n);
    orderAfter.assign(after, after + n);
    folderNamesBefore.reserve(n);
    folderNamesAfter.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        folderNamesBefore.push_back(Text(foldersBefore && foldersBefore[i] ? foldersBefore[i] : ""));
        folderNamesAfter.push_back(Text(foldersAfter && foldersAfter[i] ? foldersAfter[i] : ""));
    }
}

namespace {

void ApplyOrder(TextDatabase& database, const std::vector<int32_t>& order,
                const std::vector<Handle<StringObject>>& folders) {
    // These pointers borrow from the handles in folders, which the step keeps alive during the
    // call. Both lists need the same length, since only the size of the order is passed.
    std::vector<const char*> names;
    names.reserve(folders.size());
    for (const Handle<StringObject>& name : folders) names.push_back(Str(name));
    database.ReplayOrder(order.data(), names.data(), static_cast<int>(order.size()));
}

// The databases the command renamed the key in, and no other: one that
// held a key of the new name of its own keeps it.
void RenameIn(const std::vector<Handle<StringObject>>& databases, const char* from, const char* to) {
    for (const Handle<StringObject>& name : databases) {
        Handle<TextDatabase> database = Named(name);
        if (database.IsValid() && database->RenameKey(from, to)) database->Save();
    }
}

} // namespace

// One batch per database: a whole translated table is thousands of keys,
// and each single edit rebuilds the database's index and file text.
void UndoChangeTextDB::ApplyTranslations(bool after) {
    struct Batch {
        std::vector<TextDatabase::TextEdit> edits;
        std::vector<std::string> uncommented; // keys left with no comment
        std::vector<std::string> added;       // keys undo takes out
    };
    // Keyed by the name's text so that a database whose name was stored at several offsets still
    // gets one batch.
    std::map<std::string, Batch> batches;
    for (const Translation& t : translations) {
        Batch& batch = batches[TranslationText(t.database)];
        const char* key = TranslationText(t.key);
        // Undoing a key the translation added needs no edit, only removal. On redo the same record
        // falls through and becomes an ordinary edit.
        if (!after && !t.keyExisted) {
            batch.added.emplace_back(key);
            continue;
        }
        const bool hasComment = after ? t.hasCommentAfter : t.hasCommentBefore;
        batch.edits.push_back({key, TranslationText(after ? t.valueAfter : t.valueBefore),
                               TranslationText(after ? t.commentAfter : t.commentBefore), hasComment});
        // If a translation gave a comment to a key that had none, undo lists the key here and
        // ClearComments takes that comment away.
        if (!hasComment) batch.uncommented.emplace_back(key);
    }
    for (const auto& [name, batch] : batches) {
        Handle<TextDatabase> database = Named(name.c_str());
        if (!database.IsValid()) continue;
        database->SetTexts(batch.edits);
        database->ClearComments(batch.uncommented);
        // The explicit save belongs to RemoveKeys alone, so a batch without added keys ends here.
        if (batch.added.empty()) continue;
        database->RemoveKeys(batch.added);
        database->Save();
    }
}

void UndoChangeTextDB::Undo() {
    // Translations, removals from all databases and orders leave key unset; k is then "" and their
    // cases do not use it.
    const char* k = Str(key);
    switch (kind) {
    case kKeyAdded:
        if (Handle<TextDatabase> database = Named(databaseName)) RemoveAndSave(*database, k);
        break;
    case kValueRemoved:
        if (Handle<TextDatabase> database = Named(databaseName))
            PutBack(*database, k, value, comment, folder, entryPosition);
        break;
    case kKeyRenamed:
        // The names are swapped: the key now carries newKey and goes back to k.
        RenameIn(renamedIn, Str(newKey), k);
        break;
    case kValueChanged:
        if (Handle<TextDatabase> database = Named(databaseName)) database->SetText(k, Str(textBefore));
        break;
    case kTranslations:
        ApplyTranslations(false);
        break;
    case kCommentChanged:
        if (Handle<TextDatabase> database = Named(databaseName)) RestoreComment(*database, k, textBefore);
        break;
    case kFolderChanged:
        if (Handle<TextDatabase> database = Named(databaseName)) database->SetFolder(k, Str(textBefore));
        break;
    case kKeyRemovedFromAll:
        // TextDB_remove_key_from_all records the key once per database, so putting one back does
        // not shift the position of another.
        for (const RemovedKey& r : removedKeys)
            if (Handle<TextDatabase> database = Named(r.database))
                PutBack(*database, Str(r.key), r.value, r.comment, r.folder, r.position);
        break;
    case kOrders:
        if (Handle<TextDatabase> database = Named(databaseName))
            ApplyOrder(*database, orderBefore, folderNamesBefore);
        break;
    default:
        break;
    }
}

void UndoChangeTextDB::Redo() {
    const char* k = Str(key);
    switch (kind) {
    case kKeyAdded:
        // The setter the command ran, on the database it ran on: nothing
        // else, "Default" included, was touched by it.
        if (Handle<TextDatabase> database = Named(databaseName)) {
            // textAfter holds whatever the original setter was given, so field decides whether it
            // is a comment, a folder or a text.
            if (field == kFieldComment) {
                database->SetComment(k, Str(textAfter));
            } else if (field == kFieldFolder) {
                database->SetFolder(k, Str(textAfter));
            } else {
                database->SetText(k, Str(textAfter));
            }
        }
        break;
    case kValueRemoved:
        if (Handle<TextDatabase> database = Named(databaseName)) RemoveAndSave(*database, k);
        break;
    case kKeyRenamed:
        RenameIn(renamedIn, k, Str(newKey));
        break;
    case kValueChanged:
        if (Handle<TextDatabase> database = Named(databaseName)) database->SetText(k, Str(textAfter));
        break;
    case kTranslations:
        ApplyTranslations(true);
        break;
    case kCommentChanged:
        // No clearing branch is needed as in Undo, because SetCommentChanged stores a string for
        // the later comment even when it is empty.
        if (Handle<TextDatabase> database = Named(databaseName)) database->SetComment(k, Str(textAfter));
        break;
    case kFolderChanged:
        if (Handle<TextDatabase> database = Named(databaseName)) database->SetFolder(k, Str(textAfter));
        break;
    case kKeyRemovedFromAll:
        for (const RemovedKey& r : removedKeys)
            if (Handle<TextDatabase> database = Named(r.database)) RemoveAndSave(*database, Str(r.key));
        break;
    case kOrders:
        if (Handle<TextDatabase> database = Named(databaseName))
            ApplyOrder(*database, orderAfter, folderNamesAfter);
        break;
    default:
        break;
    }
}

// The new step starts as kValueChanged with no data, so it must be filled before it is replayed.
// CreateCheckpoint takes the pool before the label, the reverse of the order here.
Handle<UndoChangeTextDB> CreateUndoChangeTextDB(const char* label, int32_t pool) {
    return CreateCheckpoint<UndoChangeTextDB>(pool, label);
}

} // namespace PL
