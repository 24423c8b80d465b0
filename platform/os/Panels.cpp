#include "platform/os/Panels.h"

#include "engine/core/FileSystem_Base.h"

namespace PL {

std::string AddForcedExtension(const std::string& name, const PanelRequest& request) {
    if (name.empty() || request.types.empty() || request.allowOtherTypes) return name;
    // A leading '.' starts a hidden name, not an extension.
    const size_t dot = name.rfind('.');
    const std::string extension = dot != std::string::npos && dot > 0 ? name.substr(dot + 1) : std::string();
    for (const std::string& type : request.types)
        if (extension == type) return name;
    return name + "." + request.types.front();
}

bool PanelAllowsFile(const std::string& name, const PanelRequest& request) {
    if (request.types.empty()) return true;
    const std::string extension = GetExtension(name);
    if (extension == name) return false;
    for (const std::string& type : request.types)
        if (extension == type) return true;
    return false;
}

void Panels_Fake::RunPanel(const PanelRequest& request, PanelCompletion completion) {
    panels.push_back(request);
    if (IsOpen()) {
        if (completion) completion(kCancel, {});
        return;
    }
    m_panel = completion ? std::move(completion) : [](int32_t, const std::string&) {};
}

void Panels_Fake::RunSheet(const SheetRequest& request, SheetCompletion completion) {
    sheets.push_back(request);
    if (IsOpen()) {
        if (completion) completion(request.cancelResponse);
        return;
    }
    m_sheet = completion ? std::move(completion) : [](int32_t) {};
}

void Panels_Fake::Update() {
    // Taken out first: a completion may ask for the next panel.
    if (m_panel && !panelAnswers.empty()) {
        PanelCompletion completion = std::move(m_panel);
        m_panel = nullptr;
        const Answer answer = panelAnswers.front();
        panelAnswers.pop_front();
        completion(answer.response, answer.path);
    } else if (m_sheet && !sheetAnswers.empty()) {
        SheetCompletion completion = std::move(m_sheet);
        m_sheet = nullptr;
        const int32_t answer = sheetAnswers.front();
        sheetAnswers.pop_front();
        completion(answer);
    }
}

} // namespace PL
