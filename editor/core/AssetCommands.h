#pragma once
// Asset commands of the current root.
// Loading progress 0..1 of the asset database; 1 when nothing is pending.
float Assets_get_progress();
