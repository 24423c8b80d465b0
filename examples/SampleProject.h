#pragma once
#include <string>

namespace PL {

// Writes the sample project into the folder (made when missing): "Sample.plp"
// naming the first scene "Main.pls", that scene (a scene variable "Clicks" = 0
// and a clickable "Button" showing "button.png" that adds one to it) and the
// picture, copied from picturePath. False, logged, when a file cannot be
// written. Uses the editor root.
bool MakeSampleProject(const std::string& folder, const std::string& picturePath);

} // namespace PL
