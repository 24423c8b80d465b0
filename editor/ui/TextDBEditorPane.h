#pragma once
// The Text Database Editor: the keys of the "Default" text database in
// folders, with text and comment, and under each key on request its text in
// every database. Long texts are edited in the shell's text-edit window.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "editor/ui/EditorUI.h"
#include "editor/ui/FolderTableState.h"

namespace PL {

class TextDBEditorPane : public Pane {
public:
    static constexpr const char* kRowPayload = "DND_TDB_ROW";

    TextDBEditorPane() : Pane(MakePaneCode("TXDB"), "Text Database Editor", true) {}
    ~TextDBEditorPane() override = default;
    void BeginPane(StageView&) override;
    void UpdatePane(StageView&) override;

    // The table's rows in view: the tree unfolded through the open folders
    // and keys into lines, of which only those in view are drawn.
    void DrawRows();
    // A text shown in a cell and edited in the shell's text-edit window,
    // which hands what was typed to `apply` when the edit ends (see
    // EditorUI::ShowTextEditor). A key or a folder name is one line: its cell
    // edits in the one-line form and keeps only the first line of what
    // comes back.
    void TextCell(const char* label, const char* text, const std::string& editKey, bool oneLine,
                  EditorUI::TextCommit apply, EditorUI::TextHeld held = {});
    // A 200-unit text field with a grey hint while empty.
    static void HintField(const char* label, char* buffer, size_t size, const char* hint);

    std::map<std::string, bool> openFolders;
    std::map<std::string, bool> openKeys;
    int32_t newDatabaseRow = -1;
    char newDatabaseName[128] = {};
    char quickFilter[128] = {};
    FolderTableState table;
    uint8_t scrollToEnd = 0;
    int32_t rowCounter = 0;
    std::vector<int32_t> beforeIds;
    std::vector<std::string> beforePaths;
    // Shown entries, rebuilt with the tree: entry index, key and folder.
    std::vector<int32_t> shownIndices;
    std::vector<std::string> shownKeys;
    std::vector<std::string> shownFolders;
    int32_t voiceIndex = -1;

private:
    struct Entry {
        std::string key, folder;
        bool hasKey = false;
        bool folderHeader = false;
    };
    // One row of the table: a folder, a key, an entry without key (a comment
    // or a folder's own entry), a key's row for one database, or its
    // "Add new..." row.
    enum LineKind : uint8_t { kFolderLine, kKeyLine, kCommentLine, kHeaderLine, kDatabaseLine, kAddLine, kLineKinds };
    struct Line {
        LineKind kind = kKeyLine;
        std::string path;      // the folder holding it
        std::string name;      // a folder's name
        int32_t index = 0;     // its place in that folder; a database's number
        int32_t entry = -1;
        int32_t depth = 0;
        int32_t counter = 0;   // the row count before it, for its colour and labels
        bool open = false;     // the open state it was unfolded with
        float content = 0.0f;  // the height its texts need
    };
    void UnfoldLines();
    void UnfoldFolder(const std::string& path, int32_t depth);
    // Draws one line; true when it opened or closed.
    bool DrawLine(const Line& line);
    float Estimate(const Line& line) const;
    void SumHeights();
    void DrawKeyRow(const std::string& path, int32_t index, int32_t entry, const std::string& indent);
    void DrawDatabaseRow(int32_t entry, const std::string& key, int32_t database);
    void DrawAddDatabaseRow(int32_t entry, const std::string& key);
    void RowDropZones(const std::string& path, int32_t index, float top);
    void TranslateMenu(const std::string& folder, const char* key);
    void GenerateVoiceOver(const std::string& prefix);
    void DrawLowerPart();
    void DrawStatus();
    static float LowerLineWidth();
    void RowBackground(const ImVec4* colour = nullptr);
    void ApplyTreeEdits();
    // Copies the entries, the database names and the shown rows, and builds the tree.
    void ReadEntries(int32_t count);
    // ReadEntries when the databases or the filter changed since.
    void ReadEntriesIfChanged();
    // A folder or key renamed as its cell's edit ends, outside any frame's
    // rows: the tree is brought up to date first.
    void RenameFolderNow(const std::string& from, const std::string& to);
    void RenameKeyNow(const std::string& from, const std::string& to);
    bool Filtering() const { return quickFilter[0] != 0; }

    bool m_visible = false;
    // What the entries were read at.
    bool m_stale = true;
    uint64_t m_revision = 0;
    std::string m_filter;
    bool m_wrapLowerLine = false;
    // The lines, and their heights: measured once drawn, estimated before.
    std::vector<Line> m_lines;
    std::vector<float> m_heights;
    std::vector<uint8_t> m_measured;
    std::vector<double> m_tops; // the lines' tops, one more for the end
    bool m_linesStale = true;
    bool m_sumsStale = true;
    // The smallest measured height of a line of each kind with one line of text.
    float m_baseHeight[kLineKinds] = {};
    // The header row's height, by which the first line lies below its top;
    // < 0 until measured.
    float m_headerHeight = -1.0f;
    // The line drawn last, measured once the table ended.
    int32_t m_measureLine = -1;
    float m_measureTop = 0.0f;
    // This frame's "Default" entries and database names, copied: the
    // commands' arrays change with the first edit.
    std::vector<Entry> m_entries;
    std::vector<std::string> m_databases;
    // Folder edits asked for while the rows were drawn, applied to the tree after.
    std::string m_renameFrom, m_renameTo;
    std::string m_sortFolder;
    bool m_sortPending = false;
    // Commands that change the entries, run after the rows are drawn.
    std::vector<std::function<void()>> m_pending;
    // Why the new database name as typed is refused; shown until the text changes.
    std::string m_refusal;
    std::string m_refusedName;
};

} // namespace PL
